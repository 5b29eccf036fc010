// The dialog box: typing, page turning, modal holding, closing, the "ERROR"
// fallback and the faults of the speaker tables and of the closing press.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ScreenFixture.h"
#include "game/DialogBox.h"
#include "platform/KeyCodes.h"

namespace {

using screentest::ScreenTest;

const char* const kDialogs = R"(<dialogs>
  <dialog name="ERROR" modal="true"><page face="0" text="first error"/></dialog>
  <dialog name="story"><page face="1" text="Hello there" image="White.dds"/><note text="skipped"/>
    <page face="2" text="Second page"/></dialog>
  <dialog name="hint" modal="false"><page face="0" text="One two"/><page face="3" text="Three"/></dialog>
  <dialog name="empty" modal="true"></dialog>
  <dialog name="faceless"><page text="No face"/></dialog>
  <dialog name="negative"><page face="-2" text="Minus"/></dialog>
  <dialog name="ERROR" modal="false"><page face="2" text="last error"/></dialog>
</dialogs>)";

class DialogBoxTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteData("dialogs.xml", kDialogs);
  }

  void Load() {
    box = std::make_unique<TDialogBox>();
    box->Load();
    Frame(0.0f);  // the pending Off
  }

  // One frame: a new input snapshot, with the action newly pressed or not.
  void Frame(float step, int32 action = -1) {
    screentest::ReleaseAll();
    if (action >= 0) {
      screentest::PressAction(action);
    }
    box->Update(step);
  }

  // The same frame under another box.
  void CoveredFrame(float step, int32 action = -1) {
    screentest::ReleaseAll();
    if (action >= 0) {
      screentest::PressAction(action);
    }
    box->Update(step, true);
  }

  // Shows the dialog and runs the opening out: the next frame talks.
  void OpenAndTalk(const char* name) {
    box->Show(name);
    Frame(0.0f);   // Opening
    Frame(0.25f);  // t reaches 1
    Frame(0.0f);   // Talking
    ASSERT_EQ(box->CurrentState(), &box->stateTalking);
  }

  int32 ShownGlyphs() const {
    int32 shown = 0;
    for (int32 k = 0; k < box->GlyphCount(); ++k) {
      shown += box->GlyphColorShown(k) != 0 ? 1 : 0;
    }
    return shown;
  }

  std::unique_ptr<TDialogBox> box;
};

TEST_F(DialogBoxTest, TypesFortyLettersASecondInReadingOrder) {
  Load();
  EXPECT_FALSE(box->IsOpen());
  box->Show("story");
  EXPECT_FALSE(box->IsOpen());  // from the next update on
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateOpening);
  EXPECT_TRUE(box->modal);
  EXPECT_EQ(box->face, 1);
  ASSERT_EQ(box->GlyphCount(), 10);  // "Hello there" without the space
  EXPECT_EQ(ShownGlyphs(), 0);
  EXPECT_TRUE(screentest::Played(box->openSound));
  // The page's picture is on.
  EXPECT_EQ(box->displayMesh->subMeshes[0].material.parameters[0].value[3], 1.0f);

  Frame(0.125f);
  EXPECT_EQ(box->CurrentState(), &box->stateOpening);
  Frame(0.125f);
  Frame(0.1f);  // Talking: 4 letters
  EXPECT_EQ(box->CurrentState(), &box->stateTalking);
  EXPECT_TRUE(screentest::Played(box->speechSounds[1]));
  EXPECT_EQ(ShownGlyphs(), 4);
  // The shown ones are the first four: the leftmost quads.
  box->messageQuads.Lock();
  const TQuadBatchEntry& entry = box->messageQuads.GetEntry(0);
  float rightmostShown = -1e9f;
  float leftmostHidden = 1e9f;
  for (int32 q = 0; q < 10; ++q) {
    const float x = entry.vertices[4 * q].x;
    if (entry.vertices[4 * q].color != 0) {
      rightmostShown = std::max(rightmostShown, x);
    } else {
      leftmostHidden = std::min(leftmostHidden, x);
    }
  }
  box->messageQuads.Unlock();
  EXPECT_LT(rightmostShown, leftmostHidden);
  // The face talks: speaker 1's row, a mouth column.
  const TMaterial& face = box->scene.FindMesh("Face")->subMeshes[0].material;
  EXPECT_EQ(face.parameters[0].value[1], 0.25f);

  Frame(0.1f);
  EXPECT_EQ(ShownGlyphs(), 8);
  Frame(0.1f);
  EXPECT_EQ(ShownGlyphs(), 10);
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateIdle);
}

TEST_F(DialogBoxTest, AModalDialogHoldsUntilClicked) {
  Load();
  OpenAndTalk("story");
  Frame(0.05f, TDialogBox::kAcceptAction);  // completes the page
  EXPECT_EQ(ShownGlyphs(), 10);
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateIdle);
  const int32 page = box->pageIndex;
  for (int32 i = 0; i < 30; ++i) {
    Frame(1.0f);
  }
  EXPECT_EQ(box->CurrentState(), &box->stateIdle);
  EXPECT_EQ(box->pageIndex, page);
  Frame(0.016f, TDialogBox::kAcceptAction);
  EXPECT_TRUE(screentest::Played(box->pageSound));
  EXPECT_EQ(box->face, 2);  // the skipped element is no page
  EXPECT_EQ(box->displayMesh->subMeshes[0].material.parameters[0].value[3], 0.0f);
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateTalking);
  EXPECT_EQ(ShownGlyphs(), 0);
}

TEST_F(DialogBoxTest, ANonModalDialogTurnsOnClickAndAfterFiveSeconds) {
  Load();
  OpenAndTalk("hint");
  EXPECT_FALSE(box->modal);
  Frame(0.05f);
  EXPECT_EQ(ShownGlyphs(), 2);
  // A click while typing turns the page at once.
  Frame(0.05f, TDialogBox::kAcceptAction);
  EXPECT_EQ(box->face, 3);
  EXPECT_EQ(ShownGlyphs(), 0);
  Frame(0.1f);  // still talking, from the new page's first letter
  EXPECT_EQ(ShownGlyphs(), 4);
  Frame(0.1f);
  Frame(0.0f);
  ASSERT_EQ(box->CurrentState(), &box->stateIdle);
  Frame(4.9f);
  EXPECT_EQ(box->CurrentState(), &box->stateIdle);
  Frame(0.2f);  // past 5 s: the last page is done, the box closes
  EXPECT_TRUE(screentest::Played(box->closeSound));
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateClosing);
  Frame(0.0f);
  EXPECT_FALSE(box->IsOpen());
}

TEST_F(DialogBoxTest, AcceptWhileOpeningShowsTheWholePage) {
  Load();
  box->Show("story");
  Frame(0.0f);
  Frame(0.016f, TDialogBox::kAcceptAction);
  EXPECT_EQ(ShownGlyphs(), 10);
  Frame(0.016f);
  EXPECT_EQ(box->CurrentState(), &box->stateIdle);
}

TEST_F(DialogBoxTest, AnUnknownNameShowsTheLastError) {
  Load();
  box->Show("no-such-dialog");
  Frame(0.0f);
  EXPECT_STREQ(box->DialogName(), "ERROR");
  EXPECT_FALSE(box->modal);
  EXPECT_EQ(box->face, 2);
  EXPECT_NE(Logged().find("no-such-dialog"), std::string::npos);
}

TEST_F(DialogBoxTest, ADialogWithoutPagesClosesAtOnce) {
  struct TCase {
    const char* name;
    const char* file;
    float step;
  };
  const TCase cases[] = {
      {"empty", kDialogs, 0.016f},
      {"empty", kDialogs, 0.3f},  // a long first frame does not call it back
      {"anything", "<dialogs><dialog name='x'><page face='0' text='x'/></dialog></dialogs>", 0.016f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.step);
    WriteData("dialogs.xml", c.file);
    box.reset();
    TResManager::Instance().Flush();
    Load();
    box->Show(c.name);
    Frame(c.step);
    EXPECT_TRUE(screentest::Played(box->openSound));
    EXPECT_TRUE(screentest::Played(box->closeSound));
    Frame(c.step);
    EXPECT_EQ(box->CurrentState(), &box->stateClosing);
    Frame(c.step);
    EXPECT_FALSE(box->IsOpen());
  }
}

TEST_F(DialogBoxTest, ThePressThatClosesTheBoxIsUsedUp) {
  Load();
  OpenAndTalk("hint");
  TInputSystem& input = TInputSystem::Instance();
  screentest::ReleaseAll();
  screentest::PressAction(TDialogBox::kCancelAction);
  input.keys[VK_ESCAPE] = 1;
  box->Update(0.016f);
  // The screen behind reads the same snapshot next: no new Escape there.
  EXPECT_FALSE(input.ActionPressed(TDialogBox::kCancelAction));
  EXPECT_EQ(input.previousKeys[VK_ESCAPE], input.keys[VK_ESCAPE]);
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateClosing);
  EXPECT_FALSE(screentest::Played(box->closeSound));  // cancel closes quietly
  Frame(0.0f);
  EXPECT_FALSE(box->IsOpen());

  // The click on the last page of a modal dialog.
  OpenAndTalk("ERROR");
  box->Show("negative");
  Frame(0.0f);
  Frame(0.016f, TDialogBox::kAcceptAction);  // whole page, Idle next
  Frame(0.0f);
  ASSERT_EQ(box->CurrentState(), &box->stateIdle);
  screentest::ReleaseAll();
  screentest::PressAction(TDialogBox::kAcceptAction);
  box->Update(0.016f);
  EXPECT_FALSE(input.ActionPressed(TDialogBox::kAcceptAction));
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateClosing);

  // A click that only turns a page is left to the screen.
  OpenAndTalk("story");
  screentest::ReleaseAll();
  screentest::PressAction(TDialogBox::kAcceptAction);
  box->Update(0.016f);
  EXPECT_TRUE(input.ActionPressed(TDialogBox::kAcceptAction));
}

// Under another box (the fax box), a dialog takes neither a click nor
// Escape in any state, and leaves the press to the box on top; a dialog shown
// meanwhile opens only once that box has gone.
TEST_F(DialogBoxTest, UnderAnotherBoxADialogTakesNoInputAndAShownOneWaits) {
  Load();
  struct TStep {
    const char* state;
    std::function<void()> reach;
  };
  for (const char* name : {"story", "hint"}) {
    const TStep steps[] = {
        {"opening",
         [&] {
           box->Show(name);
           Frame(0.0f);
         }},
        {"talking", [&] { OpenAndTalk(name); }},
        {"idle",
         [&] {
           OpenAndTalk(name);
           Frame(1.0f);
           Frame(0.0f);
         }},
    };
    for (const TStep& step : steps) {
      for (const int32 action : {TDialogBox::kAcceptAction, TDialogBox::kCancelAction}) {
        SCOPED_TRACE(std::string(name) + ", " + step.state + ", action " + std::to_string(action));
        step.reach();
        const TDialogBox::TState* state = box->CurrentState();
        const int32 page = box->pageIndex;
        const int32 shown = ShownGlyphs();
        CoveredFrame(0.0f, action);
        EXPECT_TRUE(TInputSystem::Instance().ActionPressed(action)) << "the press is left to the box on top";
        Frame(0.0f);
        EXPECT_EQ(box->CurrentState(), state);
        EXPECT_EQ(box->pageIndex, page);
        EXPECT_EQ(ShownGlyphs(), shown);
      }
    }
  }

  // Shown while covered: closed for as long as the box over it stays.
  Load();
  box->Show("hint");
  for (int32 i = 0; i < 5; ++i) {
    CoveredFrame(0.1f, TDialogBox::kCancelAction);
    EXPECT_FALSE(box->IsOpen());
  }
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateOpening);
  EXPECT_STREQ(box->DialogName(), "hint");
}

TEST_F(DialogBoxTest, FacesOutsideTheSpeakerTablesAreClampedAndLogged) {
  Load();
  struct TCase {
    const char* name;
    int32 face;
  };
  for (const TCase& c : {TCase{"faceless", 3}, TCase{"negative", 0}}) {
    SCOPED_TRACE(c.name);
    g_assertFailed = 0;
    box->Show(c.name);
    Frame(0.0f);
    EXPECT_EQ(box->face, c.face);
    EXPECT_NE(g_assertFailed, 0);
    EXPECT_NE(Logged().find(std::string("Dialog \"") + c.name + "\""), std::string::npos);
    Frame(0.25f);
    Frame(0.0f);  // talking with that speaker's sound
    EXPECT_EQ(box->CurrentState(), &box->stateTalking);
  }
}

TEST_F(DialogBoxTest, ShowReplacesTheOpenDialog) {
  Load();
  OpenAndTalk("story");
  box->Show("hint");
  Frame(0.0f);
  EXPECT_EQ(box->CurrentState(), &box->stateOpening);
  EXPECT_STREQ(box->DialogName(), "hint");
  EXPECT_FALSE(box->modal);
  EXPECT_EQ(box->face, 0);
  EXPECT_EQ(ShownGlyphs(), 0);
}

TEST_F(DialogBoxTest, StaysClosedUntilLoaded) {
  box = std::make_unique<TDialogBox>();
  box->Show("story");
  box->Update(0.016f);
  EXPECT_FALSE(box->IsOpen());
}

TEST_F(DialogBoxTest, APageLongerThanTheBatchShowsWhatFits) {
  std::string text;
  for (int32 i = 0; i < 120; ++i) {
    text += "abcdefghi ";
  }
  WriteData("dialogs.xml", "<dialogs><dialog name='long'><page face='1' text='" + text + "'/></dialog></dialogs>");
  Load();
  box->Show("long");
  Frame(0.0f);
  EXPECT_EQ(box->GlyphCount(), TDialogBox::kMessageQuads);
  Frame(0.016f, TDialogBox::kAcceptAction);
  EXPECT_EQ(ShownGlyphs(), TDialogBox::kMessageQuads);
}

}  // namespace
