#pragma once
// Events pushed into SDL the way a player's keyboard, mouse and window
// manager deliver them. The input layer keeps its state from events, so these
// work with or without a display.
#include <SDL2/SDL.h>

#include <cstdint>

namespace sdlevents {

// A key with the symbol given; without a display SDL has no key map to look
// the symbol up in.
inline void PushKey(SDL_Scancode scancode, SDL_Keycode symbol, bool down, SDL_Keymod modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = symbol;
  event.key.keysym.mod = uint16_t(modifiers);
  SDL_PushEvent(&event);
}

// A key with the symbol of SDL's current key map.
inline void PushKey(SDL_Scancode scancode, bool down) { PushKey(scancode, SDL_GetKeyFromScancode(scancode), down); }

// A move to (x, y) by (dx, dy).
inline void PushMotion(int x, int y, int dx, int dy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  event.motion.xrel = dx;
  event.motion.yrel = dy;
  SDL_PushEvent(&event);
}

inline void PushButton(uint8_t button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = button;
  SDL_PushEvent(&event);
}

// A window event such as SDL_WINDOWEVENT_FOCUS_LOST or SDL_WINDOWEVENT_CLOSE.
inline void PushWindowEvent(uint8_t kind) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = kind;
  SDL_PushEvent(&event);
}

inline void PushFocus(bool active) {
  PushWindowEvent(active ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

}  // namespace sdlevents
