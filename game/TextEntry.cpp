/*
 * Turns key presses into a short line of text and keeps two quad batches ready for drawing. Init
 * sets up the batches that Begin fills; Begin lays the prompt out once and leaves the shared
 * layout set for the typed text. Update then edits the text and calls Redraw only when the text or
 * the caret has changed.
 */
#include "game/TextEntry.h"

#include "core/Resource.h"
#include "media/Input.h"

TTextInputBox::TTextInputBox() {
  layout.scale = 1.0f;
  layout.bounded = 0;
  layout.alignX = TTextBox::ALIGN_CENTRE_X;
  layout.alignY = TTextBox::ALIGN_CENTRE_Y;
}

void TTextInputBox::Init(float x, float y) {
  maxLength = kMaxLength;
  position[0] = x;
  position[1] = y;
  textQuads.Init(1, kMaxLength);
  promptQuads.Init(1, kPromptRoom);
  font = TResManager::Get<TResFont>("debug.fnb");
  charSound.SetSound(TResManager::Get<TResSound>("InputChar.wav"));
  backSound.SetSound(TResManager::Get<TResSound>("InputBack.wav"));
  errorSound.SetSound(TResManager::Get<TResSound>("InputError.wav"));
  active = false;
}

void TTextInputBox::Begin(const char* prompt, const char* initial) {
  const float x = position[0];
  const float y = position[1];
  layout.bounded = 0;
  layout.minX = layout.maxX = x;
  layout.minY = layout.maxY = y;
  layout.alignX = TTextBox::ALIGN_LEFT;
  layout.alignY = TTextBox::ALIGN_TOP;
  layout.scale = 0.5f;
  promptQuads.Begin();
  if (font) {
    const int32 entry = promptQuads.AddEntry(font->GetMaterial());
    font->DrawText(prompt != nullptr ? prompt : "", layout, entry, promptQuads, 0xff808080u);
  }
  promptQuads.End();

  // The typed text stands one line below the prompt, at full size.
  const float lineBelow = y - (font ? float(font->GetFile().cellHeight) : 0.0f);
  layout.minX = layout.maxX = x;
  layout.minY = layout.maxY = lineBelow;
  layout.alignX = TTextBox::ALIGN_LEFT;
  layout.alignY = TTextBox::ALIGN_CENTRE_Y;
  layout.scale = 1.0f;

  text = initial != nullptr ? initial : "";
  caretTime = 0.0f;
  Redraw();
  active = true;
}

void TTextInputBox::Update(float step) {
  if (!active) {
    return;
  }
  const float old = caretTime;
  caretTime += step;
  // The caret shows in the first half of each second, so it flips only on crossing 0.5 or 1.0:
  // 0.48 plus a step of 0.04 gives 0.52 and hides it, 0.98 plus 0.04 wraps to 0.02 and shows it.
  bool caretChanged = old < 0.5f && caretTime >= 0.5f;
  if (caretTime >= 1.0f) {
    caretTime -= 1.0f;
    caretChanged = true;
  }

  const TInputSystem& input = TInputSystem::Instance();
  // Accept is handled before the character keys, so a letter pressed in the same frame is not
  // typed.
  if (input.ActionPressed(kAcceptAction)) {
    active = false;
    if (caretChanged) {
      Redraw();
    }
    return;
  }

  // Compares with the previous frame, so a held key types once.
  auto wentDown = [&input](int32 key) { return input.keys[key] != 0 && input.previousKeys[key] == 0; };
  bool appended = false;
  // Digits first, then letters: keys pressed in one frame are typed in
  // that order.
  static const char kKeys[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (const char* key = kKeys; *key != '\0'; ++key) {
    // The virtual-key codes of digits and capital letters equal their ASCII codes, so the
    // character indexes the key table directly.
    if (!wentDown(int32(uint8(*key)))) {
      continue;
    }
    if (text.Length() < maxLength) {
      const char typed[2] = {*key, '\0'};
      text += typed;
      appended = true;
    } else {
      errorSound.Play(1.0f);
    }
  }
  if (appended) {
    charSound.Play(1.0f);
  }

  bool removed = false;
  if (wentDown(VK_BACK)) {
    if (text.Length() > 0) {
      // Mid with a count of 0 takes the rest, so one letter left empties
      // the text by hand.
      text = text.Length() > 1 ? text.Mid(0, text.Length() - 1) : TString();
      removed = true;
    }
    backSound.Play(1.0f);
  }
  // Restarting the blink keeps the caret visible right after an edit.
  if (appended || removed) {
    caretTime = 0.0f;
  }
  if (appended || removed || caretChanged) {
    Redraw();
  }
}

void TTextInputBox::Redraw() {
  // A full text drops the caret: nine characters with it, or ten without, both come to the
  // kMaxLength given to textQuads.
  const bool caretShown = caretTime < 0.5f && text.Length() < maxLength;
  TString shown = text;
  if (caretShown) {
    shown += "_";
  }
  textQuads.Begin();
  if (font) {
    const int32 entry = textQuads.AddEntry(font->GetMaterial());
    font->DrawText(shown.CStr(), layout, entry, textQuads, 0xffffffffu);
  }
  textQuads.End();
}
