// Zephrane: the program's entry point.
#include "core/Log.h"

int main(int argc, char** argv) {
  TString commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      commandLine += " ";
    }
    commandLine += argv[i];
  }
  LogLine("Zephrane starting");
  if (!commandLine.IsEmpty()) {
    LogPrintf("Command line parameters: %s", commandLine.CStr());
  }
  LogLine("Exiting");
  return 0;
}
