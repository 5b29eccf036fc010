// Tasks and level markers as the game reads them: the defaults and the forms
// of every key, the cumulative design masks, finding a task by its code, the
// limits of 50 tasks and 40 markers, and loading through the resource manager.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "capture/DesignKind.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "core/Scalar.h"
#include "core/Xml.h"
#include "media/NullRenderer.h"
#include "support/ScratchFolder.h"
#include "support/ScratchLog.h"
#include "world/Marker.h"
#include "world/Task.h"

namespace {

using testfiles::ScratchFolder;

// An XML text parsed from a scratch file, held for as long as its handles are used.
class TXmlText {
 public:
  // The text goes to "doc.xml" first because LoadXmlFile takes a path. That file name is also the
  // one the log checks below expect in a refusal message.
  explicit TXmlText(const std::string& text) {
    m_folder.Write("doc.xml", text);
    m_xml = LoadXmlFile(TString(m_folder.Path("doc.xml").c_str()));
  }
  TXmlNode Root() const { return m_xml->GetRoot(); }

 private:
  // Declared before m_xml, so it is destroyed after it: the parsed document is let go while its
  // folder still exists.
  ScratchFolder m_folder;
  TRefPtr<TResXml> m_xml;
};

// The first child element of the root.
TXmlNode FirstElement(const TXmlText& xml) {
  const TXmlNode root = xml.Root();
  // GetChild counts attributes as children along with elements, so index 0 of a root with
  // attributes is not its first element. They have to be stepped over here.
  for (int32 i = 0; i < root.GetChildCount(); ++i) {
    if (!root.GetChild(i).IsAttribute()) {
      return root.GetChild(i);
    }
  }
  // A root without elements gives an empty node, which TMarker::Read refuses by returning false.
  return TXmlNode();
}

// Each row is one <task> element and the full set of fields it must give, so a key that is absent
// or unreadable is checked by its default next to the keys that were read.
TEST(Task, ReadsEveryKeyWithItsDefaultAndForms) {
  struct Case {
    const char* element;
    std::string name;
    // The first character of the text: "XYZ" gives 'X'. An empty or absent key gives 0.
    char key;
    // Flags are on for "1" and for "true" in any mix of cases, as in "TrUe". Other texts such as
    // "yes" leave them false without making Read fail.
    bool skipCapture;
    bool showHintsOnce;
    // -1 stands for no distance given, and a text that is no number, such as "far", ends there
    // too.
    float statueDist;
    // The key is "continue" in the XML; since that is a reserved word in C++, the field of the
    // task is continue_ and this one has a longer name.
    std::string continueCode;
  } const cases[] = {
      {"<task/>", "UNNAMED", 0, false, false, -1.0f, ""},
      {"<task name='Hill' key='XYZ' continue='HILL1'/>", "Hill", 'X', false, false, -1.0f, "HILL1"},
      {"<task key=''/>", "UNNAMED", 0, false, false, -1.0f, ""},
      {"<task skipCapture='TrUe' showHintsOnce='1'/>", "UNNAMED", 0, true, true, -1.0f, ""},
      {"<task skipCapture='1' showHintsOnce='yes'/>", "UNNAMED", 0, true, false, -1.0f, ""},
      {"<task skipCapture='yes'/>", "UNNAMED", 0, false, false, -1.0f, ""},
      {"<task statueDist='0.25'/>", "UNNAMED", 0, false, false, 0.25f, ""},
      {"<task statueDist='far'/>", "UNNAMED", 0, false, false, -1.0f, ""},
      // Keys may be child elements instead of attributes.
      {"<task><name>Cave</name><key>7</key><skipCapture>true</skipCapture></task>", "Cave", '7', true, false, -1.0f,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const TXmlText xml(std::string("<tasks>") + c.element + "</tasks>");
    // A new task for each row, so that a default found below cannot be a value left over from the
    // row before.
    const std::unique_ptr<TTask> task(new TTask());
    EXPECT_TRUE(task->Read(FirstElement(xml)));
    EXPECT_EQ(task->name.CStr(), c.name);
    EXPECT_EQ(task->key, c.key);
    EXPECT_EQ(task->skipCapture, c.skipCapture);
    EXPECT_EQ(task->showHintsOnce, c.showHintsOnce);
    EXPECT_FLOAT_EQ(task->statueDist, c.statueDist);
    EXPECT_EQ(task->continue_.CStr(), c.continueCode);
  }
}

// As for the tasks, each row lists all fields. "pos" takes exactly two numbers, parted by a space
// or a comma: with one, three or none, both coordinates fall back to 0.5.
TEST(Marker, ReadsEveryKeyWithItsDefaultAndForms) {
  struct Case {
    const char* element;
    // An absent type and an unknown one differ: no "type" gives MARKER_PLATFORM_ABS, while a text
    // that matches no type, such as "star" in lower case, gives MARKER_UNKNOWN.
    int32 type;
    float x, y;
    // In radians, whereas the XML gives degrees: angle='90' is read as kPi / 2.
    float angle;
    int32 height0, height1;
    float radius;
    // The index of a design kind. The lower-case "zadudire" is found, but the part of a name
    // "Zadu" is not and gives -1, the same as no character at all.
    int32 character;
  } const cases[] = {
      {"<marker/>", MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, -1},
      {"<marker type='STAR' pos='0.25,0.75'/>", MARKER_STAR, 0.25f, 0.75f, 0.0f, 0, 1, 1.0f, -1},
      {"<marker pos='0.25 0.75'/>", MARKER_PLATFORM_ABS, 0.25f, 0.75f, 0.0f, 0, 1, 1.0f, -1},
      {"<marker pos=' 0.25 , 0.75 '/>", MARKER_PLATFORM_ABS, 0.25f, 0.75f, 0.0f, 0, 1, 1.0f, -1},
      {"<marker pos='0.25'/>", MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, -1},
      {"<marker pos='0.25 0.75 0.5'/>", MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, -1},
      {"<marker pos='left top'/>", MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, -1},
      // Only the first 31 characters are read: the second number lies beyond them.
      {"<marker pos='0.25                             0.75'/>", MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f,
       -1},
      {"<marker type='PLAYER' angle='90'/>", MARKER_PLAYER, 0.5f, 0.5f, kPi / 2.0f, 0, 1, 1.0f, -1},
      {"<marker type='PLATFORM_REL' height0='-2' height1='3'/>", MARKER_PLATFORM_REL, 0.5f, 0.5f, 0.0f, -2, 3, 1.0f,
       -1},
      {"<marker height0='x' height1='y' radius='z'/>", MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, -1},
      {"<marker type='ENEMY' radius='15'/>", MARKER_ENEMY, 0.5f, 0.5f, 0.0f, 0, 1, 15.0f, -1},
      {"<marker type='STAR' character='zadudire'/>", MARKER_STAR, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, DESIGN_ZADUDIRE},
      {"<marker type='STAR' character='Zadu'/>", MARKER_STAR, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, -1},
      // Type texts compare exactly.
      {"<marker type='star'/>", MARKER_UNKNOWN, 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, -1},
      {"<marker type='ELEVATOR' height0='1' height1='4'/>", MARKER_ELEVATOR, 0.5f, 0.5f, 0.0f, 1, 4, 1.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const TXmlText xml(std::string("<level>") + c.element + "</level>");
    TMarker marker;
    // The result says whether the node is a marker, not whether its values were good: rows with
    // unreadable numbers or an unknown type return true as well.
    ASSERT_TRUE(marker.Read(FirstElement(xml)));
    EXPECT_EQ(marker.type, c.type);
    EXPECT_FLOAT_EQ(marker.x, c.x);
    EXPECT_FLOAT_EQ(marker.y, c.y);
    EXPECT_FLOAT_EQ(marker.angle, c.angle);
    EXPECT_EQ(marker.height0, c.height0);
    EXPECT_EQ(marker.height1, c.height1);
    EXPECT_FLOAT_EQ(marker.radius, c.radius);
    EXPECT_EQ(marker.character, c.character);
  }
}

// A refused value must leave the default and one log line, and an accepted one must leave no such
// line, so both the fields and the log are checked for each row.
TEST(Marker, NumbersThatAreNotFiniteOrBeyondTheirRangeTakeTheDefaults) {
  // "nan" and "inf" read as numbers once left the hero and the camera at NaN
  // for a whole level, and heights beyond int32 wrapped. Each is refused with
  // a log line naming the file, the line and the key; extreme values that
  // are numbers are kept.
  constexpr int32 kTop = std::numeric_limits<int32>::max();
  // Both ends of int32 are accepted: -2147483648 is kept, while -2147483649, one lower, gives
  // height1 its default of 1. At the other end 0x80000000 is 2147483648, one above kTop, and is
  // refused.
  constexpr int32 kBottom = std::numeric_limits<int32>::min();
  struct Case {
    const char* element;
    // The pair stands or falls together: "0.25 inf" gives 0.5 and 0.5, not 0.25 and 0.5. The text
    // "1e39" is finite as a double but lies beyond the largest float, about 3.4e38.
    float x, y;
    // The expected value of the 3.4e38 row is worked out in double. In float, 3.4e38 times pi
    // would be about 1.07e39 and overflow to infinity before the division by 180 brings it down to
    // about 5.9e36.
    float angle;
    int32 height0, height1;
    float radius;
    const char* logged;  // null: nothing refused
  } const cases[] = {
      {"<marker type='PLAYER' pos='nan nan'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "pos=\"nan nan\" on <marker>"},
      {"<marker pos='0.25 inf'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "pos=\"0.25 inf\" on <marker>"},
      {"<marker pos='-INFINITY,0.5'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "pos=\"-INFINITY,0.5\""},
      {"<marker pos='1e39 0.5'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "pos=\"1e39 0.5\""},
      {"<marker><pos>0.5 NaN</pos></marker>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "pos=\"0.5 NaN\""},
      {"<marker type='PLAYER' angle='nan'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "angle=\"nan\" on <marker>"},
      {"<marker angle='-inf'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "angle=\"-inf\""},
      {"<marker radius='infinity'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "radius=\"infinity\""},
      {"<marker height0='99999999999'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "height0=\"99999999999\""},
      {"<marker height1='-2147483649'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "height1=\"-2147483649\""},
      {"<marker height0='0x80000000'/>", 0.5f, 0.5f, 0.0f, 0, 1, 1.0f, "height0=\"0x80000000\""},
      // Numbers at the ends of their range are numbers.
      {"<marker pos='1e30 -3e38' height0='2147483647' height1='-2147483648' radius='3e38'/>", 1e30f, -3e38f, 0.0f,
       kTop, kBottom, 3e38f, nullptr},
      {"<marker angle='3.4e38'/>", 0.5f, 0.5f, float(3.4e38 * 3.14159265358979323846 / 180.0), 0, 1, 1.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // One log for each row, so the counts of 1 and 0 below speak of this row alone.
    testfiles::ScratchLog log;
    const TXmlText xml(std::string("<level>\n") + c.element + "</level>");
    TMarker marker;
    ASSERT_TRUE(marker.Read(FirstElement(xml)));
    EXPECT_FLOAT_EQ(marker.x, c.x);
    EXPECT_FLOAT_EQ(marker.y, c.y);
    EXPECT_FLOAT_EQ(marker.angle, c.angle);
    // Comparing with the expected angle is not the whole rule: whatever the text was, the angle a
    // level receives has to be finite.
    EXPECT_TRUE(std::isfinite(marker.angle));
    EXPECT_EQ(marker.height0, c.height0);
    EXPECT_EQ(marker.height1, c.height1);
    EXPECT_FLOAT_EQ(marker.radius, c.radius);
    if (c.logged != nullptr) {
      // Exactly one line, even for "nan nan", where both numbers are bad: the text is refused as a
      // whole.
      EXPECT_EQ(log.Count("doc.xml\", line 2: " + std::string(c.logged)), 1) << log.Text();
    } else {
      // Looks for the wording of a refusal instead of an empty log, so other lines would not fail
      // a row whose numbers are all kept.
      EXPECT_EQ(log.Count("the default is used"), 0) << log.Text();
    }
  }
}

TEST(Marker, TextsFlagsAndWhatIsNotAMarker) {
  const TXmlText xml(
      "<level more='x'>"
      "<marker type='TRIGGER' event='tut-2' skipRaiseAnim='TRUE'><text>Hello</text></marker>"
      "<platform type='STAR'/>"
      "</level>");
  // Children of this root by index: 0 is the attribute "more", 1 the <marker>, 2 the <platform>.
  const TXmlNode root = xml.Root();
  TMarker marker;
  ASSERT_TRUE(marker.Read(root.GetChild(1)));
  EXPECT_STREQ(marker.event.CStr(), "tut-2");
  // The text comes from a child element and the event from an attribute, so one marker may mix
  // both forms.
  EXPECT_STREQ(marker.text.CStr(), "Hello");
  EXPECT_TRUE(marker.skipRaiseAnim);
  // An element of another name and an attribute are no markers, and leave
  // the record as it was.
  EXPECT_FALSE(marker.Read(root.GetChild(2)));
  EXPECT_FALSE(marker.Read(root.GetChild(0)));
  // The empty node is what FirstElement returns when it finds nothing.
  EXPECT_FALSE(marker.Read(TXmlNode()));
  // Still the type from the first Read. Had the <platform type='STAR'/> been taken, this would be
  // MARKER_STAR.
  EXPECT_EQ(marker.type, MARKER_TRIGGER);
}

TEST(Marker, UnknownTypePlacesNothingAndIsLogged) {
  testfiles::ScratchLog log;
  const TXmlText xml("<level><marker type='LAVA' pos='0.1 0.2'/></level>");
  TMarker marker;
  // An unknown type does not make Read fail, so callers have to look at the type and cannot rely
  // on the result to sort such markers out.
  ASSERT_TRUE(marker.Read(FirstElement(xml)));
  EXPECT_EQ(marker.type, MARKER_UNKNOWN);
  EXPECT_FALSE(IsPlatformMarker(marker.type));
  EXPECT_EQ(GetMarkerTypeName(marker.type), nullptr);
  EXPECT_EQ(log.Count("Unknown marker type \"LAVA\""), 1);
  const TXmlText badPos("<level><marker type='STAR' pos='0.1'/></level>");
  ASSERT_TRUE(marker.Read(FirstElement(badPos)));
  // One number is too few for a position, and this has its own message, apart from the one for
  // numbers that are not finite.
  EXPECT_EQ(log.Count("\"pos\" \"0.1\" does not give two numbers"), 1);
  // Types run from 1 to kMarkerTypeCount without a gap, and each name must lead back to its own
  // type. Two types sharing a name would fail here, since the lookup can return just one of them.
  for (int32 type = 1; type <= kMarkerTypeCount; ++type) {
    EXPECT_EQ(FindMarkerType(GetMarkerTypeName(type)), type);
  }
}

// A design's bit is its index among the design kinds. Task A sets bit 1 (0b10) and task B bits 2
// and 3 (0b1100), so B's cumulative mask is 0b1110 with a count of 3. Task C adds nothing and
// keeps both.
TEST(TaskList, CumulativeDesignMasksAndCounts) {
  testfiles::ScratchLog log;
  const TXmlText xml(
      "<tasks>"
      "<task name='A'><design character='Jetpack'/></task>"
      "<task name='B'><design character='flower'/><design character='TREE'/><design character='Dragon'/></task>"
      "<task name='C'/>"
      "</tasks>");
  const std::unique_ptr<TTaskList> list(new TTaskList());
  list->Read(xml.Root());
  ASSERT_EQ(list->GetCount(), 3);
  const int32 masks[] = {0b10, 0b1100, 0};
  const int32 cumulativeMasks[] = {0b10, 0b1110, 0b1110};
  const int32 cumulativeCounts[] = {1, 3, 3};
  for (int32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->GetTask(i).designMask, masks[i]);
    EXPECT_EQ(list->GetTask(i).cumulativeDesignMask, cumulativeMasks[i]);
    EXPECT_EQ(list->GetTask(i).cumulativeDesignCount, cumulativeCounts[i]);
  }
  // The unknown name sets no bit and does not stop the task from being read: the two designs
  // before it are in B's mask.
  EXPECT_EQ(log.Count("Task \"B\" names no design \"Dragon\""), 1);
}

TEST(TaskList, FindMatchesWholeCodesExactlyAndNeverAnEmptyOne) {
  const std::unique_ptr<TTaskList> list(new TTaskList());
  EXPECT_EQ(list->Find("ABC"), -1);  // an empty list
  const TXmlText xml(
      "<tasks>"
      "<task name='No code'/>"
      "<task name='One' continue='ABC'/>"
      "<task name='Two' continue='ABC'/>"
      "<task name='Three' continue='XY9'/>"
      "</tasks>");
  list->Read(xml.Root());
  struct {
    const char* code;
    // Position in the list, or -1 for no match. "ABC" belongs to tasks 1 and 2, and the first one
    // wins. Task 0 has no code, yet an empty code must not find it.
    int32 index;
  } const cases[] = {{"ABC", 1}, {"XY9", 3}, {"abc", -1}, {"AB", -1}, {"ABCD", -1}, {"", -1}, {nullptr, -1}};
  for (const auto& c : cases) {
    // The null row needs a text of its own, as the trace has to print something for it.
    SCOPED_TRACE(c.code != nullptr ? c.code : "(null)");
    EXPECT_EQ(list->Find(c.code), c.index);
  }
}

TEST(TaskList, KeepsFiftyTasksAndFortyMarkers) {
  testfiles::ScratchLog log;
  // The <other/> element must not take up a place: with T0 to T50 after it, T49 still has to be at
  // index 49, and T50 is the one dropped.
  std::string tasks = "<tasks><other/>";
  for (int32 i = 0; i < 51; ++i) {
    tasks += "<task name='T" + std::to_string(i) + "'/>";
  }
  const TXmlText tasksXml(tasks + "</tasks>");
  const std::unique_ptr<TTaskList> list(new TTaskList());
  list->Read(tasksXml.Root());
  EXPECT_EQ(list->GetCount(), 50);
  EXPECT_STREQ(list->GetTask(49).name.CStr(), "T49");
  EXPECT_EQ(log.Count("more than 50 tasks"), 1);

  std::string level = "<level>";
  for (int32 i = 0; i < 41; ++i) {
    // height0 serves as a serial number, so the check at index 39 shows that the first 40 markers
    // were kept in order and that the <note/> elements between them were not counted.
    level += "<marker type='STAR' height0='" + std::to_string(i) + "'/><note/>";
  }
  const TXmlText levelXml(level + "</level>");
  TTask& task = list->GetTask(0);
  // Reads markers from a document that is already parsed. LoadMarkers, used further down, takes
  // the file named by the task's level instead.
  task.ReadMarkers(levelXml.Root());
  EXPECT_EQ(task.markers.count, 40);
  EXPECT_EQ(task.markers.markers[39].height0, 39);
  EXPECT_EQ(log.Count("more than 40 markers"), 1);
}

// Every field of the source is given a value that differs from its default where one is known, so
// a field left out of Assign would show.
TEST(Task, AssignCopiesEveryFieldAndSharesTheTexts) {
  const TXmlText xml(
      "<tasks><task name='Hill' level='hill.xml' continue='HILL1' key='H' dialog='task-hill' skipCapture='true'"
      " showHintsOnce='true' pageTexture='Hill.dds' statueDist='0.5'><design character='Statue'/></task></tasks>");
  const TXmlText level("<level><marker type='TEXT' text='Hi'/><marker type='PLAYER' angle='180'/></level>");
  const std::unique_ptr<TTaskList> list(new TTaskList());
  list->Read(xml.Root());
  TTask& source = list->GetTask(0);
  source.ReadMarkers(level.Root());
  const std::unique_ptr<TTask> copy(new TTask());
  copy->Assign(source);
  // SharesWith asks for more than equal characters: the copy must refer to the same text as the
  // source, not to a second one that reads alike.
  EXPECT_TRUE(copy->name.SharesWith(source.name));
  EXPECT_TRUE(copy->level.SharesWith(source.level));
  EXPECT_TRUE(copy->continue_.SharesWith(source.continue_));
  EXPECT_TRUE(copy->dialog.SharesWith(source.dialog));
  EXPECT_TRUE(copy->pageTexture.SharesWith(source.pageTexture));
  EXPECT_EQ(copy->key, 'H');
  EXPECT_TRUE(copy->skipCapture);
  EXPECT_TRUE(copy->showHintsOnce);
  EXPECT_FLOAT_EQ(copy->statueDist, 0.5f);
  EXPECT_EQ(copy->designMask, 1 << DESIGN_STATUE);
  EXPECT_EQ(copy->cumulativeDesignMask, 1 << DESIGN_STATUE);
  // The list holds one task, so its cumulative mask and count come from its own single design.
  EXPECT_EQ(copy->cumulativeDesignCount, 1);
  // Stops the test here if markers were not copied, since the lines below index into them.
  ASSERT_EQ(copy->markers.count, 2);
  EXPECT_TRUE(copy->markers.markers[0].text.SharesWith(source.markers.markers[0].text));
  EXPECT_EQ(copy->markers.markers[1].type, MARKER_PLAYER);
  EXPECT_FLOAT_EQ(copy->markers.markers[1].angle, kPi);
}

TEST(DesignKinds, TableAndLookups) {
  EXPECT_EQ(FindDesignKindByName("zadudire"), DESIGN_ZADUDIRE);
  EXPECT_EQ(FindDesignKindByName("VOVUDERIR"), DESIGN_VOVUDERIR);
  // One letter short of a name is no match: the whole name has to be given, though its case does
  // not matter.
  EXPECT_EQ(FindDesignKindByName("Zadudir"), -1);
  EXPECT_EQ(FindDesignKindByName(""), -1);
  EXPECT_EQ(FindDesignKindByName(nullptr), -1);
  // An id is the hash of a name of its own, which need not be the kind's name: "ATTACKFAIRY" leads
  // to DESIGN_DERAZEDUD, while the hash of "Derazedud" finds nothing. The two lookups are not
  // interchangeable.
  EXPECT_EQ(FindDesignKindById(HashName("ATTACKFAIRY")), DESIGN_DERAZEDUD);
  EXPECT_EQ(FindDesignKindById(HashName("Derazedud")), -1);
  // The table is indexed by the DESIGN_ constants, so its rows must stay in their order.
  EXPECT_STREQ(g_designKinds[DESIGN_STATUE].sceneFile, "character-statue.sce");
  EXPECT_EQ(g_designKinds[DESIGN_STATUE].firstFrame, 11);
  EXPECT_EQ(g_designKinds[DESIGN_VOVUDERIR].lastFrame, 180);
  EXPECT_FLOAT_EQ(g_designKinds[DESIGN_TREE].previewOffset.y, 35.0f);
}

// Loading through the resource manager from a data folder of the test's own.
class TaskFiles : public nulltest::NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    SetDataFolder(TString(m_data.Path().c_str()));
  }
  void TearDown() override {
    // Resources are purged while the renderer fixture is still up; its own TearDown comes last.
    TResManager::Instance().PurgeUnused();
    TResManager::Instance().PurgeUnused();
    // The data folder is a setting outside this fixture, so it is put back for the tests that
    // follow.
    SetDataFolder("");
    NullRendererTest::TearDown();
  }
  ScratchFolder m_data;
};

TEST_F(TaskFiles, LoadsTasksMarkersAndPageTextures) {
  m_data.Write("tasks.xml",
               "<tasks><task name='Drawn' level='drawn.xml' continue='D1' skipCapture='1' pageTexture='Drawn.png'/>"
               "<task name='Plain' level='missing.xml' continue='P2'/></tasks>");
  m_data.Write("drawn.xml", "<level><marker type='PLAYER'/><marker type='STAR' pos='0.1 0.9'/></level>");
  // A 1 x 1 PNG.
  const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                               0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
                               0xD7, 0x63, 0xF8, 0xFF, 0xFF, 0x3F, 0x00, 0x05, 0xFE, 0x02, 0xFE, 0xDC, 0xCC, 0x59,
                               0xE7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length is passed because the image holds zero bytes: built from the pointer alone, the
  // string would end after the first 8.
  m_data.Write("Drawn.png", std::string(reinterpret_cast<const char*>(png), sizeof(png)));
  testfiles::ErrorBoxes boxes;

  const std::unique_ptr<TTaskList> list(new TTaskList());
  list->Load();
  ASSERT_EQ(list->GetCount(), 2);
  TTask& drawn = list->GetTask(0);
  drawn.LoadMarkers();
  ASSERT_EQ(drawn.markers.count, 2);
  EXPECT_FLOAT_EQ(drawn.markers.markers[1].y, 0.9f);
  const TRefPtr<TResTexture> page = drawn.GetPageTexture();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->GetWidth(), 1);
  // No message yet, although the second task names a level file that does not exist: loading the
  // list does not open level files, LoadMarkers does.
  EXPECT_TRUE(boxes.Messages().empty());

  // A task without a page image has none; a missing marker file is reported
  // and leaves no markers, even after the task held some.
  TTask& plain = list->GetTask(1);
  EXPECT_FALSE(plain.GetPageTexture());
  plain.Assign(drawn);
  // Assign has also copied "drawn.xml" as the level, so the name of the absent file has to be set
  // again before loading.
  plain.level = "missing.xml";
  plain.LoadMarkers();
  EXPECT_EQ(plain.markers.count, 0);
  // One message in all, from LoadMarkers: asking for the page texture of a task that names none
  // was silent.
  ASSERT_EQ(boxes.Messages().size(), 1u);
  EXPECT_NE(boxes.Messages()[0].find("File not found"), std::string::npos);
}

TEST_F(TaskFiles, MissingTaskListLeavesTheListEmpty) {
  testfiles::ErrorBoxes boxes;
  testfiles::ScratchLog log;
  const std::unique_ptr<TTaskList> list(new TTaskList());
  list->Load();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->Find("D1"), -1);
  // The failure is told twice, in an error box and, below, in the log, while Load itself leaves an
  // empty list that can still be searched.
  EXPECT_EQ(boxes.Messages().size(), 1u);
  EXPECT_EQ(log.Count("\"tasks.xml\" is missing: no game can be started"), 1) << log.Text();
}

TEST_F(TaskFiles, BrokenTaskListsAndLevelsAreLoggedWithTheirFile) {
  // Each was taken without a word: a task list that does not parse or holds
  // no task (NEW GAME then went straight to the boss), and a level without
  // a PLAYER (it ran without a hero). What can be read is kept.
  struct Case {
    const char* what;
    const char* tasks;
    const char* level;  // "level.xml" of the first task
    int32 taskCount;
    int32 markerCount;
    // Parts of log lines, each of which must occur exactly once. A list cut off before any task
    // gives two of them, one for the parse and one for the lack of tasks.
    std::vector<std::string> logged;
  } const cases[] = {
      {"does not parse", "<tasks", "<level/>", 0, 0,
       {"tasks.xml\" does not parse", "\"tasks.xml\" holds no task (or does not parse): no game can be started"}},
      {"the tasks before the fault are kept", "<tasks><task name='A' level='level.xml'/></tasks",
       "<level><marker type='PLAYER'/></level>", 1, 1, {"tasks.xml\" does not parse"}},
      {"no task element", "<tasks><level name='A'/></tasks>", "<level/>", 0, 0,
       {"\"tasks.xml\" holds no task (or does not parse): no game can be started"}},
      {"a level without a PLAYER", "<tasks><task name='A' level='level.xml'/></tasks>",
       "<level><marker type='STAR'/><marker type='GOAL'/></level>", 1, 2,
       {"\"level.xml\" has no PLAYER marker: its level has no hero."}},
      {"a PLAYER at no number", "<tasks><task name='A' level='level.xml'/></tasks>",
       "<level><marker type='STAR'/><marker type='PLAYER' pos='nan nan'/></level>", 1, 2,
       {"level.xml\", line 1: pos=\"nan nan\" on <marker> is not a finite number",
        "\"pos\" \"nan nan\" does not give two numbers"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes the same two file names again, which is why the resources are purged at the
    // end of the loop: a document still held from the case before could be handed out under that
    // name.
    m_data.Write("tasks.xml", c.tasks);
    m_data.Write("level.xml", c.level);
    testfiles::ScratchLog log;
    const std::unique_ptr<TTaskList> list(new TTaskList());
    list->Load();
    ASSERT_EQ(list->GetCount(), c.taskCount);
    // A list without tasks has no task 0 to ask for.
    if (c.taskCount > 0) {
      TTask& task = list->GetTask(0);
      task.LoadMarkers();
      EXPECT_EQ(task.markers.count, c.markerCount);
      for (int32 i = 0; i < task.markers.count; ++i) {
        // A PLAYER whose position was refused stays in the list, at the default place, so the
        // count of 2 holds and no coordinate is NaN.
        EXPECT_TRUE(std::isfinite(task.markers.markers[i].x) && std::isfinite(task.markers.markers[i].y));
      }
    }
    for (const std::string& line : c.logged) {
      EXPECT_EQ(log.Count(line), 1) << line << "\n" << log.Text();
    }
    // The next case reads its own files.
    TResManager::Instance().PurgeUnused();
    TResManager::Instance().PurgeUnused();
  }
}

}  // namespace
