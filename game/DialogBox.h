#pragma once
// TDialogBox: the story and hint dialogs. A 3D box (scene "dialogBox.sce")
// opens over the current screen with the face of one of four speakers, the
// speaker's name, an optional picture and a page of text typed out letter by
// letter while the face talks. A dialog is a named list of pages in
// "dialogs.xml"; screens open one by name:
//
//   box.Load();                         // once (the main loop)
//   box.Show("capture-screen-help");    // any screen
//   box.Update(step);                   // every frame, before the screen
//   box.Render();                       //   reads its own input
//
// A modal dialog holds its screen: accept completes the page being typed
// and turns to the next one only when the page is complete. A non-modal one
// turns on every accept and by itself 5 seconds after a page is complete.
// Cancel closes either. A key press that closes the box is used up, so the
// screen behind it does not see the same press.
//
// The box switches states only at the start of an update: after Show it is
// open from the next update on.
//
// A screen that opens another box over this one (the fax box) says so in
// each update: a dialog under another box takes no input, and one shown
// meanwhile opens only once the box over it has gone.
#include "core/RefCount.h"
#include "core/StateMachine.h"
#include "core/Types.h"
#include "core/Xml.h"
#include "game/ScreenBox.h"
#include "media/DynamicMesh.h"
#include "media/Font.h"
#include "media/QuadBatch.h"
#include "media/SceneInstance.h"
#include "media/Sound.h"
#include "media/Texture.h"

class TDialogBox : public TScreenBox {
 public:
  using TState = TStateMachine<TDialogBox>::TState;

  static constexpr int32 kSpeakerCount = 4;
  static constexpr int32 kMaxGlyphs = 1024;
  static constexpr int32 kMessageQuads = 1000;
  static constexpr int32 kTitleQuads = 60;
  static constexpr int32 kAcceptAction = 8;
  static constexpr int32 kCancelAction = 10;
  // The page text's box in the "MessageSpot" node's space, and its scale.
  static constexpr float kMessageWidth = 320.0f;
  static constexpr float kMessageHeight = 500.0f;
  static constexpr float kMessageScale = 0.4f;
  static constexpr float kTitleScale = 0.5f;

  // Speaker names and speech-sound indexes, one row per face.
  static const char* const kSpeakers[kSpeakerCount];
  static const int32 kSpeechSounds[kSpeakerCount];

  class TState_Off : public TState {};
  class TState_Opening : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Exit() override;
    float t = 0.0f;
  };
  class TState_Talking : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Exit() override;
    float mouthMin = 0.05f;
    float mouthMax = 0.3f;
    float rate = 40.0f;  // glyphs a second
    float revealed = 0.0f;
  };
  class TState_Idle : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Exit() override;
    float rate = 2.0f;
    float t = 0.0f;
  };
  class TState_Closing : public TState {
   public:
    void Enter() override;
    void Update() override;
    void Exit() override;
  };

  TDialogBox();
  ~TDialogBox() = default;
  TDialogBox(const TDialogBox&) = delete;
  TDialogBox& operator=(const TDialogBox&) = delete;

  void Load();
  // Opens the dialog of that name, replacing any dialog open; an unknown
  // name shows the last dialog named "ERROR".
  void Show(const char* name);
  // One frame; `covered` while another box lies over this one.
  void Update(float step, bool covered = false);
  void Render();

  // The box is open: its current state is not Off.
  bool IsOpen() const;
  // The face given to the page's "face" key, kept inside the speaker table;
  // a face outside it is logged with the dialog's name.
  static int32 ReadFace(const TXmlNode& page, const char* dialogName);

  // The page turner: false after the last page (the box closes).
  bool NextPage();
  // Shows the glyphs from..to-1 in reading order.
  void Reveal(int32 from, int32 to);
  void UpdateFace();
  // Glyph quads of the current page.
  int32 GlyphCount() const { return glyphCount; }
  // The colour a glyph of the current page shows now (0 while hidden).
  uint32 GlyphColorShown(int32 k) const;
  const TState* CurrentState() const { return machine.CurrentState(); }
  // The current dialog's name ("" when it has none).
  const char* DialogName() const;

  TQuadBatch titleQuads;
  TQuadBatch messageQuads;
  TRefPtr<TResXml> dialogs;
  TRefPtr<TResFont> titleFont;
  TRefPtr<TResFont> messageFont;
  TRefPtr<TResTexture> pageImage;
  TStateMachine<TDialogBox> machine;
  uint32 glyphColors[kMaxGlyphs] = {};
  int32 glyphCount = 0;
  TSoundChannel openSound;
  TSoundChannel pageSound;
  TSoundChannel speechSounds[2];
  TSoundChannel closeSound;
  int32 face = 0;
  bool modal = true;
  bool loaded = false;
  float dt = 0.0f;
  float blinkTime = 0.0f;
  bool eyesOpen = true;
  float mouthTime = 0.0f;
  bool mouthOpen = false;
  int32 pageIndex = -1;
  TXmlNode dialog;
  TDynamicMesh* displayMesh = nullptr;
  TState_Off stateOff;
  TState_Opening stateOpening;
  TState_Talking stateTalking;
  TState_Idle stateIdle;
  TState_Closing stateClosing;

 private:
  // The action was pressed in this snapshot and no box lies over this one.
  bool TakesPress(int32 action) const { return !m_covered && Pressed(action); }
  // Asks to close; the press that did it is used up.
  void CloseOnPress(int32 action);
  void DrawTitle();
  void DrawMessage(const char* text);

  bool m_covered = false;  // another box lay over this one in this update
};
