#include "game/Application.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>

#include "core/Log.h"
#include "core/OSVersion.h"
#include "core/StackTrace.h"

namespace {

// The folder of the running program with its trailing separator.
TString ProgramDirectory() {
  char path[PATH_MAX + 1];
  const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
  if (length <= 0) {
    return TString("./");
  }
  path[length] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    return TString("./");
  }
  slash[1] = '\0';
  return TString(path);
}

bool FileExists(const char* path) { return access(path, F_OK) == 0; }

}  // namespace

TString JoinCommandLine(int argc, const char* const* argv) {
  TString commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      commandLine += " ";
    }
    commandLine += argv[i];
  }
  return commandLine;
}

bool HasDebugFlag(const char* commandLine) {
  return commandLine != nullptr && std::strstr(commandLine, "debug") != nullptr;
}

bool IsCrashHandlerWanted(const char* commandLine, const char* programDirectory) {
  if (HasDebugFlag(commandLine)) {
    return false;
  }
  const TString symbolFile = TString(programDirectory) + kDebugSymbolFile;
  return FileExists(symbolFile.CStr());
}

TString LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  char buffer[128];
  if (std::strftime(buffer, sizeof(buffer), "%c", &local) == 0) {
    buffer[0] = '\0';
  }
  return TString(buffer);
}

TString FormatProductLine(const char* timeText) {
  // The version right-aligned in four columns, then 50 blanks.
  return TString::Formatted("Zephran %4s                                                  %s", kVersionText,
                            timeText);
}

TString FormatExitingLine(const char* timeText) {
  // 55 blanks put the time in the product line's column.
  return TString::Formatted("Exiting                                                       %s", timeText);
}

void WriteLogHeader(const char* commandLine, const char* timeText) {
  LogPrintf("_______________________________________________________________________________");
  LogPrintf("%s", FormatProductLine(timeText).CStr());
  LogPrintf("OS: %s", GetOSVersionString().CStr());
  if (commandLine != nullptr && commandLine[0] != '\0') {
    LogPrintf("Command line parameters: %s", commandLine);
  }
}

void WriteUnhandledException(const se_translator::exception& fault) {
  LogPrintf("Unhandled Exception:");
  const ucontext_t* context = fault.Context();
  if (context != nullptr) {
    WithLogFile([context](FILE* file) {
      if (file != nullptr) {
        WriteStackTrace(file, *context);
      }
    });
  }
  FlushLog();
}

void RunApplication() {
  // The settings are read first, before any device opens; TSettings joins
  // here.

  {
    TLogScope section("Opening Renderer");
    // The window and the device, of the settings' width, height and
    // fullscreen.
  }
  {
    TLogScope section("Opening Audio");
    // The sound manager; it runs silent when no device opens.
  }
  {
    TLogScope section("Opening Input");
    // The input system with the settings' gamePadEnabled and turnSensitivity;
    // it needs the window.
  }

  // The main loop is created here, runs until the player quits and is
  // deleted, so everything it owns is gone before the resources are flushed.

  {
    TLogScope section("Flushing Resources");
  }
  {
    TLogScope section("Closing Input");
  }
  {
    TLogScope section("Closing Audio");
  }
  {
    TLogScope section("Closing Renderer");
  }
  LogPrintf("%s", FormatExitingLine(LocalTimeText().CStr()).CStr());
}

int RunProgram(const TString& commandLine, void (*run)()) {
  WriteLogHeader(commandLine.CStr(), LocalTimeText().CStr());

  // HasDebugFlag also becomes the debug flag of the debug-key table here,
  // once the input system stands.

  // With "debug" on the command line, or without the symbol file, nothing
  // catches a fault: a debugger or the system's crash handling sees it as it
  // is.
  if (IsCrashHandlerWanted(commandLine.CStr(), ProgramDirectory().CStr())) {
    InstallCrashHandler(WriteUnhandledException);
  }
  run();
  return 0;
}
