/*
 * Runs the fax box through four states: off, opening, waiting for an answer and closing.
 * OpenIncoming prepares the texts and queues the opening state; each Update first switches to the
 * queued state, then lets the current one animate the scene or read the mouse and queue its
 * successor. The states share the box's choice, which is also the highlighted button and the
 * answer the caller reads. Load has to come first, since it supplies the scene, the font and the
 * quad batches.
 */
#include "game/ModemBox.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Resource.h"
#include "game/Cursor.h"
#include "media/Camera.h"
#include "media/Input.h"
#include "media/Printer.h"
#include "media/Renderer.h"

// The order has to match kYes, kNo and kSelectPrinter, and the same index picks the button's quads
// and its rectangle. The numbers are half sizes: YES is 40 wide and 30 high in interface units.
const TModemBox::TButton TModemBox::kButtons[kButtonCount] = {
    {"YES", "YesSpot", 20, 15},
    {"NO", "NoSpot", 20, 15},
    {"SELECT PRINTER", "SelectPrinterSpot", 95, 15},
};

namespace {

TString PrinterLineNaming(const std::string& shown) {
  return TString::Formatted("\n[Ca0a0a0]Printer: %s[Cffffff]", shown.c_str());
}

}  // namespace

// Counting and drawing both take their layout from here, so a line that was found to fit also fits
// when drawn.
TTextBox TModemBox::MessageTextBox() {
  TTextBox box;
  box.scale = 0.4f;
  box.bounded = 1;
  box.minX = -140.0f;
  box.minY = -90.0f;
  box.maxX = 140.0f;
  box.maxY = 90.0f;
  box.alignX = TTextBox::ALIGN_CENTRE_X;
  box.alignY = TTextBox::ALIGN_CENTRE_Y;
  return box;
}

TModemBox::TModemBox() : machine(this) {}

void TModemBox::Load(TPrinter* boxPrinter) {
  printer = boxPrinter;
  scene.Instantiate(TResManager::Get<TResScene>("modemBox.sce").Get(), "ROOT");
  font = TResManager::Get<TResFont>("debug.fnb");
  // A line fitted with an earlier font may be too long or needlessly short with this one.
  m_lineFitted = false;
  messageQuads.Init(1, kMessageQuads);
  for (TQuadBatch& quads : buttonQuads) {
    // Room for 20 glyphs a button; the longest text, SELECT PRINTER, has 14 characters.
    quads.Init(1, 20);
  }
  navSound.SetSound(TResManager::Get<TResSound>("MenuNav.wav"));
  openSound.SetSound(TResManager::Get<TResSound>("DialogOpen.wav"));
  selectSound.SetSound(TResManager::Get<TResSound>("MenuSelect.wav"));
  closed = false;
  machine.SetPendingState(&stateOff);
}

bool TModemBox::IsOpen() const {
  const TState* current = machine.CurrentState();
  return current != nullptr && current != &stateOff;
}

// The texts start with a line break because they are appended directly to kMessage. Taking the
// first printer relies on LIST_READY meaning that the list is not empty.
TString TModemBox::PrinterStatusText() const {
  if (printer == nullptr) {
    return TString();
  }
  switch (printer->GetListState()) {
    case TPrinter::LIST_NO_SERVICE:
      return TString("\n[Cffc040]No printing service (CUPS) found[Cffffff]");
    case TPrinter::LIST_NO_PRINTER:
      return TString("\n[Cffc040]No printer found[Cffffff]");
    case TPrinter::LIST_FAILED:
      return TString("\n[Cffc040]The printers did not answer[Cffffff]");
    case TPrinter::LIST_READY:
      return PrinterLine(printer->HasChoice() ? printer->GetChoiceName() : printer->GetPrinters()[0]);
    default:
      return TString();
  }
}

// The flag is needed beside the name: m_lineName starts empty, so an empty name would match before
// a line was ever built.
TString TModemBox::PrinterLine(const TString& name) const {
  // Asked every frame the box is open: the fitting below runs only when the
  // name changes.
  if (m_lineFitted && std::strcmp(name.CStr(), m_lineName.CStr()) == 0) {
    return m_line;
  }
  m_lineName = name;
  m_line = FitPrinterLine(name);
  m_lineFitted = true;
  return m_line;
}

TString TModemBox::FitPrinterLine(const TString& name) const {
  const std::string full(name.CStr());
  TString line = PrinterLineNaming(full);
  if (MessageFits(line.CStr())) {
    return line;
  }
  // The font writes the last glyph first: a message too long for its quads
  // would lose its beginning, so the name gives way. Cut between whole
  // UTF-8 characters; the longest start that fits with the ellipsis wins.
  std::vector<size_t> cuts;
  // A UTF-8 continuation byte has the top bits 10. In the pair C3 A9, C3 masked gives C0 and is
  // recorded as a start, while A9 gives 80 and is passed over.
  for (size_t i = 0; i < full.size(); ++i) {
    if ((uint8(full[i]) & 0xc0) != 0x80) {
      cuts.push_back(i);
    }
  }
  if (cuts.empty()) {
    return line;
  }
  // cuts[n] is the byte where character n starts, so the text before it holds n whole characters;
  // n must stay below cuts.size().
  const auto shortened = [&](size_t characters) {
    std::string shown = full.substr(0, cuts[characters]);
    while (!shown.empty() && shown.back() == ' ') {
      shown.pop_back();
    }
    return PrinterLineNaming(shown + kEllipsis);
  };
  // A binary search between a length that fits and one that does not; the full name has already
  // failed. With 40 characters of which 25 fit, it tries 20, 30, 25, 27 and 26 and ends with 25.
  size_t fits = 0;  // characters known to fit (none always does)
  size_t tooMany = cuts.size();
  while (tooMany - fits > 1) {
    const size_t middle = (fits + tooMany) / 2;
    if (MessageFits(shortened(middle).CStr())) {
      fits = middle;
    } else {
      tooMany = middle;
    }
  }
  return shortened(fits);
}

// Counts the fixed message too, since both parts share the same kMessageQuads. Without a font
// nothing is drawn, so any text fits.
bool TModemBox::MessageFits(const char* extra) const {
  if (!font) {
    return true;
  }
  TString text(kMessage);
  text += extra;
  return font->CountQuads(text.CStr(), MessageTextBox()) <= kMessageQuads;
}

void TModemBox::SetMessage(const char* extra) {
  messageQuads.Begin();
  if (!font) {
    messageQuads.End();
    return;
  }
  const int32 entry = messageQuads.AddEntry(font->GetMaterial());
  TString text(kMessage);
  text += extra;
  font->DrawText(text.CStr(), MessageTextBox(), entry, messageQuads, 0xffffffffu);
  messageQuads.End();
}

// The printer is polled before its state is read, and the quads are rebuilt only when the text
// differs from the one on show.
void TModemBox::UpdatePrinterStatus() {
  if (printer == nullptr) {
    return;
  }
  printer->Update();
  const TString status = PrinterStatusText();
  if (std::strcmp(status.CStr(), m_statusShown.CStr()) != 0) {
    m_statusShown = status;
    SetMessage(status.CStr());
  }
}

void TModemBox::DrawButton(int32 index) {
  // kNoButton equals kButtonCount, so callers may pass a choice of no button and nothing happens.
  if (index < 0 || index >= kButtonCount) {
    return;
  }
  TQuadBatch& quads = buttonQuads[index];
  quads.Begin();
  if (font) {
    const int32 entry = quads.AddEntry(font->GetMaterial());
    TTextBox box;
    box.scale = 0.5f;
    box.alignX = TTextBox::ALIGN_CENTRE_X;
    box.alignY = TTextBox::ALIGN_CENTRE_Y;
    const uint32 colour = index == choice ? 0xfff78c1eu : 0xffadadadu;
    font->DrawText(kButtons[index].text, box, entry, quads, colour);
  }
  quads.End();
}

// Projects the button's node from -1..1 to interface units and puts the half sizes around it. A
// YES node projected to (0.5, 0) lands at (600, 300) and gives x 580 to 620, y 285 to 315. The
// clamp keeps the centre on the screen.
TModemBox::TRect TModemBox::ButtonRect(int32 index) {
  const TSceneSpatial* node = scene.FindNode(kButtons[index].node);
  const TVec3 world = node != nullptr ? node->GetWorldPosition() : TVec3{0.0f, 0.0f, 0.0f};
  const TVec3 projected = scene.GetCamera().Project(world);
  const float u = std::clamp((projected.x + 1.0f) / 2.0f, 0.0f, 1.0f);
  const float v = std::clamp((projected.y + 1.0f) / 2.0f, 0.0f, 1.0f);
  const int32 x = int32(u * 800.0f);
  const int32 y = int32(v * 600.0f);
  const TButton& button = kButtons[index];
  return TRect{x - button.halfWidth, x + button.halfWidth, y - button.halfHeight, y + button.halfHeight};
}

void TModemBox::OpenIncoming() {
  // This text still describes the printer list from before the refresh below; UpdatePrinterStatus
  // replaces it when the answer changes it.
  m_statusShown = PrinterStatusText();
  SetMessage(m_statusShown.CStr());
  choice = kNoButton;
  for (int32 i = 0; i < kButtonCount; ++i) {
    DrawButton(i);
  }
  // The printers are asked for now, so the box can say whether and where
  // it will print by the time the player answers.
  if (printer != nullptr) {
    printer->RefreshPrinters();
  }
  machine.SetPendingState(&stateOpening);
}

void TModemBox::Update(float step) {
  dt = step;
  // Cleared before the switch, because the closing state's Exit sets it during the switch; the
  // other way round the caller would never see it.
  closed = false;
  machine.SwitchToPending();
  if (TState* current = machine.CurrentState()) {
    current->Update();
  }
  if (!IsOpen()) {
    return;
  }
  // Comes after the state's own update, so cancel and accept in one frame end as NO. A box already
  // closing keeps its answer.
  if (Pressed(kCancelAction) && machine.CurrentState() != &stateClosing) {
    choice = kNo;
    machine.SetPendingState(&stateClosing);
  }
  UpdatePrinterStatus();
  scene.Update(g_identityMatrix);
}

void TModemBox::Render() {
  if (!RenderScene(IsOpen())) {
    return;
  }
  DrawAtSpot(messageQuads, "MessageSpot");
  for (int32 i = 0; i < kButtonCount; ++i) {
    DrawAtSpot(buttonQuads[i], kButtons[i].node);
  }
}

// --- states ---------------------------------------------------------------

void TModemBox::TState_Opening::Enter() {
  t = 0.0f;
  Owner()->openSound.Play(1.0f);
}

// Plays the frames from 10 down to 0 while t goes from 0 to 1, which takes steps adding up to 0.1.
// With a step of 0.025 the frames are 10, 7.5, 5 and 2.5.
void TModemBox::TState_Opening::Update() {
  TModemBox& box = *Owner();
  box.SetFrame((1.0f - t) * 10.0f);
  t += 10.0f * box.dt;
  if (Pressed(kAcceptAction) || t >= 1.0f) {
    box.machine.SetPendingState(&box.stateIncomingIdle);
  }
}

// Update stops short of frame 0, or accept cuts it off early, so the open pose is set here.
void TModemBox::TState_Opening::Exit() { Owner()->SetFrame(0.0f); }

void TModemBox::TState_IncomingIdle::Enter() {
  TModemBox& box = *Owner();
  // The camera's button positions need the open pose.
  box.scene.Update(g_identityMatrix);
  for (int32 i = 0; i < kButtonCount; ++i) {
    rects[i] = box.ButtonRect(i);
  }
}

void TModemBox::TState_IncomingIdle::Update() {
  int32 x = 0, y = 0;
  TCursor::GetUiPosition(x, y);
  Owner()->UpdateIncoming(x, y);
}

void TModemBox::UpdateIncoming(int32 x, int32 y) {
  const int32 old = choice;
  choice = kNoButton;
  for (int32 i = 0; i < kButtonCount; ++i) {
    if (stateIncomingIdle.rects[i].Contains(x, y)) {
      choice = i;
      break;
    }
  }
  // The old button loses its highlight and the new one gains it; DrawButton reads choice, which is
  // therefore set first.
  if (choice != old) {
    DrawButton(old);
    DrawButton(choice);
    if (choice != kNoButton) {
      navSound.Play(1.0f);
    }
  }
  if (!Pressed(kAcceptAction) || choice == kNoButton) {
    return;
  }
  selectSound.Play(1.0f);
  // The box stays open, and UpdatePrinterStatus, later in the same Update, shows the new printer's
  // name.
  if (choice == kSelectPrinter) {
    if (printer != nullptr) {
      printer->ShowSetupDialog();
    }
    return;
  }
  machine.SetPendingState(&stateClosing);
}

void TModemBox::TState_Closing::Enter() { t = 0.0f; }

void TModemBox::TState_Closing::Update() {
  TModemBox& box = *Owner();
  box.SetFrame(t * 10.0f);
  t += 10.0f * box.dt;
  if (t >= 1.0f) {
    box.machine.SetPendingState(&box.stateOff);
  }
}

void TModemBox::TState_Closing::Exit() {
  TModemBox& box = *Owner();
  box.SetFrame(0.0f);
  box.closed = true;
}
