#pragma once
// TSettings: the ten values a user may change without touching the game data,
// read once at start-up from "Settings.cfg" in the program's folder. The file
// is optional and never written; a missing file, a file that does not parse
// (then every value keeps its default, also those read before the error),
// unknown keys and values that do not convert all leave the defaults. A file
// over 64 KB or nested deeper than four levels is refused unread, and every
// number must be finite and lie within its range below (the window also
// within the display): otherwise it keeps its default. Each of these is
// logged.
//
// "Settings.cfg" is XML: each key is an attribute of the root element or the
// text of a child element of that name, e.g.
//   <settings width="800"><height>600</height><fullscreen>true</fullscreen></settings>
// Integers are read like C's "%i" (decimal, 0x hexadecimal, leading-0 octal);
// a bool is true only for "true" or "1" in any letter case.
#include "core/String.h"
#include "core/Types.h"

class TSettings {
 public:
  // The settings, made on first use (empty strings, fields unset until Load).
  static TSettings& Instance();

  // Sets every field to its default (the initialisers below), then reads GetExeDirectory() + "Settings.cfg".
  void Load();
  // The same from another file (tests, tools).
  void LoadFrom(const TString& path);
  // A window larger than the display on either side takes the default size,
  // itself cut to the display where that is smaller; logged. Load does not do
  // this: the display is known only to whoever opens the window.
  void FitWindowTo(int32 displayWidth, int32 displayHeight);

  // The ranges a value of the file must lie in, both ends included.
  static constexpr int32 kMinWidth = 320;
  static constexpr int32 kMinHeight = 240;
  static constexpr int32 kMaxWindowSide = 8192;
  static constexpr float kMaxTurnSensitivity = 10.0f;  // and its negative: turning the other way
  static constexpr int32 kMaxFeatureRedFactor = 1000;  // from 0
  static constexpr int32 kMaxTrailerWait = 24 * 60 * 60;  // from 1

  // The fields are read directly by their users.
  bool demo = false;                 // kiosk mode: trailer, task hot keys, PREVIEW
  int32 width = 1024;                // back-buffer size
  int32 height = 768;
  bool fullscreen = false;
  bool gamePadEnabled = true;        // whether the input system opens a game pad
  float turnSensitivity = 1.0f;      // scale of the turn action
  int32 featureRedFactor = 60;       // threshold factor of the red-dot detector
  TString saveAllSketchesDir;        // folder for dated copies of processed pages; empty = none
  TString trailerFile;               // video of the kiosk mode
  int32 trailerWait = 60;            // seconds without input before the trailer starts

 private:
  TSettings() = default;
  TSettings(const TSettings&) = delete;
  // Only for resetting to a fresh instance's defaults.
  TSettings& operator=(const TSettings&) = default;
};
