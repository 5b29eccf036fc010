#pragma once
// TTextInputBox: the one-line text entry of the continue-code screen and the
// boss puzzle. It takes digits and letters (typed as upper case), at most 10,
// with backspace, and closes on accept; the typed text stands one line below
// the prompt at full size with a blinking caret.
//
// Users read `active` and `text` and, while the entry is open, draw
// `promptQuads` and then `textQuads` with the screen camera and the identity
// matrix. Clearing `active` closes it.
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "media/Font.h"
#include "media/QuadBatch.h"
#include "media/Sound.h"
#include "media/TextLayout.h"

class TTextInputBox {
 public:
  static constexpr int32 kMaxLength = 10;
  static constexpr int32 kPromptRoom = 60;
  static constexpr int32 kAcceptAction = 8;

  TTextInputBox();

  // Loads the font and sounds and sets the batches up; the entry is closed.
  void Init(float x, float y);
  // Opens the entry with the prompt and a starting text.
  void Begin(const char* prompt, const char* initial);
  // One frame of typing; nothing while closed.
  void Update(float step);

  TSoundChannel charSound;
  TSoundChannel backSound;
  TSoundChannel errorSound;
  TRefPtr<TResFont> font;
  TQuadBatch textQuads;
  TQuadBatch promptQuads;
  TTextBox layout;
  int32 maxLength = kMaxLength;
  float position[2] = {0.0f, 0.0f};
  bool active = false;
  TString text;
  float caretTime = 0.0f;

 private:
  // Lays the text out again, with the caret while it shows.
  void Redraw();
};
