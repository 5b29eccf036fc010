// The floor under a frame of the game: a window like the game's (OpenGL 3.3
// core, double-buffered, no depth or stencil buffer, synchronised swaps)
// that does nothing but clear and swap. bench/measure_game.sh runs it in the
// same display as the game, so the game's cost per frame can be read against
// what the renderer and the display take for a frame with nothing in it.
//
// Usage: swap_floor [width] [height] [seconds]   (default 1024 768 10)
// Prints one JSON line: the frames measured (the first second left out),
// their median and 95th percentile wall time in ms, and the CPU time per
// frame in ms of every thread of the program (the rasterizer's included).
#include <SDL.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int Argument(int argc, char** argv, int index, int fallback) {
  const int value = index < argc ? std::atoi(argv[index]) : fallback;
  return value > 0 ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int width = Argument(argc, argv, 1, 1024);
  const int height = Argument(argc, argv, 2, 768);
  const int seconds = Argument(argc, argv, 3, 10);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "swap_floor: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* window = SDL_CreateWindow("Zephrane floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                        height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "swap_floor: no OpenGL 3.3 window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_GL_SetSwapInterval(1);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point measureFrom = start + std::chrono::seconds(1);
  const Clock::time_point end = start + std::chrono::seconds(seconds + 1);
  std::vector<double> frames;
  double cpuFrom = 0.0;
  Clock::time_point last = start;
  bool measuring = false;
  for (int n = 0;; ++n) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glClearColor(0.0f, 0.0f, float(n & 1), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    const Clock::time_point now = Clock::now();
    if (measuring) {
      frames.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    } else if (now >= measureFrom) {
      measuring = true;
      cpuFrom = CpuSeconds();
    }
    last = now;
    if (now >= end) {
      break;
    }
  }
  const double cpu = CpuSeconds() - cpuFrom;
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (frames.empty()) {
    std::fprintf(stderr, "swap_floor: no frame measured\n");
    return 1;
  }
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double median = n % 2 != 0 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
  const double p95 = sorted[size_t(0.95 * double(n - 1))];
  std::printf("{\"frames\":%zu,\"median_ms\":%.2f,\"p95_ms\":%.2f,\"cpu_ms_per_frame\":%.2f}\n", n, median, p95,
              cpu * 1000.0 / double(n));
  return 0;
}
