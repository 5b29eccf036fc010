// Zephrane: the program's entry point.
//
// For now the program opens the window and shows black frames until the
// window is closed.
#include "core/Log.h"
#include "core/Settings.h"
#include "media/Renderer.h"
#include "platform/Clock.h"
#include "platform/Window.h"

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
  // Errors the player must see go to a message box; without a display the log
  // line is all there is.
  SetErrorSink([](const char* caption, const char* message) { platform::ShowMessageBox(caption, message); });

  TSettings& settings = TSettings::Instance();
  settings.Load();
  TRenderer& renderer = TRenderer::Instance();
  bool opened = false;
  {
    TLogScope scope("Opening Renderer");
    opened = renderer.Init(settings.fullscreen, settings.width, settings.height);
  }
  if (!opened) {
    ShowErrorBox("Zephrane needs OpenGL 3.3 with ARB_clip_control and could not open it.\n"
                 "See Log.txt for the reason.");
    LogLine("Exiting");
    return 1;
  }

  while (platform::PumpWindowEvents(nullptr)) {
    if (!renderer.BeginScene()) {
      platform::SleepMilliseconds(10);
      continue;
    }
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 1.0f));
    renderer.ClearDepth();
    renderer.EndScene();
  }

  {
    TLogScope scope("Closing Renderer");
    renderer.SetShuttingDown(true);
    renderer.Shutdown();
  }
  LogLine("Exiting");
  return 0;
}
