#include "core/Settings.h"

#include <new>

#include "core/Log.h"
#include "core/Path.h"
#include "core/RefCount.h"
#include "core/Xml.h"

TSettings& TSettings::Instance() {
  static TSettings settings;
  return settings;
}

void TSettings::Load() { LoadFrom(GetExeDirectory() + "Settings.cfg"); }

namespace {

// The file holds ten short values: anything much larger or deeper is no
// settings file, and is refused before the parser spends time on it.
constexpr TXmlLimits kSettingsLimits = {64 * 1024, 4, 64};

}  // namespace

void TSettings::LoadFrom(const TString& path) {
  *this = TSettings();
  if (!FileExists(path)) {
    return;
  }
  const TRefPtr<TResXml> xml(new (std::nothrow) TResXml());
  // A file that does not parse (or is refused) is not half used: every
  // value keeps its default. The loader has logged why.
  if (!xml || !xml->LoadFile(path, kSettingsLimits)) {
    return;
  }
  const TXmlNode root = xml->GetRoot();
  demo = root.GetBool("demo", demo);
  width = root.GetInt("width", width);
  height = root.GetInt("height", height);
  if (width <= 0 || height <= 0) {
    // No window can be that small; left alone, the window would fail to open
    // and the player would be told the graphics are missing.
    const TSettings defaults;
    LogPrintf("Settings: the window size %i x %i in \"%s\" is wrong; using %i x %i", width, height, path.CStr(),
              defaults.width, defaults.height);
    width = defaults.width;
    height = defaults.height;
  }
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
