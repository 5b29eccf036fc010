#pragma once
// Inside the platform layer only: the SDL window the GL backend draws into.
struct SDL_Window;

namespace platform {
SDL_Window* GetSdlWindow();
}
