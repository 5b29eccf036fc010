/*
 * Writes small settings files into scratch folders, loads them through the one TSettings instance
 * and compares its fields, and in several tests the log, with the values expected. That instance
 * outlives a single test, so whatever one test leaves in it is still there when the next begins;
 * the loading tests count on the defaults being put back first, and some plant a wrong value
 * beforehand to prove it. The window fitting test loads nothing and assigns width and height
 * itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"
#include "core/Settings.h"

namespace {

using testfiles::ScratchFolder;
using testfiles::ScratchLog;

// One row of the table: the text to load and the value of every checked field afterwards. The two
// string fields must not be null, since they are compared with a std::string; an empty setting is
// written as "".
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

// Width and height stand or fall together: 800 with a height of -600 gives 1024 x 768, not 800 x
// 768. In "0800" the leading zero selects octal, the 8 is no octal digit, and the value read is 0.
// A parse error late in the text also discards the values before it, as the 333 x 222 row shows.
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
    // Without the write the new folder stays empty, so the load below is given a path where no
    // file exists.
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
    // Wrapped in std::string so that the characters are compared; two plain char pointers would be
    // compared by address.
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
  // 20000 tags of 3 bytes and the root make about 60000 bytes, which stays below the 65536 limit,
  // so the depth has to be what refuses this file.
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  std::string attributes = "<settings width=\"333\"";
  // Each attribute takes at least 6 bytes, over a million in all, so the expected reason is the
  // size and not the attribute count.
  for (int i = 0; i < 200000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  attributes += "/>";
  // The comment alone is longer than 65536 bytes: its text counts towards the size, though tags
  // inside a comment do not count towards the depth.
  std::string large = "<settings width=\"333\"><!--" + std::string(70000, ' ') + "--></settings>";
  // Each file carries a width of 333, a usable value, so finding 1024 afterwards shows that
  // nothing was taken from it. The second row nests five levels (settings, a, b, c, d), one more
  // than the file accepted at the end of this test.
  const std::pair<std::string, std::string> cases[] = {
      {deep, "nested too deeply"},
      {"<settings width=\"333\"><a><b><c><d></d></c></b></a></settings>", "nested too deeply"},
      {attributes, "larger than 65536 bytes"},
      {large, "larger than 65536 bytes"},
      {"<settings width=\"333\"" + std::string(300, ' ') + [] {
         std::string many;
         // The numbered names keep the attributes distinct, so a duplicate name cannot be the
         // reason for the refusal. The whole file is little more than 1100 bytes, far from the
         // size limit.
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
  // The levels are settings, a, b and c. Were the commented tags counted, d would be the fifth
  // level and the file would be refused.
  scratch.Write("Settings.cfg", "<settings width=\"333\"><!--<a><b><c><d>--><a><b><c/></b></a></settings>");
  settings.LoadFrom(scratch.Path("Settings.cfg").c_str());
  EXPECT_EQ(settings.width, 333);
}

TEST(Settings, WrongWindowSizeIsLogged) {
  ScratchFolder scratch;
  ScratchLog log;
  scratch.Write("Settings.cfg", "<settings width=\"0\" height=\"600\"/>");
  TSettings::Instance().LoadFrom(scratch.Path("Settings.cfg").c_str());
  // The height of 600 is acceptable by itself, but the message reports the pair and the pair is
  // replaced. The path is part of the text, so it has to come from the same scratch folder.
  EXPECT_EQ(log.Count("the window size 0 x 600 in \"" + scratch.Path("Settings.cfg") + "\" is wrong; using 1024 x 768"),
            1);
}

// Rows on both sides of a limit pin it down: 320 x 240 and 8192 x 8192 load, while 319, 239 and
// 8193 do not. The log text has two forms. A value that cannot be held, such as 1e39 for a float
// or 0x80000000 for an int32, is quoted as written; one that can be read but is out of range is
// logged as a number, as in "turnSensitivity 10.5 in". The root is called s here, and its values
// load all the same.
TEST(Settings, ValuesOutOfTheirRangeKeepTheirDefaults) {
  // width="99999999999" wrapped to 1 215 752 191 and the window failed as if
  // the graphics were missing; 16384 x 16384 took gigabytes before the
  // title; a turn sensitivity of "nan" lost the camera and stopped the kiosk
  // trailer. Each keeps its default with a line in the log.
  struct Case {
    const char* file;
    int32 width;
    int32 height;
    float turnSensitivity;
    int32 featureRedFactor;
    int32 trailerWait;
    // Just a part of the expected line.
    const char* logged;  // null: nothing refused
  } const cases[] = {
      {"<s width=\"99999999999\"/>", 1024, 768, 1.0f, 60, 60, "width=\"99999999999\" on <s> is beyond the range"},
      {"<s width=\"16384\" height=\"16384\"/>", 1024, 768, 1.0f, 60, 60, "the window size 16384 x 16384"},
      {"<s width=\"8193\" height=\"600\"/>", 1024, 768, 1.0f, 60, 60, "the window size 8193 x 600"},
      {"<s width=\"319\" height=\"600\"/>", 1024, 768, 1.0f, 60, 60, "the window size 319 x 600"},
      {"<s width=\"800\" height=\"239\"/>", 1024, 768, 1.0f, 60, 60, "the window size 800 x 239"},
      {"<s width=\"320\" height=\"240\"/>", 320, 240, 1.0f, 60, 60, nullptr},
      {"<s width=\"8192\" height=\"8192\"/>", 8192, 8192, 1.0f, 60, 60, nullptr},
      {"<s turnSensitivity=\"nan\"/>", 1024, 768, 1.0f, 60, 60, "turnSensitivity=\"nan\" on <s> is not a finite"},
      {"<s><turnSensitivity>-inf</turnSensitivity></s>", 1024, 768, 1.0f, 60, 60, "turnSensitivity=\"-inf\""},
      {"<s turnSensitivity=\"1e39\"/>", 1024, 768, 1.0f, 60, 60, "turnSensitivity=\"1e39\""},
      {"<s turnSensitivity=\"10.5\"/>", 1024, 768, 1.0f, 60, 60, "turnSensitivity 10.5 in"},
      {"<s turnSensitivity=\"-10\"/>", 1024, 768, -10.0f, 60, 60, nullptr},
      {"<s featureRedFactor=\"-1\"/>", 1024, 768, 1.0f, 60, 60, "featureRedFactor -1 in"},
      {"<s featureRedFactor=\"1001\"/>", 1024, 768, 1.0f, 60, 60, "featureRedFactor 1001 in"},
      {"<s featureRedFactor=\"0\" trailerWait=\"86400\"/>", 1024, 768, 1.0f, 0, 86400, nullptr},
      {"<s trailerWait=\"0\"/>", 1024, 768, 1.0f, 60, 60, "trailerWait 0 in"},
      {"<s trailerWait=\"86401\"/>", 1024, 768, 1.0f, 60, 60, "trailerWait 86401 in"},
      {"<s trailerWait=\"0x80000000\"/>", 1024, 768, 1.0f, 60, 60, "trailerWait=\"0x80000000\""},
  };
  TSettings& settings = TSettings::Instance();
  for (const Case& c : cases) {
    // Adds the file text to any failure in this pass, so the checks below need no message of their
    // own.
    SCOPED_TRACE(c.file);
    ScratchFolder scratch;
    ScratchLog log;
    scratch.Write("Settings.cfg", c.file);
    settings.LoadFrom(scratch.Path("Settings.cfg").c_str());
    EXPECT_EQ(settings.width, c.width);
    EXPECT_EQ(settings.height, c.height);
    EXPECT_FLOAT_EQ(settings.turnSensitivity, c.turnSensitivity);
    EXPECT_EQ(settings.featureRedFactor, c.featureRedFactor);
    EXPECT_EQ(settings.trailerWait, c.trailerWait);
    if (c.logged != nullptr) {
      EXPECT_EQ(log.Count(c.logged), 1) << log.Text();
    } else {
      // An accepted file must leave the log empty, which also catches a complaint about a setting
      // the row does not mention.
      EXPECT_EQ(log.Lines().size(), 0u) << log.Text();
    }
  }
}

// One side too large replaces both: 2000 x 600 on 1920 x 1080 becomes 1024 x 768, not 1920 x 600.
// That fallback is then cut to the display side by side, so 1280 x 720 gives 1024 x 720. A window
// exactly as large as the display is kept.
TEST(Settings, TheWindowFitsTheDisplay) {
  struct Case {
    int32 width, height;
    int32 displayWidth, displayHeight;
    int32 fittedWidth, fittedHeight;
  } const cases[] = {
      {1024, 768, 1920, 1080, 1024, 768},  {1920, 1080, 1920, 1080, 1920, 1080},
      {8192, 8192, 1920, 1080, 1024, 768}, {2000, 600, 1920, 1080, 1024, 768},
      {800, 1200, 1920, 1080, 1024, 768},  {1024, 768, 800, 600, 800, 600},
      {1024, 768, 1280, 720, 1024, 720},   {8192, 8192, 0, 0, 8192, 8192},  // no display known
  };
  TSettings& settings = TSettings::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " on " +
                 std::to_string(c.displayWidth) + " x " + std::to_string(c.displayHeight));
    ScratchLog log;
    settings.width = c.width;
    settings.height = c.height;
    settings.FitWindowTo(c.displayWidth, c.displayHeight);
    EXPECT_EQ(settings.width, c.fittedWidth);
    EXPECT_EQ(settings.height, c.fittedHeight);
    // One line is expected even when both sides change, and none when the size is kept, including
    // on a display of 0 x 0.
    const bool changed = c.fittedWidth != c.width || c.fittedHeight != c.height;
    EXPECT_EQ(log.Count("is larger than the display"), changed ? 1 : 0) << log.Text();
  }
}

TEST(Settings, LoadReadsBesideTheProgram) {
  // No "Settings.cfg" lies beside the test program: the defaults hold.
  TSettings& settings = TSettings::Instance();
  // A width no load would accept: reading 1024 afterwards shows that Load itself restored the
  // default, not that an earlier test left it there.
  settings.width = 1;
  settings.Load();
  EXPECT_EQ(settings.width, 1024);
  EXPECT_EQ(settings.height, 768);
  EXPECT_TRUE(settings.gamePadEnabled);
}

}  // namespace
