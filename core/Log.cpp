/*
 * Writes text lines to standard error and to an append-mode file, keeping the state in one shared
 * object behind a recursive lock. Formatted lines, timed sections and error boxes end in LogLine,
 * which indents and flushes the file's copy. The signal path takes no lock and reads atomic copies
 * of the descriptor and indentation instead, so code that changes either original must update its
 * copy too.
 */
#include "core/Log.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/Memory.h"
#include "platform/Clock.h"

namespace {

struct TLogState {
  // Recursive for the crash log: a fault on a thread that holds the lock
  // (a bad text handed to LogLine, say) is reported through the log by that
  // same thread, which must not wait for itself.
  std::recursive_mutex lock;
  FILE* file = nullptr;
  int indent = 0;  // open timed sections; changed on the game thread only, under the lock
                   // (another thread's LogLine reads it)
  int64 frequency = 0;
  TErrorSink errorSink;
  // Copies of the file's descriptor and the indentation for the crash
  // report, which writes without the lock, stdio or memory allocation.
  std::atomic<int> descriptor{-1};
  std::atomic<int> signalIndent{0};

  TLogState() { SetFile(std::fopen("Log.txt", "a")); }
  // Changes the stream and its descriptor copy together. A null file gives -1, on which the signal
  // path skips the file.
  void SetFile(FILE* newFile) {
    file = newFile;
    descriptor = file != nullptr ? ::fileno(file) : -1;
  }
  ~TLogState() {
    if (file != nullptr) {
      std::fclose(file);
    }
  }
};

// A function-local static is built on first use, so static initialisers elsewhere can log even if
// they run before g_logOpened is set.
TLogState& State() {
  static TLogState state;
  return state;
}

// Opens "Log.txt" during static initialisation, before main runs.
const bool g_logOpened = (State(), true);

}  // namespace

void LogLine(const char* text) {
  if (text == nullptr) {
    text = "";
  }
  TLogState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
  if (state.file != nullptr) {
    for (int i = 0; i < state.indent; ++i) {
      std::fputs("  ", state.file);
    }
    std::fputs(text, state.file);
    std::fputs("\n", state.file);
    std::fflush(state.file);
  }
}

void LogPrintf(const char* format, ...) {
  char buffer[TString::kFormatLimit + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  buffer[TString::kFormatLimit] = '\0';
  LogLine(buffer);
}

bool OpenLogFile(const char* path) {
  TLogState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  // Withdrawn before fclose, which frees the descriptor number for reuse: a crash report starting
  // in between finds -1 and cannot write into an unrelated file.
  state.descriptor = -1;
  if (state.file != nullptr) {
    std::fclose(state.file);
  }
  state.SetFile(std::fopen(path, "a"));
  return state.file != nullptr;
}

void CloseLogFile() {
  TLogState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  state.descriptor = -1;
  if (state.file != nullptr) {
    std::fclose(state.file);
    state.SetFile(nullptr);
  }
}

void FlushLog() {
  TLogState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  if (state.file != nullptr) {
    std::fflush(state.file);
  }
  std::fflush(stderr);
}

void WithLogFile(const std::function<void(FILE* file)>& write) {
  TLogState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  // The lock stays held while write runs, so no other thread's line lands inside its text. Being
  // recursive, it lets write call LogLine itself.
  write(state.file);
  if (state.file != nullptr) {
    std::fflush(state.file);
  }
}

TLogScope::TLogScope(const char* name) : m_name(name) {
  TLogState& state = State();
  if (state.frequency == 0) {
    state.frequency = platform::PerfFrequency();
  }
  m_start = platform::PerfCounter();
  LogPrintf(">> %s", m_name);
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  // Raised after the opening line and lowered before the closing one, so both stand at the outer
  // level: at indent 1 they get two blanks and the lines between them four.
  state.signalIndent = ++state.indent;
}

TLogScope::~TLogScope() {
  TLogState& state = State();
  // Read before the lock is taken, so waiting for another thread's line does not count towards the
  // section's time.
  const int64 now = platform::PerfCounter();
  {
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.signalIndent = --state.indent;
  }
  // Ticks over ticks per second: 5000000 ticks at a frequency of 10000000 print as 0.500000s.
  const double seconds = double(now - m_start) / double(state.frequency);
  LogPrintf("<< Finished in %2.6fs", seconds);
}

namespace {

// write may accept only part of the bytes, so the loop goes on from where it stopped. An error or
// a zero result drops the rest silently.
void WriteAll(int descriptor, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, bytes, size);
    if (written <= 0) {
      return;
    }
    bytes += written;
    size -= size_t(written);
  }
}

}  // namespace

int GetLogFileDescriptor() { return State().descriptor.load(); }

void LogLineFromSignal(const char* text) {
  TLogState& state = State();
  const size_t length = std::strlen(text);
  WriteAll(STDERR_FILENO, text, length);
  WriteAll(STDERR_FILENO, "\n", 1);
  // Loaded once, so the indentation, text and line end all go to the same descriptor.
  const int descriptor = state.descriptor.load();
  if (descriptor >= 0) {
    for (int i = 0; i < state.signalIndent.load(); ++i) {
      WriteAll(descriptor, "  ", 2);
    }
    WriteAll(descriptor, text, length);
    WriteAll(descriptor, "\n", 1);
  }
}

TErrorSink SetErrorSink(TErrorSink sink) {
  TLogState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  TErrorSink previous = std::move(state.errorSink);
  state.errorSink = std::move(sink);
  return previous;
}

void ShowErrorBox(const char* message) {
  g_assertFailed = 1;
  LogLine(message);
  TErrorSink sink;
  {
    TLogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Copied under the lock but called after its release: a sink may block until the player closes
    // the box, and other threads must still be able to log meanwhile.
    sink = state.errorSink;
  }
  if (sink) {
    sink("Error", message != nullptr ? message : "");
  }
  g_assertFailed = 0;
}
