// The shipped "dialogs.xml" and "menus.xml" against what the code asks of
// them: every dialog the game opens exists, every page has a speaker and
// fits the box, the dialogs that hold their screen are modal; every menu
// holds the items and labels the code reacts to or writes, within its
// limits, readable and apart.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "core/HashName.h"
#include "core/Xml.h"
#include "game/DialogBox.h"
#include "game/Menu.h"
#include "media/TextLayout.h"
#include "tools/content/Screens.h"

namespace {

using screentest::ScreenTest;

// Dialogs the code opens by name, with whether they must hold their screen.
struct TNeededDialog {
  const char* name;
  bool modal;
};
const TNeededDialog kCodeDialogs[] = {
    {"capture-screen-help", false},       {"capture-screen-first-scan", false},
    {"capture-screen-first-print", false}, {"capture-screen-first-edit", false},
    {"capture-cant-transmit-yet", false},  {"capture-no-camera", false},
    {"capture-cant-see-dots", false},      {"continue-invalid", true},
    {"continue-valid", true},              {"boss-intro", true},
    {"boss-correct", true},                {"boss-wrong", true},
    {"bad-platforms", true},               {"first-laser", true},
    {"engineer-disappear", true},          {"recruit-player", true},
    {"no-tasks", true},
};
constexpr int32 kTaskCount = 10;

std::vector<TXmlNode> Elements(const TXmlNode& parent, const char* tag) {
  std::vector<TXmlNode> found;
  for (int32 i = 0; i < parent.GetChildCount(); ++i) {
    const TXmlNode child = parent.GetChild(i);
    if (!child.IsAttribute() && std::strcmp(child.GetName(), tag) == 0) {
      found.push_back(child);
    }
  }
  return found;
}

using ScreenDataTest = ScreenTest;

TEST_F(ScreenDataTest, EveryDialogTheGameOpensIsThereAndFitsTheBox) {
  const TRefPtr<TResXml> file = TResManager::Get<TResXml>("dialogs.xml");
  ASSERT_TRUE(file);
  const TXmlNode root = file->GetRoot();
  ASSERT_STREQ(root.GetName(), "dialogs");
  std::map<std::string, TXmlNode> dialogs;
  const std::vector<TXmlNode> all = Elements(root, "dialog");
  ASSERT_FALSE(all.empty());
  for (const TXmlNode& dialog : all) {
    const std::string name = dialog.GetString("name", "");
    EXPECT_TRUE(dialogs.emplace(name, dialog).second || name == "ERROR") << "twice: " << name;
  }
  // The fallback is there and last.
  EXPECT_STREQ(all.back().GetString("name", ""), "ERROR");

  std::vector<TNeededDialog> needed(std::begin(kCodeDialogs), std::end(kCodeDialogs));
  std::vector<std::string> taskNames;
  for (int32 i = 0; i < kTaskCount; ++i) {
    taskNames.push_back(TString::Formatted("task-%02i", i).CStr());
  }
  // With the task list in the data, its own names count too.
  const std::filesystem::path tasks = screentest::BuiltData() / "tasks.xml";
  if (std::filesystem::exists(tasks)) {
    const TRefPtr<TResXml> taskFile = TResManager::Get<TResXml>("tasks.xml");
    for (const TXmlNode& task : Elements(taskFile->GetRoot(), "task")) {
      taskNames.push_back(task.GetString("dialog", ""));
    }
  }
  for (const std::string& name : taskNames) {
    needed.push_back({name.c_str(), true});
  }
  for (const TNeededDialog& need : needed) {
    SCOPED_TRACE(need.name);
    const auto found = dialogs.find(need.name);
    ASSERT_NE(found, dialogs.end());
    ASSERT_FALSE(Elements(found->second, "page").empty());
    if (need.modal) {
      EXPECT_TRUE(found->second.GetBool("modal", true));
    }
  }

  const TRefPtr<TResFont> font = TResManager::Get<TResFont>("debug.fnb");
  ASSERT_TRUE(font);
  for (const TXmlNode& dialog : all) {
    const std::string name = dialog.GetString("name", "");
    for (const TXmlNode& page : Elements(dialog, "page")) {
      const char* text = page.GetString("text", "");
      SCOPED_TRACE(name + ": " + text);
      const int32 face = page.GetInt("face", -1);
      EXPECT_GE(face, 0);
      EXPECT_LT(face, TDialogBox::kSpeakerCount);
      EXPECT_GT(std::strlen(text), 0u);

      TTextLines lines;
      font->LayoutLines(text, TDialogBox::kMessageWidth, TDialogBox::kMessageScale, lines);
      EXPECT_LT(lines.count, TTextLines::kMaxLines);
      EXPECT_LE(TextBlockHeight(font->GetFile(), lines, TDialogBox::kMessageScale),
                screens::kDialogTextShownHeight);
      // Every colour code of a line is one the font keeps.
      int32 codes = 0;
      for (const char* p = std::strstr(text, "[C"); p != nullptr; p = std::strstr(p + 1, "[C")) {
        ++codes;
      }
      int32 kept = 0;
      for (int32 i = 0; i < lines.count; ++i) {
        kept += lines.lines[i].codeCount;
      }
      EXPECT_EQ(kept, codes);

      const char* image = page.GetString("image", "");
      if (image != nullptr && image[0] != '\0') {
        EXPECT_TRUE(std::filesystem::exists(screentest::BuiltData() / image));
      }
    }
  }
}

struct TNeededMenu {
  const char* id;
  std::vector<const char*> items;   // the code reacts to these
  std::vector<const char*> labels;  // the code writes these
  std::vector<const char*> absent;  // these must not be there
};

const TNeededMenu kMenus[] = {
    {"MAIN", {"NEWGAME", "CONTINUE", "QUIT"}, {}, {"PREVIEW", "TRANSMIT"}},
    {"COMMANDCENTER",
     {"RECEIVE", "SCAN", "DRAW", "TRANSMIT", "DESIGNLAB", "HELP", "RECAP"},
     {"TITLE", "CONTINUECODE", "DESIGNLAB"},
     {"PREVIEW"}},
    {"DESIGNLAB",
     {"VOVUDERIR", "JETPACK", "FLOWER", "TREE", "ATTACKFAIRY", "COLLECTFAIRY", "STATUE", "RECEIVE", "SCAN", "DRAW",
      "SPIN", "PREVIEW", "HELP", "RECAP"},
     {"VOVUDERIR", "JETPACK", "FLOWER", "TREE", "ATTACKFAIRY", "COLLECTFAIRY", "STATUE"},
     {"TRANSMIT"}},
    {"SKETCHPAD",
     {"PREVPAGE", "NEXTPAGE", "CLEAR", "DONE", "PENSIZE0", "PENSIZE1", "PENSIZE2", "ERASERSIZE0", "ERASERSIZE1",
      "ERASERSIZE2"},
     {"TITLE", "PAGE"},
     {"PREVIEW", "TRANSMIT"}},
    {"BOSS", {"RECEIVE", "ENTERCODE", "EXIT"}, {"CONTINUECODE"}, {"PREVIEW", "TRANSMIT"}},
};

TEST_F(ScreenDataTest, EveryMenuHoldsWhatTheCodeNeedsAndReadsWell) {
  for (const TNeededMenu& need : kMenus) {
    SCOPED_TRACE(need.id);
    g_assertFailed = 0;
    TMenu menu;
    menu.Load(need.id, nullptr);
    EXPECT_EQ(g_assertFailed, 0);
    for (const char* id : need.items) {
      EXPECT_GE(menu.FindItem(HashName(id)), 0) << id;
    }
    for (const char* id : need.absent) {
      EXPECT_LT(menu.FindItem(HashName(id)), 0) << id;
    }
    std::set<uint32> labelIds;
    for (int32 i = 0; i < menu.LabelCount(); ++i) {
      labelIds.insert(menu.labels[i].id);
    }
    for (const char* id : need.labels) {
      EXPECT_EQ(labelIds.count(HashName(id)), 1u) << id;
    }
    // An exit: EXIT or BACK.
    EXPECT_TRUE(menu.FindItem(HashName("EXIT")) >= 0 || menu.FindItem(HashName("BACK")) >= 0 ||
                std::strcmp(need.id, "MAIN") == 0 || std::strcmp(need.id, "SKETCHPAD") == 0);

    // The worst case the code makes: every item on, the longest texts it
    // writes. All of it must fit the 300 quads (the last ones would be
    // dropped silently).
    for (int32 i = 0; i < menu.ItemCount(); ++i) {
      menu.items[i].enabled = true;
    }
    for (int32 i = 0; i < menu.LabelCount(); ++i) {
      if (menu.labels[i].text.IsEmpty()) {
        menu.labels[i].text = "NEW!";
      }
    }
    menu.SetLabelText(HashName("TITLE"), "Statue Garden 2");
    menu.SetLabelText(HashName("CONTINUECODE"), "WWWWWWWWWW");
    menu.Redraw();
    const int32 quads = menu.quads.GetEntry(0).vertexCount / 4;
    EXPECT_LT(quads, TMenu::kQuadRoom);

    // Text items lie on the screen and apart from each other.
    for (int32 i = 0; i < menu.ItemCount(); ++i) {
      const TMenuItem& a = menu.items[i];
      SCOPED_TRACE(a.text.CStr());
      EXPECT_GE(a.textMinX, 0);
      EXPECT_LE(a.textMaxX, 800);
      EXPECT_GE(a.textMinY, 0);
      EXPECT_LE(a.textMaxY, 600);
      for (int32 k = i + 1; k < menu.ItemCount(); ++k) {
        const TMenuItem& b = menu.items[k];
        const bool apart = a.textMaxX < b.textMinX || b.textMaxX < a.textMinX || a.textMaxY < b.textMinY ||
                           b.textMaxY < a.textMinY;
        EXPECT_TRUE(apart) << "overlaps " << b.text.CStr();
      }
    }
  }
}

}  // namespace
