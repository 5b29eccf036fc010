// crash_probe: the game's program entry with a run that faults on purpose.
// The first argument picks the fault: "null" writes through a null pointer,
// "stack" recurses until the stack is full. Any further arguments only join
// the command line (so "debug" can be put on it).
#include <cstring>

#include "core/Log.h"
#include "game/Application.h"

namespace {

const char* g_fault = "";
volatile int* g_nowhere = nullptr;
volatile bool g_stop = false;

}  // namespace

__attribute__((noinline)) void WriteThroughNullPointer() { *g_nowhere = 7; }

__attribute__((noinline)) int RecurseWithoutEnd(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (g_stop) {
    return frame[0];
  }
  return RecurseWithoutEnd(depth + 1) + frame[0];
}

void FaultOnPurpose() {
  TLogScope section("Opening Renderer");
  if (std::strcmp(g_fault, "stack") == 0) {
    RecurseWithoutEnd(0);
  } else {
    WriteThroughNullPointer();
  }
  LogLine("Still running after the fault");
}

int main(int argc, char** argv) {
  if (argc > 1) {
    g_fault = argv[1];
  }
  return RunProgram(JoinCommandLine(argc, argv), FaultOnPurpose);
}
