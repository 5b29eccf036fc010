// The game's own tasks: the shipped "tasks.xml" and level files keep every
// rule of a playable game, the training page the data builder draws gives a
// platform to every platform mark of the training level, and the builder
// refuses a task list that breaks a rule, naming the task and the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BuilderRun.h"
#include "capture/InkThresholder.h"
#include "capture/Outline.h"
#include "capture/Outliner.h"
#include "core/Xml.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/regions/RegionReport.h"
#include "tools/taskcheck/TaskCheck.h"
#include "world/Marker.h"
#include "world/Task.h"

namespace {

namespace fs = std::filesystem;
using builderrun::BuildData;
using builderrun::ReadAll;

// Going up two levels from the test data folder and down into "data" finds the shipped sources:
// "x/tests/data" gives "x", then "x/data". A trailing slash on the macro would use up one of the
// two steps and end in the wrong folder.
fs::path Sources() { return fs::path(ZEPHRANE_TEST_DATA_DIR).parent_path().parent_path() / "data"; }

// Binary mode keeps the line ends as they are on disk, so a search for a text sees the file's
// exact bytes. A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the text is written out before
// the function returns. Old content of the file is replaced, not appended to.
void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A copy of the sources with one text of one file replaced.
struct TEdit {
  // Relative to the copied source folder.
  const char* file;
  // Must occur in the file, and only its first occurrence is replaced, so it has to be long enough
  // to hit the intended place.
  const char* from;
  // May be empty, which deletes the text.
  const char* to;
};

// Returns void because ASSERT_NE needs that. A failed assertion leaves only this function: the
// caller carries on with the edits made so far. The edits run in order and each reads its file
// again, so two edits of one file add up.
void CopySourcesWith(const fs::path& folder, const std::vector<TEdit>& edits) {
  // The folder is reused from case to case. Without this, fs::copy would throw on the files
  // already there, and edits of the case before could remain.
  fs::remove_all(folder);
  fs::copy(Sources(), folder, fs::copy_options::recursive);
  for (const TEdit& edit : edits) {
    std::string text = ReadText(folder / edit.file);
    const size_t at = text.find(edit.from);
    // Catches an edit whose text has since changed in the shipped data, which would otherwise test
    // an unbroken copy.
    ASSERT_NE(at, std::string::npos) << edit.file << ": " << edit.from;
    text.replace(at, std::strlen(edit.from), edit.to);
    WriteText(folder / edit.file, text);
  }
}

// Matches parts of a message, so an expected text can leave out its beginning or end. No problems
// at all means no match.
bool Mentions(const std::vector<std::string>& problems, const std::string& text) {
  for (const std::string& problem : problems) {
    if (problem.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// The caller owns the list and must keep it while using the tasks, as GetTask hands out
// references. The file is not checked for here, so it has to exist.
std::unique_ptr<TTaskList> ReadTaskList(const fs::path& file) {
  const TRefPtr<TResXml> xml = LoadXmlFile(TString(file.string().c_str()));
  std::unique_ptr<TTaskList> list(new TTaskList());
  list->Read(xml->GetRoot());
  return list;
}

TEST(TaskData, ShippedTasksKeepEveryRuleAndFollowThePlan) {
  BuildData("TasksShipped");
  const std::vector<std::string> problems = taskcheck::CheckTasks(Sources(), "TasksShipped");
  EXPECT_TRUE(problems.empty()) << Joined(problems);
  // The builder leaves out a task list that breaks a rule, so this stops the test before it reads
  // a file that is not there.
  ASSERT_TRUE(fs::exists("TasksShipped/tasks.xml"));

  const std::unique_ptr<TTaskList> list = ReadTaskList("TasksShipped/tasks.xml");
  struct {
    const char* name;
    // One bit for each design, 0 for a task that brings none.
    int32 designMask;
  } const plan[] = {
      {"Training Ground", 0},  {"Hero Sketch", 1 << 0},  {"Rocket Ridge", 1 << 1}, {"Flower Meadow", 1 << 2},
      {"Tree Grove", 1 << 3},  {"Fairy Guard", 1 << 4},  {"Fairy Helper", 1 << 5}, {"Statue Garden", 1 << 6},
      {"Sky Steps", 0},        {"Last Tower", 0},
  };
  // Fatal on a mismatch, since the loop indexes both the list and the plan up to 9.
  ASSERT_EQ(list->GetCount(), 10);
  for (int32 i = 0; i < 10; ++i) {
    const TTask& task = list->GetTask(i);
    SCOPED_TRACE(task.name.CStr());
    EXPECT_STREQ(task.name.CStr(), plan[i].name);
    EXPECT_EQ(task.designMask, plan[i].designMask);
    char dialog[16];
    std::snprintf(dialog, sizeof(dialog), "task-%02d", i);
    // The dialog is named after the task's index with two digits: task 3 has "task-03".
    EXPECT_STREQ(task.dialog.CStr(), dialog);
    EXPECT_EQ(task.skipCapture, i == 0);
    EXPECT_EQ(task.showHintsOnce, i == 1);
    // Comparing two truth values checks both directions: tasks 7 to 9 need a distance of at least
    // 0, and tasks 0 to 6 must have a negative one.
    EXPECT_EQ(task.statueDist >= 0.0f, i >= 7);
  }
  // Bits 0 to 6 together: the seven designs of tasks 1 to 7. Tasks 8 and 9 add none.
  EXPECT_EQ(list->GetTask(9).cumulativeDesignMask, 0x7f);

  // The training level ends the tutorial by the Professor's trigger alone.
  TTask& training = list->GetTask(0);
  const TRefPtr<TResXml> level = LoadXmlFile(TString(("TasksShipped/" + std::string(training.level.CStr())).c_str()));
  training.ReadMarkers(level->GetRoot());
  std::vector<std::string> events;
  for (int32 i = 0; i < training.markers.count; ++i) {
    if (training.markers.markers[i].type == MARKER_TRIGGER) {
      events.push_back(training.markers.markers[i].event.CStr());
    }
  }
  // Comparing the whole list also fails on a second trigger, even one with the same event.
  EXPECT_EQ(events, (std::vector<std::string>{"tut-2"}));
}

// Which platform marks get a platform: each claims the innermost region
// containing it that no earlier mark took, as the level builds them.
const TOutline* ClaimRegion(const TOutline& node, const TMarker& marker, std::vector<const TOutline*>& taken) {
  // Marks are placed from 0 to 1 across the page and outlines in pixels, so 0.31 becomes 317.44
  // and is cut to 317. The root has no points and stands for the whole page, so it skips this
  // test.
  if (!node.points.IsEmpty() && !node.ContainsPoint(uint16(marker.x * 1024.0f), uint16(marker.y * 1024.0f))) {
    return nullptr;
  }
  // Children come before the node itself, which makes the innermost free region win. A child that
  // is already taken returns null, and the search falls back to the region around it.
  for (const TOutline& child : node.children) {
    if (const TOutline* claimed = ClaimRegion(child, marker, taken)) {
      return claimed;
    }
  }
  // The root can never be claimed, so a mark outside every shape ends with null.
  if (node.points.IsEmpty() || std::find(taken.begin(), taken.end(), &node) != taken.end()) {
    return nullptr;
  }
  // Holds addresses inside the outline tree, which must stay unchanged as long as the list is
  // used.
  taken.push_back(&node);
  return &node;
}

TEST(TaskData, TrainingPageGivesEveryPlatformMarkItsOwnShape) {
  BuildData("TasksPage");
  const std::unique_ptr<TTaskList> list = ReadTaskList("TasksPage/tasks.xml");
  TTask& training = list->GetTask(0);
  ASSERT_TRUE(training.skipCapture);
  const std::vector<uint8> dds = ReadAll(fs::path("TasksPage") / training.pageTexture.CStr());
  constexpr int32 kSize = 1024;
  // A DDS file starts with 128 bytes, the 4-byte magic and a 124-byte header. The exact size, 128
  // + 4194304 bytes, shows that one 1024 by 1024 image of 4 bytes a pixel follows, and keeps the
  // copy below within the file.
  ASSERT_EQ(dds.size(), 128u + size_t(kSize) * kSize * 4);

  // Thresholded like a scan, then traced as the command center does.
  TArray<uint32> pixels;
  pixels.SetCount(kSize * kSize);
  std::memcpy(pixels.Data(), dds.data() + 128, size_t(kSize) * kSize * 4);
  TArray<uint8> mask;
  mask.SetCount(kSize * kSize);
  const std::unique_ptr<TInkThresholder> thresholder(new TInkThresholder());
  thresholder->Init(kSize, kSize);
  thresholder->Process(pixels, mask);
  TOutline root;
  FindPageRegions(mask.Data(), kSize, kSize, root);
  TArray<uint8> picture;
  regions::DrawOutlines(mask.Data(), kSize, kSize, root, picture);
  // Only for a person to look at; no check reads it.
  pagesim::WritePng("TrainingGroundPage-outlines.png", kSize, kSize, 3, picture.Data());

  const TRefPtr<TResXml> level = LoadXmlFile(TString(("TasksPage/" + std::string(training.level.CStr())).c_str()));
  training.ReadMarkers(level->GetRoot());
  std::vector<const TOutline*> taken;
  std::vector<const TOutline*> platformRegions;
  for (int32 i = 0; i < training.markers.count; ++i) {
    const TMarker& marker = training.markers.markers[i];
    // Other marks claim no region, so they cannot use up a platform's shape.
    if (!IsPlatformMarker(marker.type)) {
      continue;
    }
    SCOPED_TRACE(i);
    const TOutline* region = ClaimRegion(root, marker, taken);
    // Fatal, because the parent of the region is read next.
    ASSERT_NE(region, nullptr) << "no shape around the mark at " << marker.x << ", " << marker.y;
    // A relative platform is drawn inside the platform it counts from: the
    // training's steps each inside the one before.
    if (IsRelativePlatformMarker(marker.type)) {
      ASSERT_FALSE(platformRegions.empty());
      // The current region is added only after this check, so the last entry is still the platform
      // before it.
      EXPECT_EQ(region->parent, platformRegions.back());
    } else {
      EXPECT_EQ(region->parent, &root);
    }
    platformRegions.push_back(region);
  }
  EXPECT_EQ(platformRegions.size(), 3u);
  // Nothing else takes a mark: the printed lessons may join into shapes of
  // their own (the gap closing bridges their letters), but no mark of the
  // level lies in them, and the player starts on the ground outside every
  // shape.
  for (const TOutline& shape : root.children) {
    // The loop leaves out only the first platform's shape. A second platform directly on the page
    // would therefore fail on its own mark, so all three must be nested in the first.
    if (&shape == platformRegions.front()) {
      continue;
    }
    for (int32 i = 0; i < training.markers.count; ++i) {
      const TMarker& marker = training.markers.markers[i];
      EXPECT_FALSE(shape.ContainsPoint(uint16(marker.x * 1024.0f), uint16(marker.y * 1024.0f))) << i;
    }
  }
  const TMarker& player = training.markers.markers[0];
  ASSERT_EQ(player.type, MARKER_PLAYER);
  // The loop above skipped this shape, so the player is checked against it here. Being outside it
  // also means being outside the steps drawn within it.
  EXPECT_FALSE(platformRegions.front()->ContainsPoint(uint16(player.x * 1024.0f), uint16(player.y * 1024.0f)));
}

TEST(TaskData, CheckerNamesTheTaskAndTheRuleBroken) {
  // Each case makes one edit and gives part of the message expected for it. In the level09.xml
  // case, a relative platform of -2 on a base of 1 comes to -1, below the ground. In the
  // level06.xml case, one star gives way to nine elevators, one more than allowed.
  struct Case {
    TEdit edit;
    const char* problem;
  } const cases[] = {
      {{"tasks.xml", "continue=\"SKETCH1\"", "continue=\"ZIVA\""},
       "task 1 \"Hero Sketch\": continue code \"ZIVA\" is also task 0's"},
      {{"tasks.xml", "continue=\"ROCKET2\"", "continue=\"QUARK\""}, "task 2 \"Rocket Ridge\": continue code \"QUARK\""},
      {{"tasks.xml", "continue=\"ROCKET2\"", "continue=\"rocket2\""},
       "task 2 \"Rocket Ridge\": continue code \"rocket2\" must be 1 to 10 characters from A-Z and 0-9"},
      {{"tasks.xml", "continue=\"ROCKET2\"", "continue=\"ROCKETRIDGE2\""}, "task 2 \"Rocket Ridge\": continue code"},
      {{"tasks.xml", "continue=\"ROCKET2\"", "continue=\"\""}, "task 2 \"Rocket Ridge\": has no continue code"},
      {{"tasks.xml", "key=\"2\"", "key=\"r\""}, "task 2 \"Rocket Ridge\": key \"r\" must be one upper-case"},
      {{"tasks.xml", "key=\"2\"", "key=\"1\""}, "task 2 \"Rocket Ridge\": key \"1\" is also task 1's"},
      {{"tasks.xml", "dialog=\"task-02\"", "dialog=\"\""}, "task 2 \"Rocket Ridge\": has no dialog"},
      {{"tasks.xml", "name=\"Rocket Ridge\"", "name=\"Rocket/Ridge\""}, "not usable as a file name"},
      {{"tasks.xml", "name=\"Rocket Ridge\"", "name=\"jetpack\""}, "task 2 \"jetpack\": its name is a design's name"},
      {{"tasks.xml", "name=\"Rocket Ridge\"", "name=\"hero sketch\""}, "its name is also task 1's"},
      {{"tasks.xml", "character=\"Flower\"", "character=\"Flowr\""},
       "task 3 \"Flower Meadow\": design \"Flowr\" is no design name"},
      {{"tasks.xml", "level=\"level04.xml\"", "level=\"level4.xml\""},
       "task 4 \"Tree Grove\": level file \"level4.xml\" is missing"},
      {{"tasks.xml", " pageTexture=\"TrainingGroundPage.dds\"", ""},
       "task 0 \"Training Ground\": skipCapture needs a pageTexture"},
      {{"tasks.xml", "skipCapture=\"true\"", "skipCapture=\"yes\""}, "skipCapture \"yes\" is neither true nor false"},
      {{"tasks.xml", "statueDist=\"0.4\"", "statueDist=\"2\""}, "task 7 \"Statue Garden\": statueDist lies beyond 1"},
      {{"level03.xml", "<marker type=\"PLAYER\" pos=\"0.5 0.9\" angle=\"90\" height0=\"0\"/>", ""},
       "task 3 \"Flower Meadow\": level03.xml: has 0 PLAYER markers"},
      {{"level03.xml", "type=\"BUTTERFLY\" pos=\"0.12 0.86\"", "type=\"PLAYER\" pos=\"0.12 0.86\""},
       "level03.xml: has 2 PLAYER markers"},
      {{"level01.xml", "type=\"PLAYER\" pos=\"0.5 0.88\" angle=\"90\" height0=\"0\"",
        "type=\"PLAYER\" pos=\"0.5 0.88\" angle=\"90\" height0=\"1\""},
       "level01.xml: marker 3 (PLAYER): the player must start on the ground"},
      {{"level05.xml", "type=\"STAR\" pos=\"0.12 0.86\"", "type=\"STARS\" pos=\"0.12 0.86\""},
       "level05.xml: marker 6 (unknown type): type \"STARS\" is none of the thirteen"},
      {{"level02.xml", "pos=\"0.6 0.31\" height0=\"3\"", "pos=\"0.6 0.31\" height0=\"4\""},
       "level02.xml: marker 9 (PLATFORM_ABS): heights 4 to 4 cannot be reached"},
      {{"level02.xml", "pos=\"0.6 0.235\" height0=\"3\"", "pos=\"0.6 0.235\" height0=\"5\""},
       "level02.xml: marker 10 (STAR): height0 5 is the height of no surface"},
      {{"level09.xml", "pos=\"0.5 0.6\" height0=\"1\"", "pos=\"0.5 0.6\" height0=\"-2\""},
       "level09.xml: marker 4 (PLATFORM_REL): its resulting height -1 is below 0"},
      {{"level04.xml", "height0=\"2\"", "height0=\"02\""}, "height0 \"02\" is not a plain integer"},
      {{"level04.xml", "pos=\"0.3 0.7\" radius=\"15\"", "pos=\"0.3 0.7\""}, "an ENEMY needs a radius above 1"},
      {{"level04.xml", "pos=\"0.5 0.52\"", "pos=\"0.5\""}, "pos \"0.5\" does not hold exactly two numbers"},
      {{"level00.xml", "event=\"tut-2\"", "event=\"\""}, "a TRIGGER needs an event"},
      {{"level06.xml", "<marker type=\"STAR\" pos=\"0.12 0.88\" height0=\"0\"/>",
        "<marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/><marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/>"
        "<marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/><marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/>"
        "<marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/><marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/>"
        "<marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/><marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/>"
        "<marker type=\"ELEVATOR\" pos=\"0.1 0.1\"/>"},
       "level06.xml: has 9 ELEVATORs; at most 8"},
  };
  // Built once from the unbroken sources and shared by all cases; only the source folder changes
  // between them.
  BuildData("TasksCheckData");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    CopySourcesWith("TasksBroken", {c.edit});
    const std::vector<std::string> problems = taskcheck::CheckTasks("TasksBroken", "TasksCheckData");
    // Other problems may be reported as well, since one edit can break several rules. A failure
    // prints the whole list and the remaining cases still run.
    EXPECT_TRUE(Mentions(problems, c.problem)) << Joined(problems);
  }
}

// Breaks three rules in two files at once, so the builder has to report every one of them and not
// stop at the first.
TEST(TaskData, BuilderRefusesABrokenTaskList) {
  CopySourcesWith("TasksBrokenSources", {
                                            {"tasks.xml", "continue=\"SKETCH1\"", "continue=\"ZIVA\""},
                                            {"level02.xml", "<marker type=\"PLAYER\" pos=\"0.5 0.92\" angle=\"90\" height0=\"0\"/>", ""},
                                            {"tasks.xml", "character=\"Tree\"", "character=\"Treee\""},
                                        });
  // A task list installed before is taken away too.
  fs::remove_all("TasksRefused");
  fs::create_directories("TasksRefused");
  WriteText("TasksRefused/tasks.xml", "<tasks/>");
  // popen reads only standard output, so 2>&1 brings the error messages in too. The folder names
  // are relative and rely on the builder starting in the test's working directory.
  const std::string command = std::string(ZEPHRANE_BUILD_DIR) + "/bin/build-data TasksBrokenSources TasksRefused 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  // Reads until the builder closes its output; closing the pipe earlier could cut it off in
  // mid-run. Lines over 511 characters arrive in pieces, which the appending joins again.
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    output += buffer;
  }
  const int status = pclose(pipe);
  // A builder that could not be started also gives a nonzero status, so the messages below are
  // needed to show that it refused for the right reasons.
  EXPECT_NE(status, 0);
  EXPECT_NE(output.find("task 1 \"Hero Sketch\": continue code \"ZIVA\" is also task 0's"), std::string::npos) << output;
  EXPECT_NE(output.find("task 2 \"Rocket Ridge\": level02.xml: has 0 PLAYER markers"), std::string::npos) << output;
  EXPECT_NE(output.find("task 4 \"Tree Grove\": design \"Treee\" is no design name"), std::string::npos) << output;
  EXPECT_NE(output.find("tasks.xml breaks the rules above and is not installed"), std::string::npos) << output;
  // Fails if the broken list was installed and also if the "<tasks/>" placed before was left
  // behind.
  EXPECT_FALSE(fs::exists("TasksRefused/tasks.xml"));
  // Everything else is still installed.
  EXPECT_TRUE(fs::exists("TasksRefused/level02.xml"));
  EXPECT_TRUE(fs::exists("TasksRefused/TrainingGroundPage.dds"));
}

}  // namespace
