#include <gtest/gtest.h>

#include <string>

#include "support/ScratchFolder.h"
#include "core/Settings.h"

namespace {

using testfiles::ScratchFolder;

struct SettingsCase {
  const char* what;
  const char* file;  // null: no file at all
  bool demo;
  int32 width;
  int32 height;
  bool fullscreen;
  bool gamePadEnabled;
  float turnSensitivity;
  int32 featureRedFactor;
  const char* saveAllSketchesDir;
  const char* trailerFile;
  int32 trailerWait;
};

TEST(Settings, Table) {
  const SettingsCase cases[] = {
      {"no file", nullptr, false, 1024, 768, false, true, 1.0f, 60, "", "", 60},
      {"empty root", "<settings/>", false, 1024, 768, false, true, 1.0f, 60, "", "", 60},
      {"does not parse", "<settings width=\"800\"", false, 1024, 768, false, true, 1.0f, 60, "", "", 60},
      {"attribute and child element", "<settings width=\"800\"><height>600</height></settings>", false, 800, 600,
       false, true, 1.0f, 60, "", "", 60},
      {"hexadecimal", "<settings width=\"0x400\"/>", false, 1024, 768, false, true, 1.0f, 60, "", "", 60},
      {"leading zero is octal", "<settings width=\"0800\"/>", false, 0, 768, false, true, 1.0f, 60, "", "", 60},
      {"not a number", "<settings width=\"abc\"/>", false, 1024, 768, false, true, 1.0f, 60, "", "", 60},
      {"yes is not true", "<settings fullscreen=\"yes\" demo=\"yes\"/>", false, 1024, 768, false, true, 1.0f, 60,
       "", "", 60},
      {"every key",
       "<settings demo=\"TRUE\" fullscreen=\"1\" gamePadEnabled=\"false\">"
       "<turnSensitivity>2.5</turnSensitivity><featureRedFactor>75</featureRedFactor>"
       "<saveAllSketchesDir>Sketches</saveAllSketchesDir><trailerFile>Data/trailer.ogv</trailerFile>"
       "<trailerWait>0x1e</trailerWait><unknown>1</unknown></settings>",
       true, 1024, 768, true, false, 2.5f, 75, "Sketches", "Data/trailer.ogv", 30},
      {"empty folder element", "<settings><saveAllSketchesDir/><trailerFile></trailerFile></settings>", false, 1024,
       768, false, true, 1.0f, 60, "", "", 60},
      {"case-sensitive keys", "<settings Width=\"800\" GamePadEnabled=\"0\"/>", false, 1024, 768, false, true, 1.0f,
       60, "", "", 60},
  };
  TSettings& settings = TSettings::Instance();
  for (const SettingsCase& c : cases) {
    ScratchFolder scratch;
    if (c.file != nullptr) {
      scratch.Write("Settings.cfg", c.file);
    }
    // Leftovers of an earlier load must not survive the next one.
    settings.width = -5;
    settings.trailerFile = "stale";
    settings.LoadFrom(scratch.Path("Settings.cfg").c_str());
    EXPECT_EQ(settings.demo, c.demo) << c.what;
    EXPECT_EQ(settings.width, c.width) << c.what;
    EXPECT_EQ(settings.height, c.height) << c.what;
    EXPECT_EQ(settings.fullscreen, c.fullscreen) << c.what;
    EXPECT_EQ(settings.gamePadEnabled, c.gamePadEnabled) << c.what;
    EXPECT_FLOAT_EQ(settings.turnSensitivity, c.turnSensitivity) << c.what;
    EXPECT_EQ(settings.featureRedFactor, c.featureRedFactor) << c.what;
    EXPECT_EQ(std::string(settings.saveAllSketchesDir.CStr()), c.saveAllSketchesDir) << c.what;
    EXPECT_EQ(std::string(settings.trailerFile.CStr()), c.trailerFile) << c.what;
    EXPECT_EQ(settings.trailerWait, c.trailerWait) << c.what;
  }
}

TEST(Settings, LoadReadsBesideTheProgram) {
  // No "Settings.cfg" lies beside the test program: the defaults hold.
  TSettings& settings = TSettings::Instance();
  settings.width = 1;
  settings.Load();
  EXPECT_EQ(settings.width, 1024);
  EXPECT_EQ(settings.height, 768);
  EXPECT_TRUE(settings.gamePadEnabled);
}

}  // namespace
