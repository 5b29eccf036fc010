#pragma once
// Crash diagnostics: hardware faults (bad memory accesses, division by zero,
// illegal instructions, stack overflow ...) and uncaught C++ exceptions are
// turned into one report instead of vanishing silently.
//
// The program entry installs the handler once; from then on a fault signal
// on any prepared thread runs on that thread's alternate stack, is named after
// its kind (se_translator::access_violation and so on), and is handed to the
// entry's handler, which writes the report. The process then ends at once,
// without the closing steps of a normal run: after a fault nothing else can
// be trusted.
#include <signal.h>
#include <ucontext.h>

#include "core/Types.h"

namespace se_translator {

// The kinds of fault, named as the report names them. Linux has no signal for
// some of them (invalid_handle, no_memory, noncontinuable_exception,
// invalid_disposition, flt_denormal_operand, flt_stack_check, guard_page);
// they are listed so every kind has its one name.
enum class TKind : int32 {
  exception,  // any fault without a kind of its own
  guard_page,
  datatype_misalignment,
  breakpoint,
  single_step,
  access_violation,
  in_page_error,
  invalid_handle,
  no_memory,
  illegal_instruction,
  noncontinuable_exception,
  invalid_disposition,
  array_bounds_exceeded,
  flt_denormal_operand,
  flt_divide_by_zero,
  flt_inexact_result,
  flt_invalid_operation,
  flt_overflow,
  flt_stack_check,
  flt_underflow,
  int_divide_by_zero,
  int_overflow,
  priv_instruction,
  stack_overflow,
  microsoft_cpp,  // a C++ exception nobody caught
};

// "se_translator::access_violation" and so on.
const char* KindName(TKind kind);

// The kind of a fault signal, from the signal, its si_code, the faulting
// address and the stack pointer at the fault (a bad access right at the stack
// pointer is the stack running into its guard page).
TKind ClassifySignal(int signal, int code, uintptr_t faultAddress, uintptr_t stackPointer);

// A fault as the handler receives it. Valid only during the handler.
class exception {
 public:
  exception(TKind kind, int signal, const siginfo_t* info, const ucontext_t* context)
      : m_kind(kind), m_signal(signal), m_info(info), m_context(context) {}

  TKind Kind() const { return m_kind; }
  const char* Name() const { return KindName(m_kind); }
  int Signal() const { return m_signal; }
  const siginfo_t* Info() const { return m_info; }
  // The processor state of the faulting thread at the fault: where a stack
  // trace starts.
  const ucontext_t* Context() const { return m_context; }

 private:
  TKind m_kind;
  int m_signal;
  const siginfo_t* m_info;
  const ucontext_t* m_context;
};

}  // namespace se_translator

// Writes the report of a fault. Runs on the faulting thread's alternate stack
// while the rest of the process goes on or waits; when it returns, the
// process ends.
using TUnhandledExceptionHandler = void (*)(const se_translator::exception& fault);

// A report that has not finished after this many seconds is stuck.
constexpr int kCrashReportSeconds = 30;

// Installs the handler for the fault signals and uncaught C++ exceptions,
// and prepares the calling thread, the symbol lookups of the stack trace and
// a watchdog thread that ends the process (kCrashExitCode) when a report has
// not finished after reportSeconds. Once per process: a second call changes
// nothing and returns false. The handlers that were in place before are put
// back at normal exit.
//
// The handler runs inside the signal handler: it writes with write(2) (see
// LogLineFromSignal and WriteStackTrace on a descriptor), not through stdio
// or the log's lock, which the faulting code may hold.
bool InstallCrashHandler(TUnhandledExceptionHandler handler, int reportSeconds = kCrashReportSeconds);
bool IsCrashHandlerInstalled();

// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on it can still be reported. Every thread that may fault calls it
// once when it starts (the installing thread is done already); the stack is
// freed when the thread ends.
void PrepareThreadForCrashes();

// The exit status of a process ended by the crash handler.
constexpr int kCrashExitCode = 3;
