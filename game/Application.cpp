#include "game/Application.h"

#include <cstring>
#include <ctime>

#include "core/Log.h"
#include "core/OSVersion.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "core/Settings.h"
#include "core/StackTrace.h"
#include "game/MainLoop.h"
#include "media/Input.h"
#include "media/Renderer.h"
#include "media/Sound.h"
#include "platform/Window.h"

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
  return FileExists(symbolFile);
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
  // Inside the signal handler: write(2) only, never the log's lock or stdio,
  // which the faulting code may hold.
  LogLineFromSignal("Unhandled Exception:");
  const ucontext_t* context = fault.Context();
  if (context != nullptr) {
    WriteStackTrace(GetLogFileDescriptor(), *context);
  }
}

void RunApplication() {
  // The settings are read first, before any device opens.
  TSettings::Instance().Load();
  // A window larger than the display cannot be seen whole, and its frame
  // buffers alone may take gigabytes.
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  if (platform::GetDisplaySize(&displayWidth, &displayHeight)) {
    TSettings::Instance().FitWindowTo(displayWidth, displayHeight);
  }

  // Errors the player must see go to a message box; without a display the
  // log line is all there is.
  SetErrorSink([](const char* caption, const char* message) { platform::ShowMessageBox(caption, message); });

  const TSettings& settings = TSettings::Instance();
  TRenderer& renderer = TRenderer::Instance();
  bool rendererOpened = false;
  {
    TLogScope section("Opening Renderer");
    rendererOpened = renderer.Init(settings.fullscreen, settings.width, settings.height);
  }
  if (!rendererOpened) {
    ShowErrorBox("Zephrane needs OpenGL 3.3 with ARB_clip_control and could not open it.\n"
                 "The reason is in Log.txt.");
  }
  {
    TLogScope section("Opening Audio");
    // The sound manager; it runs silent when no device opens.
    TSoundManager::Instance().Init();
  }
  {
    TLogScope section("Opening Input");
    // The input system with the settings' gamePadEnabled and turnSensitivity;
    // it needs the window.
    TInputSystem::Instance().Init(settings.turnSensitivity, settings.gamePadEnabled);
  }
  // The devices loaded their libraries (the graphics driver among them): the
  // crash report learns them now rather than after a fault.
  if (IsCrashHandlerInstalled()) {
    TSymbolEngine::Instance().Refresh();
  }

  // The main loop is created here, runs until the player quits and is
  // deleted, so everything it owns is gone before the resources are flushed.
  // Without a window its first pass ends it.
  TMainLoop* mainLoop = new TMainLoop();
  mainLoop->Run();
  delete mainLoop;

  {
    TLogScope section("Flushing Resources");
    TResManager::Instance().Flush();
  }
  {
    TLogScope section("Closing Input");
    TInputSystem::Instance().Close();
  }
  {
    TLogScope section("Closing Audio");
    TSoundManager::Instance().Close();
  }
  {
    TLogScope section("Closing Renderer");
    renderer.SetShuttingDown(true);
    renderer.Shutdown();
  }
  LogPrintf("%s", FormatExitingLine(LocalTimeText().CStr()).CStr());
}

namespace {
TString g_programCommandLine;
}  // namespace

const TString& GetProgramCommandLine() { return g_programCommandLine; }

int RunProgram(const TString& commandLine, void (*run)()) {
  g_programCommandLine = commandLine;
  WriteLogHeader(commandLine.CStr(), LocalTimeText().CStr());

  TKeyboard::Instance().debugMode = HasDebugFlag(commandLine.CStr());
  g_debugStartTask = ParseDebugTask(commandLine.CStr());

  // With "debug" on the command line, or without the symbol file, nothing
  // catches a fault: a debugger or the system's crash handling sees it as it
  // is.
  if (IsCrashHandlerWanted(commandLine.CStr(), GetExeDirectory().CStr())) {
    InstallCrashHandler(WriteUnhandledException);
  }
  run();
  return 0;
}
