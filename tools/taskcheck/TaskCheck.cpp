/*
 * Holds a tasks.xml and the level files it names to a set of rules and gathers the breaches as
 * lines of text, going on after a breach where it can. CheckTasks uses the loaded file in two
 * forms: the raw elements, which show what was written, and the task list read from them, which
 * shows what it became. CheckTask compares both for one index, then CheckLevel does the same for
 * the markers of its level. CheckMarkerTable last judges the markers together: counts, climbable
 * heights and, through CheckReach, jump distances. One TReport is handed down through these calls
 * and keeps the order of the findings.
 */
#include "tools/taskcheck/TaskCheck.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "capture/DesignKind.h"
#include "core/Xml.h"
#include "tools/taskcheck/LevelReach.h"
#include "world/Marker.h"
#include "world/Task.h"

namespace taskcheck {

namespace {

namespace fs = std::filesystem;

// These limits are inclusive: 20 platforms or a code of 10 characters pass, 21 or 11 are reported.
constexpr int32 kMaxPlatforms = 20;
constexpr int32 kMaxElevators = 8;
constexpr int32 kMaxCodeLength = 10;
constexpr int32 kMaxNumberListLength = 31;
// The code the boss stage answers to; the continue screen tests it first.
constexpr const char* kBossCode = "QUARK";

template <typename... TArgs>
std::string Formatted(const char* format, TArgs... args) {
  // The temporary TString lives until the return expression is done, so its characters are copied
  // into the std::string before it goes.
  return TString::Formatted(format, args...).CStr();
}

// Collects findings in the order they are made. Adding one never ends a check, so a single marker
// or task can give several lines.
class TReport {
 public:
  void Add(const std::string& where, const std::string& rule) { lines.push_back(where + ": " + rule); }
  std::vector<std::string> lines;
};

// The order of the tests matters: an empty node is ruled out before its name is read. An attribute
// of the same name does not match, as attributes are nodes here too.
bool IsElementNamed(TXmlNode node, const char* name) {
  return !node.IsEmpty() && !node.IsAttribute() && std::strcmp(node.GetName(), name) == 0;
}

// The elements among a node's children (its attributes are children too).
std::vector<TXmlNode> ChildElements(TXmlNode node) {
  std::vector<TXmlNode> elements;
  for (int32 i = 0; i < node.GetChildCount(); ++i) {
    const TXmlNode child = node.GetChild(i);
    if (!child.IsAttribute()) {
      elements.push_back(child);
    }
  }
  return elements;
}

// Plain range tests, so the result does not depend on the locale; lower-case and accented letters
// fail.
bool IsUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A name the game can put into file names of its own ("Schematics/<name>-1.png").
bool IsFileSafe(const char* name) {
  const size_t length = std::strlen(name);
  // The empty name must be caught first: with length 0, length - 1 would wrap round and index far
  // outside the text.
  if (length == 0 || name[0] == ' ' || name[length - 1] == ' ' || name[length - 1] == '.') {
    return false;
  }
  for (const char* c = name; *c != '\0'; ++c) {
    // Without the cast, bytes above 127, as in UTF-8 letters, would be negative where char is
    // signed and count as control characters. The loop ends before the terminator, which strchr
    // would otherwise find in the list.
    if (static_cast<unsigned char>(*c) < 32 || std::strchr("/\\:*?\"<>|", *c) != nullptr) {
      return false;
    }
  }
  return true;
}

// Booleans read true only for "true" and "1"; anything but those and their
// opposites is a typo that silently reads false.
void CheckBool(TXmlNode node, const char* key, const std::string& where, TReport& report) {
  const char* text = node.GetString(key, nullptr);
  // The words match in any case, so "True" passes, while "yes", "01" and an empty text are
  // reported. An attribute that is absent gives null and is left alone.
  if (text != nullptr && strcasecmp(text, "true") != 0 && strcasecmp(text, "false") != 0 &&
      std::strcmp(text, "1") != 0 && std::strcmp(text, "0") != 0) {
    report.Add(where, Formatted("%s \"%s\" is neither true nor false", key, text));
  }
}

// Integers are read with "%i": a leading zero makes a number octal.
void CheckInteger(TXmlNode node, const char* key, const std::string& where, TReport& report) {
  const char* text = node.GetString(key, nullptr);
  if (text == nullptr) {
    return;
  }
  // One minus sign is allowed and skipped, a plus sign is not.
  const char* digits = text[0] == '-' ? text + 1 : text;
  // Rules out an empty text or a lone "-", and a zero with anything after it. "0" and "-5" pass;
  // "010", which "%i" would read as 8, and "0x10", which it would read as 16, do not.
  bool plain = digits[0] != '\0' && (digits[0] != '0' || digits[1] == '\0');
  for (const char* c = digits; plain && *c != '\0'; ++c) {
    plain = *c >= '0' && *c <= '9';
  }
  if (!plain) {
    report.Add(where, Formatted("%s \"%s\" is not a plain integer (digits, no leading zero)", key, text));
  }
}

// A range of heights in height units, both ends included. The default, 0 to 0, doubles as the
// ground.
struct TSpan {
  int32 low = 0;
  int32 high = 0;
};

// Height ranges of the level's surfaces and which of them the player reaches
// from the ground, climbing at most one height unit at a time.
class TSurfaces {
 public:
  void Add(TSpan span) { m_spans.push_back(span); }

  void Spread() {
    m_reached.assign(m_spans.size(), false);
    TSpan ground;
    bool grew = true;
    // Repeats until a pass adds nothing, so the order of the surfaces does not matter. With
    // heights 2 and 1 added in that order, the first pass reaches only the 1, the second reaches
    // the 2 from it, and the third finds nothing new and ends the loop. A pass that goes on has
    // marked at least one surface, so the loop must end.
    while (grew) {
      grew = false;
      for (size_t i = 0; i < m_spans.size(); ++i) {
        if (m_reached[i]) {
          continue;
        }
        bool touches = Near(m_spans[i], ground);
        for (size_t j = 0; j < m_spans.size() && !touches; ++j) {
          touches = m_reached[j] && Near(m_spans[i], m_spans[j]);
        }
        if (touches) {
          m_reached[i] = true;
          grew = true;
        }
      }
    }
  }

  bool IsReached(size_t index) const { return m_reached[index]; }

  // Whether a height lies on the ground or on a surface the player reaches.
  bool Stands(int32 height) const {
    if (height == 0) {
      return true;
    }
    for (size_t i = 0; i < m_spans.size(); ++i) {
      if (m_reached[i] && height >= m_spans[i].low && height <= m_spans[i].high) {
        return true;
      }
    }
    return false;
  }

 private:
  // True when the ranges overlap or the gap between them is at most one unit, whichever is higher.
  // 0 to 2 and 3 to 3 are near (3 - 2 = 1), 0 to 2 and 4 to 4 are not (4 - 2 = 2). A ramp or
  // elevator thus joins what lies near either end or in between.
  static bool Near(TSpan a, TSpan b) { return a.low - b.high <= 1 && b.low - a.high <= 1; }

  std::vector<TSpan> m_spans;
  std::vector<bool> m_reached;
};

std::string MarkerWhere(const std::string& where, int32 index, const TMarker& marker) {
  const char* type = GetMarkerTypeName(marker.type);
  // Markers are counted from 1 in messages, as in those of LevelReach.cpp, though the index passed
  // in counts from 0.
  return where + Formatted(": marker %i (%s)", index + 1, type != nullptr ? type : "unknown type");
}

// What each marker element says as written: texts the reader would turn
// silently into defaults.
void CheckMarkerTexts(TXmlNode element, const TMarker& marker, const std::string& where, TReport& report) {
  const char* type = element.GetString("type", nullptr);
  if (type == nullptr) {
    report.Add(where, "has no type");
  } else if (marker.type == MARKER_UNKNOWN) {
    report.Add(where, Formatted("type \"%s\" is none of the thirteen marker types", type));
  }
  const char* pos = element.GetString("pos", nullptr);
  float position[2] = {0.0f, 0.0f};
  // The tests form one chain, so a pos gives at most one line, and the range test sees the numbers
  // only after ParseFloats has accepted them.
  if (pos == nullptr) {
    report.Add(where, "has no pos");
  } else if (std::strlen(pos) > size_t(kMaxNumberListLength)) {
    report.Add(where, Formatted("pos \"%s\" is longer than %i characters", pos, kMaxNumberListLength));
  } else if (!ParseFloats(position, 2, pos)) {
    report.Add(where, Formatted("pos \"%s\" does not hold exactly two numbers", pos));
  } else if (position[0] < 0.0f || position[0] > 1.0f || position[1] < 0.0f || position[1] > 1.0f) {
    report.Add(where, Formatted("pos \"%s\" lies outside the page (0 to 1)", pos));
  }
  CheckInteger(element, "height0", where, report);
  CheckInteger(element, "height1", where, report);
  CheckBool(element, "skipRaiseAnim", where, report);
  const char* character = element.GetString("character", nullptr);
  // A character that was written but left the marker with a negative kind is a name the reader did
  // not know. A marker without the attribute is not reported.
  if (character != nullptr && marker.character < 0) {
    report.Add(where, Formatted("character \"%s\" is no design name", character));
  }
  // Written as a negated "greater than" so that a radius of exactly 1 is reported, and so is one
  // that is not a number, for which every such comparison is false.
  if (marker.type == MARKER_ENEMY && !(marker.radius > 1.0f)) {
    report.Add(where, "an ENEMY needs a radius above 1 (world units) to guard");
  }
  if (marker.type == MARKER_TRIGGER && marker.event.IsEmpty()) {
    report.Add(where, "a TRIGGER needs an event");
  }
  if (marker.type == MARKER_TEXT && marker.text.IsEmpty()) {
    report.Add(where, "a TEXT needs a text");
  }
}

// Heights, counts and reachability of the markers the game reads.
void CheckMarkerTable(const TMarkerArray& table, bool jetpack, const std::string& where, TReport& report) {
  int32 players = 0;
  int32 stars = 0;
  int32 platforms = 0;
  int32 elevators = 0;
  for (int32 i = 0; i < table.count; ++i) {
    const TMarker& marker = table.markers[i];
    players += marker.type == MARKER_PLAYER ? 1 : 0;
    stars += marker.type == MARKER_STAR ? 1 : 0;
    platforms += IsPlatformMarker(marker.type) ? 1 : 0;
    elevators += marker.type == MARKER_ELEVATOR ? 1 : 0;
  }
  if (players != 1) {
    report.Add(where, Formatted("has %i PLAYER markers; exactly one is needed", players));
  }
  if (stars == 0) {
    report.Add(where, "has no STAR, so the level would be won at once");
  }
  if (platforms > kMaxPlatforms) {
    report.Add(where, Formatted("has %i platform markers; at most %i platforms are built", platforms, kMaxPlatforms));
  }
  if (elevators > kMaxElevators) {
    report.Add(where, Formatted("has %i ELEVATORs; at most %i are allowed", elevators, kMaxElevators));
  }

  // Platform heights. Without the drawing the parent of a relative platform
  // is unknown; it is taken to be the nearest platform marker listed before
  // it, which is where a level puts the shape drawn around it.
  TSurfaces surfaces;
  // isSurface and spanOf are indexed by marker, while `surfaces` counts only platforms and
  // elevators. The loops below have to keep the two numberings apart.
  std::vector<bool> isSurface(size_t(table.count), false);
  std::vector<TSpan> spanOf(size_t(table.count));
  for (int32 i = 0; i < table.count; ++i) {
    const TMarker& marker = table.markers[i];
    const std::string at = MarkerWhere(where, i, marker);
    TSpan span;
    if (IsPlatformMarker(marker.type)) {
      const bool ramp = marker.type == MARKER_PLATFORM_RAMP_ABS || marker.type == MARKER_PLATFORM_RAMP_REL;
      // The two ends of a ramp may be given in either order; the span always runs from the lower
      // to the higher.
      span.low = ramp ? std::min(marker.height0, marker.height1) : marker.height0;
      span.high = ramp ? std::max(marker.height0, marker.height1) : marker.height0;
      if (IsRelativePlatformMarker(marker.type)) {
        const int32 parent = GuessParentPlatform(table, i);
        if (parent >= 0) {
          // The parent is listed earlier, so its span is finished and already holds its own
          // parent's heights. A platform at 2, a relative 1 on it and a relative 1 on that come to
          // 2, 3 and 4. On a ramp from 1 to 3, a relative 1 spans 2 to 4.
          span.low += spanOf[size_t(parent)].low;
          span.high += spanOf[size_t(parent)].high;
        }
      }
      // Tested after the parent's heights are added: a relative height of -1 is fine on a platform
      // at 3, where it gives 2. Without a parent the marker's own height stands.
      if (span.low < 0) {
        report.Add(at, Formatted("its resulting height %i is below 0", span.low));
      }
    } else if (marker.type == MARKER_ELEVATOR) {
      span.low = std::min(marker.height0, marker.height1);
      span.high = std::max(marker.height0, marker.height1);
      if (span.low < 0) {
        report.Add(at, Formatted("height %i is below 0", span.low));
      }
    } else {
      if (marker.type == MARKER_STAR && marker.height0 < 0) {
        report.Add(at, Formatted("height0 %i is below 0", marker.height0));
      }
      // Markers that are no surface must leave before the Add below, or they would count as
      // something to climb on.
      continue;
    }
    spanOf[size_t(i)] = span;
    isSurface[size_t(i)] = true;
    surfaces.Add(span);
  }
  // Has to wait until all spans are in, as a surface may be reached by way of one listed after it.
  surfaces.Spread();
  // Walks the surfaces in step with the markers: it moves on only where isSurface is set, the same
  // markers in the same order as the Add calls above.
  size_t surface = 0;
  for (int32 i = 0; i < table.count; ++i) {
    const TMarker& marker = table.markers[i];
    const std::string at = MarkerWhere(where, i, marker);
    if (isSurface[size_t(i)]) {
      if (!surfaces.IsReached(surface)) {
        report.Add(at, Formatted("heights %i to %i cannot be reached from the ground in steps of one height unit",
                                 spanOf[size_t(i)].low, spanOf[size_t(i)].high));
      }
      ++surface;
    }
  }
  for (int32 i = 0; i < table.count; ++i) {
    const TMarker& marker = table.markers[i];
    const std::string at = MarkerWhere(where, i, marker);
    if (marker.type == MARKER_PLAYER && marker.height0 != 0) {
      report.Add(at, "the player must start on the ground (height0 0)");
    }
    // Any height within a reached span will do, not just its ends: on a reached ramp from 1 to 3 a
    // star at 2 passes.
    if (marker.type == MARKER_STAR && !surfaces.Stands(marker.height0)) {
      report.Add(at, Formatted("height0 %i is the height of no surface the player can reach", marker.height0));
    }
  }
  // The climb above ignores where things lie on the page; this adds the findings that depend on
  // distance. problem.marker counts from 0 and so indexes the table directly.
  for (const TReachProblem& problem : CheckReach(table, jetpack)) {
    report.Add(MarkerWhere(where, problem.marker, table.markers[problem.marker]), problem.rule);
  }
}

// Changes `task`: its marker table is filled from the level file, so callers pass a copy they can
// spare. Its design mask must already be that of the task under check, since it decides whether
// the jetpack's jump applies.
void CheckLevel(const fs::path& sources, const TString& levelName, TTask& task, const std::string& where,
                TReport& report) {
  const fs::path file = sources / levelName.CStr();
  if (!fs::is_regular_file(file)) {
    report.Add(where, Formatted("level file \"%s\" is missing", levelName.CStr()));
    return;
  }
  TRefPtr<TResXml> xml(new TResXml());
  if (!xml->LoadFile(file.string().c_str())) {
    report.Add(where, Formatted("level file \"%s\" does not parse", levelName.CStr()));
    return;
  }
  const std::string level = where + ": " + levelName.CStr();
  const TXmlNode root = xml->GetRoot();
  int32 count = 0;
  for (const TXmlNode element : ChildElements(root)) {
    if (!IsElementNamed(element, "marker")) {
      report.Add(level, Formatted("element <%s> is not a marker and is skipped", element.GetName()));
      // Skips the count as well, so the marker numbers in messages count marker elements only.
      continue;
    }
    // Read into a marker of its own, which lets the text checks cover markers beyond kMaxMarkers
    // too.
    TMarker marker;
    marker.Read(element);
    CheckMarkerTexts(element, marker, MarkerWhere(level, count, marker), report);
    ++count;
  }
  if (count > TMarkerArray::kMaxMarkers) {
    report.Add(level, Formatted("has %i markers; only the first %i are read", count, TMarkerArray::kMaxMarkers));
  }
  task.ReadMarkers(root);
  // DESIGN_JETPACK is a bit position in the mask. The flag reaches CheckReach, where it selects
  // the height unit and the held, gliding jump.
  CheckMarkerTable(task.markers, (task.cumulativeDesignMask & (1 << DESIGN_JETPACK)) != 0, level, report);
}

void CheckTask(const std::vector<TXmlNode>& elements, const TTaskList& list, int32 index, const fs::path& sources,
               const fs::path& textures, TTask& scratch, TReport& report) {
  // The element and the task must describe the same entry of tasks.xml; both are looked up by the
  // same index.
  const TXmlNode element = elements[size_t(index)];
  const TTask& task = list.GetTask(index);
  const std::string where = Formatted("tasks.xml: task %i \"%s\"", index, task.name.CStr());

  // Name.
  const char* name = element.GetString("name", nullptr);
  if (name == nullptr || name[0] == '\0') {
    report.Add(where, "has no name");
  } else if (!IsFileSafe(name)) {
    report.Add(where, "its name is not usable as a file name (no / \\ : * ? \" < > |, no blank or dot at the end)");
  }
  if (FindDesignKindByName(task.name.CStr()) >= 0) {
    report.Add(where, "its name is a design's name, whose sketch pages share the folder");
  }
  // Continue code and key.
  const TString& code = task.continue_;
  if (code.IsEmpty()) {
    report.Add(where, "has no continue code");
  } else {
    bool plain = code.Length() <= kMaxCodeLength;
    for (int32 i = 0; i < code.Length(); ++i) {
      // Once false, `plain` stays false, whether the length or a character was at fault, so a bad
      // code gives one line.
      plain = plain && IsUpperOrDigit(code[i]);
    }
    if (!plain) {
      report.Add(where, Formatted("continue code \"%s\" must be 1 to %i characters from A-Z and 0-9", code.CStr(),
                                  kMaxCodeLength));
    }
    if (std::strcmp(code.CStr(), kBossCode) == 0) {
      report.Add(where, Formatted("continue code \"%s\" is the boss stage's", kBossCode));
    }
  }
  const char* key = element.GetString("key", nullptr);
  if (key == nullptr || key[0] == '\0') {
    // Judged by the attribute's text, because task.key holds a single character and would not show
    // that more was written.
    report.Add(where, "has no kiosk key");
  } else if (std::strlen(key) != 1 || !IsUpperOrDigit(key[0])) {
    report.Add(where, Formatted("key \"%s\" must be one upper-case letter or digit", key));
  }
  // Looks back at earlier tasks only, so a clashing pair is reported once, at the later task.
  // Empty codes and a key of 0 are no clash, as their absence has its own line above. Names are
  // compared without regard to case, codes exactly.
  for (int32 other = 0; other < index; ++other) {
    const TTask& earlier = list.GetTask(other);
    if (!code.IsEmpty() && std::strcmp(earlier.continue_.CStr(), code.CStr()) == 0) {
      report.Add(where, Formatted("continue code \"%s\" is also task %i's", code.CStr(), other));
    }
    if (task.key != 0 && earlier.key == task.key) {
      report.Add(where, Formatted("key \"%c\" is also task %i's", task.key, other));
    }
    if (strcasecmp(earlier.name.CStr(), task.name.CStr()) == 0) {
      report.Add(where, Formatted("its name is also task %i's", other));
    }
  }
  // Dialog, flags, page image, statue.
  if (task.dialog.IsEmpty()) {
    report.Add(where, "has no dialog");
  }
  CheckBool(element, "skipCapture", where, report);
  CheckBool(element, "showHintsOnce", where, report);
  if (task.skipCapture && task.pageTexture.IsEmpty()) {
    report.Add(where, "skipCapture needs a pageTexture to build the level from");
  }
  if (!task.pageTexture.IsEmpty() && !fs::is_regular_file(textures / task.pageTexture.CStr())) {
    report.Add(where, Formatted("pageTexture \"%s\" is missing", task.pageTexture.CStr()));
  }
  const char* statue = element.GetString("statueDist", nullptr);
  float statueDist = 0.0f;
  // sscanf gives 0 for a text that starts with no number and a negative value for an empty one, so
  // the test is against 1 and not for zero. The range test then uses the value in the task.
  if (statue != nullptr && std::sscanf(statue, "%f", &statueDist) != 1) {
    report.Add(where, Formatted("statueDist \"%s\" is not a number", statue));
  } else if (task.statueDist > 1.0f) {
    report.Add(where, "statueDist lies beyond 1, the end of the statue's line");
  }
  // Designs.
  for (const TXmlNode child : ChildElements(element)) {
    if (IsElementNamed(child, "design")) {
      const char* character = child.GetString("character", nullptr);
      if (FindDesignKindByName(character) < 0) {
        report.Add(where, Formatted("design \"%s\" is no design name", character != nullptr ? character : ""));
      }
    }
  }
  // Level.
  if (task.level.IsEmpty()) {
    report.Add(where, "has no level file");
  } else {
    // The list is const here and CheckLevel writes markers, so the level is read into the scratch
    // task. Assign comes first to give it this task's data in place of the previous one's.
    scratch.Assign(task);
    CheckLevel(sources, task.level, scratch, where, report);
  }
}

}  // namespace

// Returns one line for each finding, and an empty list when the rules here are all met. If
// tasks.xml is missing or does not parse, that is the single line returned, as the other checks
// need its content.
std::vector<std::string> CheckTasks(const fs::path& sources, const fs::path& textures) {
  TReport report;
  const fs::path file = sources / "tasks.xml";
  if (!fs::is_regular_file(file)) {
    report.Add("tasks.xml", "is missing");
    return report.lines;
  }
  TRefPtr<TResXml> xml(new TResXml());
  if (!xml->LoadFile(file.string().c_str())) {
    report.Add("tasks.xml", "does not parse");
    return report.lines;
  }
  std::vector<TXmlNode> elements;
  for (const TXmlNode element : ChildElements(xml->GetRoot())) {
    // Only task elements are kept, so that positions in `elements` line up with the indices of the
    // task list read below.
    if (IsElementNamed(element, "task")) {
      elements.push_back(element);
    }
  }
  if (elements.empty()) {
    report.Add("tasks.xml", "holds no task");
  } else if (elements.size() > size_t(TTaskList::kMaxTasks)) {
    report.Add("tasks.xml", Formatted("holds %zu tasks; only the first %i are read", elements.size(),
                                      TTaskList::kMaxTasks));
  }
  const std::unique_ptr<TTaskList> list(new TTaskList());
  list->Read(xml->GetRoot());
  const std::unique_ptr<TTask> scratch(new TTask());
  // Runs over the list's count rather than the number of elements, so tasks beyond the limit get
  // no checks of their own. One scratch task serves all rounds.
  for (int32 i = 0; i < list->GetCount(); ++i) {
    CheckTask(elements, *list, i, sources, textures, *scratch, report);
  }
  return report.lines;
}

}  // namespace taskcheck
