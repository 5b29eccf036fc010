#include "core/Settings.h"

#include "core/Path.h"
#include "core/RefCount.h"
#include "core/Xml.h"

TSettings& TSettings::Instance() {
  static TSettings settings;
  return settings;
}

void TSettings::Load() { LoadFrom(GetExeDirectory() + "Settings.cfg"); }

void TSettings::LoadFrom(const TString& path) {
  *this = TSettings();
  if (!FileExists(path)) {
    return;
  }
  const TRefPtr<TResXml> xml = LoadXmlFile(path);
  if (!xml) {
    return;
  }
  const TXmlNode root = xml->GetRoot();
  demo = root.GetBool("demo", demo);
  width = root.GetInt("width", width);
  height = root.GetInt("height", height);
  fullscreen = root.GetBool("fullscreen", fullscreen);
  gamePadEnabled = root.GetBool("gamePadEnabled", gamePadEnabled);
  turnSensitivity = root.GetFloat("turnSensitivity", turnSensitivity);
  featureRedFactor = root.GetInt("featureRedFactor", featureRedFactor);
  // The texts point into the document, which goes at the end of this function.
  if (const char* text = root.GetString("saveAllSketchesDir")) {
    saveAllSketchesDir = text;
  }
  if (const char* text = root.GetString("trailerFile")) {
    trailerFile = text;
  }
  trailerWait = root.GetInt("trailerWait", trailerWait);
}
