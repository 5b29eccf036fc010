#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"
#include "core/Settings.h"

namespace {

using testfiles::ScratchFolder;
using testfiles::ScratchLog;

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
      {"leading zero is octal, and width 0 is no size", "<settings width=\"0800\"/>", false, 1024, 768, false, true,
       1.0f, 60, "", "", 60},
      {"negative height", "<settings width=\"800\" height=\"-600\"/>", false, 1024, 768, false, true, 1.0f, 60, "",
       "", 60},
      {"values before a parse error", "<settings width=\"333\" height=\"222\" demo=\"1\"><x></settings>", false,
       1024, 768, false, true, 1.0f, 60, "", "", 60},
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

TEST(Settings, HugeOrDeepFileIsRefusedQuickly) {
  // Files that used to overflow the parser's stack or keep it busy for
  // minutes: each is refused unread with its reason in the log, and every
  // value keeps its default.
  std::string deep = "<settings width=\"333\">";
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  std::string attributes = "<settings width=\"333\"";
  for (int i = 0; i < 200000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  attributes += "/>";
  std::string large = "<settings width=\"333\"><!--" + std::string(70000, ' ') + "--></settings>";
  const std::pair<std::string, std::string> cases[] = {
      {deep, "nested too deeply"},
      {"<settings width=\"333\"><a><b><c><d></d></c></b></a></settings>", "nested too deeply"},
      {attributes, "larger than 65536 bytes"},
      {large, "larger than 65536 bytes"},
      {"<settings width=\"333\"" + std::string(300, ' ') + [] {
         std::string many;
         for (int i = 0; i < 100; ++i) many += " a" + std::to_string(i) + "=\"1\"";
         return many;
       }() + "/>",
       "too many attributes"},
  };
  TSettings& settings = TSettings::Instance();
  for (const auto& [file, reason] : cases) {
    ScratchFolder scratch;
    ScratchLog log;
    scratch.Write("Settings.cfg", file);
    settings.LoadFrom(scratch.Path("Settings.cfg").c_str());
    EXPECT_EQ(settings.width, 1024) << reason;
    EXPECT_EQ(log.Count(reason), 1) << reason;
  }
  // Within the limits: four levels, and a comment does not count.
  ScratchFolder scratch;
  scratch.Write("Settings.cfg", "<settings width=\"333\"><!--<a><b><c><d>--><a><b><c/></b></a></settings>");
  settings.LoadFrom(scratch.Path("Settings.cfg").c_str());
  EXPECT_EQ(settings.width, 333);
}

TEST(Settings, WrongWindowSizeIsLogged) {
  ScratchFolder scratch;
  ScratchLog log;
  scratch.Write("Settings.cfg", "<settings width=\"0\" height=\"600\"/>");
  TSettings::Instance().LoadFrom(scratch.Path("Settings.cfg").c_str());
  EXPECT_EQ(log.Count("the window size 0 x 600 in \"" + scratch.Path("Settings.cfg") + "\" is wrong; using 1024 x 768"),
            1);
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
