#pragma once
// The log: every line goes to standard error and to "Log.txt" in the current
// folder (opened for appending before main runs, so runs add up). Timed
// sections bracket long steps and indent what lies inside them in the file.
// Lines are flushed at once, so the file is complete even when the process
// dies. LogLine may be called from any thread.
#include <cstdio>
#include <functional>

#include "core/String.h"
#include "core/Types.h"

void LogLine(const char* text);
inline void LogLine(const TString& text) { LogLine(text.CStr()); }

// Formats printf-style (cut at 2047 characters) and logs the result.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Points the file half of the log at another file (appending), or closes it.
// The program never needs this; tests use it to log into a scratch folder.
bool OpenLogFile(const char* path);
void CloseLogFile();
// Hands everything written so far to the operating system.
void FlushLog();
// Runs write with the log's file under the log's lock, for text that goes in
// as it is: no indentation, no standard-error copy (the crash log's trace).
// The file is null when "Log.txt" could not be opened.
void WithLogFile(const std::function<void(FILE* file)>& write);

// For the crash report, which runs inside a signal handler: the log file's
// descriptor (-1 when none is open), and a line written with write(2) alone,
// without the lock, stdio or memory allocation (the fault may have come
// inside any of them). Every line of the log is flushed when written, so the
// report lands after the lines before it.
int GetLogFileDescriptor();
void LogLineFromSignal(const char* text);

// A timed section: logs ">> name" when opened and "<< Finished in %2.6fs" when
// closed, and indents the file's lines between the two by two blanks.
// Opened and closed on the game thread only.
class TLogScope {
 public:
  explicit TLogScope(const char* name);
  ~TLogScope();
  TLogScope(const TLogScope&) = delete;
  TLogScope& operator=(const TLogScope&) = delete;

 private:
  const char* m_name;
  int64 m_start;
};

// Where error boxes go: the game shows a modal message box, tests record the
// texts, an unattended run only logs. The sink receives the caption ("Error")
// and the message; it returns when the player has closed the box.
using TErrorSink = std::function<void(const char* caption, const char* message)>;

// Installs a sink and returns the previous one. An empty sink logs only.
TErrorSink SetErrorSink(TErrorSink sink);

// The common report of an error the player must see: sets the check flag,
// logs the message, shows it through the sink, clears the flag and returns.
void ShowErrorBox(const char* message);
inline void ShowErrorBox(const TString& message) { ShowErrorBox(message.CStr()); }
