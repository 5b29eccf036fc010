#pragma once
// The program's top: the run's header in the log, the choice whether faults
// are reported with a stack trace, and the application run that opens the
// devices in order, runs the game and closes them again in reverse order,
// each step a timed log section.
#include "core/CrashLog.h"
#include "core/String.h"

// The version the header and the "VERSION" menu labels show.
constexpr const char* kVersionText = "1.4";

// The debug-symbol file the build writes beside the program. Faults are
// reported with a trace only when it is there: without it the trace would
// hold nothing but addresses.
constexpr const char* kDebugSymbolFile = "Zephrane.debug";

// The program's arguments joined by blanks (the program name left out); empty
// without arguments.
TString JoinCommandLine(int argc, const char* const* argv);

// True when "debug" stands anywhere in the command line, inside longer words
// too ("-debug", "nodebugger"); letter case counts.
bool HasDebugFlag(const char* commandLine);

// The crash handler is wanted when the command line has no "debug" and the
// debug-symbol file lies in the program's folder (given with its trailing
// separator).
bool IsCrashHandlerWanted(const char* commandLine, const char* programDirectory);

// The local time as the header and the "Exiting" line show it (strftime "%c").
TString LocalTimeText();

// The header's product line and the closing line; both put the time in the
// same column.
TString FormatProductLine(const char* timeText);
TString FormatExitingLine(const char* timeText);

// The run's header: a line of underscores, the product line, "OS: ..." and,
// for a non-empty command line, "Command line parameters: ...".
void WriteLogHeader(const char* commandLine, const char* timeText);

// The fault report: "Unhandled Exception:" and the stack trace of the
// faulting context straight into the log file, written with write(2) alone.
void WriteUnhandledException(const se_translator::exception& fault);

// The command line RunProgram was given; the main loop reads its development
// keys ("debug level=N page=FILE") from it.
const TString& GetProgramCommandLine();
// Opens the devices, runs the game until the player quits, closes the devices
// and logs "Exiting".
void RunApplication();

// The body of main: header, debug flag, crash-handler decision, then the run
// (RunApplication for the game; test programs hand in their own).
int RunProgram(const TString& commandLine, void (*run)() = RunApplication);
