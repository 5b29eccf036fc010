#pragma once
// TModemBox: the incoming-fax box. A 3D box (scene "modemBox.sce") opens
// over the command center, or the boss screen, with the message
// "Incoming facsimile from Zephrane - Send to printer?" and three buttons
// picked with the mouse: YES, NO and SELECT PRINTER. YES and NO (or cancel,
// which answers NO) close it; the caller then reads `closed` (set for the one
// update in which the box closed) and `choice` and prints on YES.
//
// SELECT PRINTER is the game's own printer chooser: each press moves the
// choice on to the next printer of the print server and the box stays open.
// The printers are asked for when the box opens, on the printer's worker
// thread, so the frame loop never waits; under the message the box says which
// printer will print, or that there is no print server or no printer, and the
// game goes on either way.
//
//   box.Load(&printer);   // once (the main loop)
//   box.OpenIncoming();
//   box.Update(step);     // every frame; reads its own input
//   box.Render();
#include "core/RefCount.h"
#include "core/StateMachine.h"
#include "core/String.h"
#include "core/Types.h"
#include "game/ScreenBox.h"
#include "media/Font.h"
#include "media/QuadBatch.h"
#include "media/SceneInstance.h"
#include "media/Sound.h"

class TPrinter;

class TModemBox : public TScreenBox {
 public:
  using TState = TStateMachine<TModemBox>::TState;

  static constexpr int32 kButtonCount = 3;
  static constexpr int32 kNoButton = 3;
  static constexpr int32 kYes = 0;
  static constexpr int32 kNo = 1;
  static constexpr int32 kSelectPrinter = 2;
  static constexpr int32 kAcceptAction = 8;
  static constexpr int32 kCancelAction = 10;
  static constexpr const char* kMessage = "Incoming facsimile from\n[Cff0000]Zephrane[Cffffff]\nSend to printer?";
  // Glyphs the message and the printing line under it can show.
  static constexpr int32 kMessageQuads = 100;
  // Ends a printer name cut short to fit the message.
  static constexpr const char* kEllipsis = "...";

  struct TButton {
    const char* text;
    const char* node;
    int32 halfWidth;
    int32 halfHeight;
  };
  static const TButton kButtons[kButtonCount];

  // {minX, maxX, minY, maxY} in the 800 x 600 interface space, y up.
  struct TRect {
    int32 minX = 0;
    int32 maxX = 0;
    int32 minY = 0;
    int32 maxY = 0;
    bool Contains(int32 x, int32 y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
  };

  class TState_Off : public TState {};
  class TState_Opening : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Exit() override;
    float t = 0.0f;
  };
  class TState_IncomingIdle : public TState {
   public:
    void Enter() override;
    void Update() override;
    TRect rects[kButtonCount];
  };
  class TState_Closing : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Exit() override;
    float t = 0.0f;
  };

  TModemBox();
  ~TModemBox() = default;
  TModemBox(const TModemBox&) = delete;
  TModemBox& operator=(const TModemBox&) = delete;

  void Load(TPrinter* printer);
  void OpenIncoming();
  void Update(float step);
  void Render();

  bool IsOpen() const;
  // Open, or opening at the next update (OpenIncoming has been called).
  bool IsOpenOrOpening() const { return IsOpen() || machine.PendingState() == &stateOpening; }
  // The message with the extra text after it.
  void SetMessage(const char* extra);
  void DrawButton(int32 index);
  TRect ButtonRect(int32 index);
  // The waiting box's frame with the cursor at (x, y) in interface units:
  // the button under it lights up, and accept presses it.
  void UpdateIncoming(int32 x, int32 y);
  // What the box says about printing under the message ("" while the
  // printers are still being asked for). A printer name too long for the
  // message's glyphs is cut short with kEllipsis, so the whole message shows.
  TString PrinterStatusText() const;
  // Where the message is laid out, in the "MessageSpot" node's space.
  static TTextBox MessageTextBox();
  // The message with the extra text after it fits in the message's glyphs.
  bool MessageFits(const char* extra) const;
  // The line under the message that names the printer, the name cut short
  // to fit; kept for the last name asked.
  TString PrinterLine(const TString& name) const;
  // PrinterLine's work.
  TString FitPrinterLine(const TString& name) const;

  TStateMachine<TModemBox> machine;
  TPrinter* printer = nullptr;
  TRefPtr<TResFont> font;
  TQuadBatch messageQuads;
  TQuadBatch buttonQuads[kButtonCount];
  TSoundChannel navSound;
  TSoundChannel openSound;
  TSoundChannel selectSound;
  int32 choice = kNoButton;
  float dt = 0.0f;
  bool closed = false;
  TState_Off stateOff;
  TState_Opening stateOpening;
  TState_IncomingIdle stateIncomingIdle;
  TState_Closing stateClosing;

 private:
  // Refreshes the printing line of the message when what it says changed.
  void UpdatePrinterStatus();

  TString m_statusShown;
  // PrinterLine's last name and line (valid once fitted, with the font of
  // then).
  mutable TString m_lineName;
  mutable TString m_line;
  mutable bool m_lineFitted = false;
};
