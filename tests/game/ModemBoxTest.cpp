// The fax box with the game's data on the null renderer: opening, the three
// buttons under the mouse, SELECT PRINTER keeping the box open, the answers,
// and what it says without a print server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ScreenFixture.h"
#include "game/ModemBox.h"
#include "media/Printer.h"

namespace {

using screentest::PressAction;
using screentest::ReleaseAll;

class ModemBoxTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    screentest::ScreenTest::SetUp();
    // No print server answers here.
    setenv("CUPS_SERVER", "/nonexistent/zephrane-cups.sock", 1);
    box = std::make_unique<TModemBox>();
    box->Load(&printer);
  }
  void TearDown() override {
    box.reset();
    screentest::ScreenTest::TearDown();
  }

  void Step() { box->Update(0.016f); }

  // Opens the box and waits until it shows its buttons.
  void OpenToIdle() {
    box->OpenIncoming();
    Step();
    PressAction(TModemBox::kAcceptAction);
    Step();
    ReleaseAll();
    Step();
    ASSERT_EQ(box->machine.CurrentState(), &box->stateIncomingIdle);
  }

  static void Centre(const TModemBox::TRect& r, int32& x, int32& y) {
    x = (r.minX + r.maxX) / 2;
    y = (r.minY + r.maxY) / 2;
  }

  TPrinter printer{"Zephrane", ""};
  std::unique_ptr<TModemBox> box;
};

TEST_F(ModemBoxTest, CancelWhileOpeningOrWaitingAnswersNo) {
  for (int32 waitFirst = 0; waitFirst < 2; ++waitFirst) {
    box->OpenIncoming();
    Step();
    ASSERT_TRUE(box->IsOpen());
    if (waitFirst != 0) {
      for (int32 i = 0; i < 10; ++i) Step();
      ASSERT_EQ(box->machine.CurrentState(), &box->stateIncomingIdle);
    }
    PressAction(TModemBox::kCancelAction);
    Step();
    ReleaseAll();
    int32 closedFrames = 0;
    for (int32 i = 0; i < 20; ++i) {
      Step();
      closedFrames += box->closed ? 1 : 0;
    }
    EXPECT_EQ(closedFrames, 1) << "closed is set for one update";
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(box->choice, TModemBox::kNo);
  }
}

TEST_F(ModemBoxTest, ButtonsLieApartOnScreenAndPickUnderTheMouse) {
  OpenToIdle();
  const TModemBox::TRect* rects = box->stateIncomingIdle.rects;
  for (int32 i = 0; i < TModemBox::kButtonCount; ++i) {
    EXPECT_EQ(rects[i].maxX - rects[i].minX, 2 * TModemBox::kButtons[i].halfWidth);
    EXPECT_GT(rects[i].minX, 0);
    EXPECT_LT(rects[i].maxX, 800);
    EXPECT_GT(rects[i].minY, 0);
    EXPECT_LT(rects[i].maxY, 300) << "under the message";
    for (int32 j = 0; j < i; ++j) {
      EXPECT_TRUE(rects[i].minX > rects[j].maxX || rects[i].maxX < rects[j].minX) << i << " overlaps " << j;
    }
  }
  int32 x, y;
  Centre(rects[TModemBox::kYes], x, y);
  box->UpdateIncoming(x, y);
  EXPECT_EQ(box->choice, TModemBox::kYes);
  EXPECT_TRUE(screentest::Played(box->navSound));
  // Accept over no button does nothing.
  PressAction(TModemBox::kAcceptAction);
  box->UpdateIncoming(rects[TModemBox::kYes].maxX + 30, 590);
  EXPECT_EQ(box->choice, TModemBox::kNoButton);
  ReleaseAll();
  Step();
  EXPECT_TRUE(box->IsOpen());

  // SELECT PRINTER asks the server and keeps the box open; without a server
  // the box says so.
  Centre(rects[TModemBox::kSelectPrinter], x, y);
  PressAction(TModemBox::kAcceptAction);
  box->UpdateIncoming(x, y);
  ReleaseAll();
  EXPECT_TRUE(screentest::Played(box->selectSound));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (printer.GetListState() == TPrinter::LIST_ASKING && std::chrono::steady_clock::now() < deadline) {
    box->UpdateIncoming(x, y);
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(printer.GetListState(), TPrinter::LIST_NO_SERVICE);
  EXPECT_NE(std::string(box->PrinterStatusText().CStr()).find("CUPS"), std::string::npos);
  EXPECT_EQ(box->machine.CurrentState(), &box->stateIncomingIdle);

  // YES closes the box with that answer in the same update.
  Centre(rects[TModemBox::kYes], x, y);
  box->UpdateIncoming(x, y);
  PressAction(TModemBox::kAcceptAction);
  box->UpdateIncoming(x, y);
  ReleaseAll();
  bool closed = false;
  for (int32 i = 0; i < 20 && !closed; ++i) {
    Step();
    closed = box->closed;
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(box->choice, TModemBox::kYes);
}

// However long the printer's name, the whole message shows: the name is cut
// short with "..." when the message would not fit in its glyphs, and only
// then.
TEST_F(ModemBoxTest, LongPrinterNamesAreCutSoTheWholeMessageShows) {
  TQuadBatch roomy;
  roomy.Init(1, 400);
  const std::string prefix = "\n[Ca0a0a0]Printer: ";
  const std::string suffix = "[Cffffff]";
  const std::string names[] = {
      "Laser",
      std::string(40, 'W'),
      std::string(48, 'W'),
      std::string(49, 'W'),
      std::string(63, 'W'),   // the longest name a choice keeps
      std::string(100, 'i'),  // narrow glyphs: more of them on a line
      std::string(127, 'W'),  // the longest queue name of the print server
      "Drucker im zweiten Stock, B\xC3\xBCro links neben der T\xC3\xBCr, Raum 2.14 bei den Fenstern",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string full = prefix + name + suffix;
    const std::string line = box->PrinterLine(TString(name.c_str())).CStr();
    EXPECT_TRUE(box->MessageFits(line.c_str()));
    if (box->MessageFits(full.c_str())) {
      EXPECT_EQ(line, full);
    } else {
      // The start of the name, then the ellipsis.
      ASSERT_GT(line.size(), prefix.size() + 3 + suffix.size());
      EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0);
      EXPECT_EQ(line.compare(line.size() - 3 - suffix.size(), 3 + suffix.size(), std::string("...") + suffix), 0);
      const std::string shown = line.substr(prefix.size(), line.size() - prefix.size() - 3 - suffix.size());
      EXPECT_EQ(name.compare(0, shown.size(), shown), 0);
      EXPECT_GE(shown.size(), 20u) << "the name gives way only as far as needed";
    }
    // Drawn, the box holds every glyph of the message: as many as a batch
    // without a limit takes.
    box->SetMessage(line.c_str());
    const std::string message = std::string(TModemBox::kMessage) + line;
    roomy.Begin();
    const int32 entry = roomy.AddEntry(box->font->GetMaterial());
    box->font->DrawText(message.c_str(), TModemBox::MessageTextBox(), entry, roomy, 0xffffffffu);
    roomy.End();
    ASSERT_EQ(box->messageQuads.GetUsedEntries(), 1);
    EXPECT_EQ(box->messageQuads.GetEntry(0).vertexCount, roomy.GetEntry(0).vertexCount);
    EXPECT_LE(roomy.GetEntry(0).vertexCount / 4, TModemBox::kMessageQuads);
  }
  // The names that overran the message before are cut now.
  EXPECT_FALSE(box->MessageFits((prefix + std::string(63, 'W') + suffix).c_str()));
}

}  // namespace
