#include "core/Settings.h"

#include <algorithm>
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

// A value out of its range keeps the default: a wild value is more likely a
// slip than a wish, and the nearest end of the range would be no better.
int32 ReadInt(const TXmlNode& root, const char* key, int32 fallback, int32 low, int32 high, const TString& path) {
  const int32 value = root.GetInt(key, fallback);
  if (value >= low && value <= high) {
    return value;
  }
  LogPrintf("Settings: %s %i in \"%s\" is outside %i..%i; using %i", key, value, path.CStr(), low, high, fallback);
  return fallback;
}

float ReadFloat(const TXmlNode& root, const char* key, float fallback, float low, float high, const TString& path) {
  const float value = root.GetFloat(key, fallback);
  if (value >= low && value <= high) {
    return value;
  }
  LogPrintf("Settings: %s %g in \"%s\" is outside %g..%g; using %g", key, double(value), path.CStr(), double(low),
            double(high), double(fallback));
  return fallback;
}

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
  if (width < kMinWidth || width > kMaxWindowSide || height < kMinHeight || height > kMaxWindowSide) {
    // Too small a window shows nothing of the game, and too large a one takes
    // gigabytes for its frame buffers or fails to open, telling the player the
    // graphics are missing.
    const TSettings defaults;
    LogPrintf("Settings: the window size %i x %i in \"%s\" is wrong; using %i x %i (it takes %i x %i up to %i x %i)",
              width, height, path.CStr(), defaults.width, defaults.height, kMinWidth, kMinHeight, kMaxWindowSide,
              kMaxWindowSide);
    width = defaults.width;
    height = defaults.height;
  }
  fullscreen = root.GetBool("fullscreen", fullscreen);
  gamePadEnabled = root.GetBool("gamePadEnabled", gamePadEnabled);
  turnSensitivity =
      ReadFloat(root, "turnSensitivity", turnSensitivity, -kMaxTurnSensitivity, kMaxTurnSensitivity, path);
  featureRedFactor = ReadInt(root, "featureRedFactor", featureRedFactor, 0, kMaxFeatureRedFactor, path);
  // The texts point into the document, which goes at the end of this function.
  if (const char* text = root.GetString("saveAllSketchesDir")) {
    saveAllSketchesDir = text;
  }
  if (const char* text = root.GetString("trailerFile")) {
    trailerFile = text;
  }
  trailerWait = ReadInt(root, "trailerWait", trailerWait, 1, kMaxTrailerWait, path);
}

void TSettings::FitWindowTo(int32 displayWidth, int32 displayHeight) {
  if (displayWidth <= 0 || displayHeight <= 0 || (width <= displayWidth && height <= displayHeight)) {
    return;
  }
  const TSettings defaults;
  const int32 fittedWidth = std::min(defaults.width, displayWidth);
  const int32 fittedHeight = std::min(defaults.height, displayHeight);
  LogPrintf("Settings: the window size %i x %i is larger than the display (%i x %i); using %i x %i", width, height,
            displayWidth, displayHeight, fittedWidth, fittedHeight);
  width = fittedWidth;
  height = fittedHeight;
}
