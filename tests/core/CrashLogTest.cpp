#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

#include "core/CrashLog.h"
#include "core/Log.h"
#include "core/StackTrace.h"
#include "core/Thread.h"
#include "support/FaultOnPurpose.h"

namespace {

using se_translator::ClassifySignal;
using se_translator::TKind;

TEST(CrashLog, SignalsMapToTheirKinds) {
  const uintptr_t sp = 0x7ffd00000000;
  const struct {
    int signal;
    int code;
    uintptr_t address;
    TKind expected;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0, TKind::access_violation},
      {SIGSEGV, SEGV_ACCERR, 0x401000, TKind::access_violation},
      // Right at the stack pointer: the stack ran into its guard page.
      {SIGSEGV, SEGV_MAPERR, sp - 8, TKind::stack_overflow},
      {SIGSEGV, SEGV_ACCERR, sp + 256, TKind::stack_overflow},
      {SIGSEGV, SEGV_MAPERR, sp - 1024 * 1024, TKind::access_violation},
      {SIGBUS, BUS_ADRALN, 0x1001, TKind::datatype_misalignment},
      {SIGBUS, BUS_ADRERR, 0x1000, TKind::in_page_error},
      {SIGBUS, BUS_OBJERR, 0x1000, TKind::in_page_error},
      {SIGFPE, FPE_INTDIV, 0, TKind::int_divide_by_zero},
      {SIGFPE, FPE_INTOVF, 0, TKind::int_overflow},
      {SIGFPE, FPE_FLTDIV, 0, TKind::flt_divide_by_zero},
      {SIGFPE, FPE_FLTOVF, 0, TKind::flt_overflow},
      {SIGFPE, FPE_FLTUND, 0, TKind::flt_underflow},
      {SIGFPE, FPE_FLTRES, 0, TKind::flt_inexact_result},
      {SIGFPE, FPE_FLTINV, 0, TKind::flt_invalid_operation},
      {SIGFPE, FPE_FLTSUB, 0, TKind::array_bounds_exceeded},
      {SIGFPE, SI_USER, 0, TKind::exception},
      {SIGILL, ILL_ILLOPN, 0, TKind::illegal_instruction},
      {SIGILL, ILL_PRVOPC, 0, TKind::priv_instruction},
      {SIGILL, ILL_PRVREG, 0, TKind::priv_instruction},
      {SIGTRAP, TRAP_BRKPT, 0, TKind::breakpoint},
      {SIGTRAP, SI_KERNEL, 0, TKind::breakpoint},
      {SIGTRAP, TRAP_TRACE, 0, TKind::single_step},
      {SIGABRT, SI_TKILL, 0, TKind::exception},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifySignal(c.signal, c.code, c.address, sp), c.expected)
        << "signal " << c.signal << " code " << c.code;
  }
  EXPECT_STREQ(se_translator::KindName(TKind::access_violation), "se_translator::access_violation");
  EXPECT_STREQ(se_translator::KindName(TKind::microsoft_cpp), "se_translator::microsoft_cpp");
  EXPECT_STREQ(se_translator::KindName(TKind::exception), "se_translator::exception");
}

// What the death tests' handler reports: the kind, then the trace.
void ReportToStandardError(const se_translator::exception& fault) {
  std::fprintf(stderr, "kind=%s\n", fault.Name());
  if (fault.Context() != nullptr) {
    WriteStackTrace(stderr, *fault.Context());
  }
  std::fflush(stderr);
}

volatile int* g_nowhere = nullptr;
volatile int g_zero = 0;
volatile double g_zeroDouble = 0.0;
volatile bool g_stop = false;

FAULTS_ON_PURPOSE void WriteThroughNullPointer() { *g_nowhere = 1; }

volatile int g_intResult = 0;
volatile double g_doubleResult = 0.0;

FAULTS_ON_PURPOSE void DivideByZero() { g_intResult = 7 / g_zero; }

FAULTS_ON_PURPOSE void DivideFloatByZero() {
  feenableexcept(FE_DIVBYZERO);
  g_doubleResult = 1.0 / g_zeroDouble;
}

FAULTS_ON_PURPOSE int RecurseWithoutEnd(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (g_stop) {
    return frame[0];
  }
  return RecurseWithoutEnd(depth + 1) + frame[0];
}

FAULTS_ON_PURPOSE void ExecuteIllegalInstruction() { __builtin_trap(); }

FAULTS_ON_PURPOSE void HitBreakpoint() { asm volatile("int3"); }

__attribute__((noinline)) void ThrowWithoutCatch() { throw std::runtime_error("nobody catches this"); }

// noexcept, so an exception escaping the fault goes to std::terminate rather
// than to the test framework's own catch.
void Crash(void (*fault)()) noexcept {
  InstallCrashHandler(ReportToStandardError);
  fault();
}

TEST(CrashLogDeathTest, FaultsAreNamedAndTracedOnTheirThread) {
  const struct {
    void (*fault)();
    const char* pattern;
  } cases[] = {
      {[] { WriteThroughNullPointer(); },
       "kind=se_translator::access_violation\n[^\n]*WriteThroughNullPointer\\(\\) \\+ [0-9]+ bytes, in [^\n]*"
       "CrashLogTest.cpp:line [0-9]+\n"},
      {[] { DivideByZero(); }, "kind=se_translator::int_divide_by_zero\n[^\n]*DivideByZero\\(\\)"},
      {[] { DivideFloatByZero(); }, "kind=se_translator::flt_divide_by_zero\n[^\n]*DivideFloatByZero\\(\\)"},
      // The handler runs on the alternate stack, so even a full stack is reported.
      {[] { RecurseWithoutEnd(0); }, "kind=se_translator::stack_overflow\n[^\n]*RecurseWithoutEnd\\(\\)"},
      {[] { ExecuteIllegalInstruction(); },
       "kind=se_translator::illegal_instruction\n[^\n]*ExecuteIllegalInstruction\\(\\)"},
#if defined(__x86_64__)
      {[] { HitBreakpoint(); }, "kind=se_translator::breakpoint\n[^\n]*HitBreakpoint\\(\\)"},
#endif
      {[] { ThrowWithoutCatch(); }, "kind=se_translator::microsoft_cpp\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(Crash(c.fault), testing::ExitedWithCode(kCrashExitCode), c.pattern) << c.pattern;
  }
}

// A worker thread of the engine whose body overflows its stack.
class TOverflowingThread : public TThreadable {
 public:
  ~TOverflowingThread() override { Stop(); }

 protected:
  void Run() override { RecurseWithoutEnd(0); }
};

TEST(CrashLogDeathTest, WorkerThreadOverflowIsReportedOnItsOwnAlternateStack) {
  EXPECT_EXIT(
      {
        InstallCrashHandler(ReportToStandardError);
        TOverflowingThread worker;
        worker.Start();
        for (;;) {
          pause();
        }
      },
      testing::ExitedWithCode(kCrashExitCode), "kind=se_translator::stack_overflow\n[^\n]*RecurseWithoutEnd\\(\\)");
}

// A stream that hands each write straight to standard error and faults on
// its second write: a report that goes wrong part-way through the trace.
ssize_t WriteOnceThenFault(void*, const char* data, size_t size) {
  static int writes = 0;
  if (++writes == 2) {
    WriteThroughNullPointer();
  }
  return write(STDERR_FILENO, data, size);
}

void ReportThenFaultAgain(const se_translator::exception& fault) {
  std::fprintf(stderr, "kind=%s\n", fault.Name());
  std::fflush(stderr);
  cookie_io_functions_t io = {nullptr, WriteOnceThenFault, nullptr, nullptr};
  FILE* stream = fopencookie(nullptr, "w", io);
  WriteStackTrace(stream, *fault.Context());
}

TEST(CrashLogDeathTest, SecondFaultWhileReportingKeepsTheLinesWrittenAndEnds) {
  // The first frame line reaches the stream before the next lookup, so it
  // survives the second fault; that fault ends the process like the first.
  EXPECT_EXIT(
      {
        InstallCrashHandler(ReportThenFaultAgain);
        WriteThroughNullPointer();
      },
      testing::ExitedWithCode(kCrashExitCode),
      "kind=se_translator::access_violation\n[^\n]*WriteThroughNullPointer\\(\\) \\+ [^\n]*\n$");
}

void ReportThroughTheLog(const se_translator::exception& fault) {
  LogPrintf("Unhandled Exception: %s", fault.Name());
}

volatile uintptr_t g_badText = 16;

TEST(CrashLogDeathTest, FaultInsideTheLogIsReportedThroughTheLog) {
  // The fault comes while the faulting thread holds the log's lock; the
  // report must not wait for it.
  EXPECT_EXIT(
      {
        InstallCrashHandler(ReportThroughTheLog);
        LogLine(reinterpret_cast<const char*>(g_badText));
      },
      testing::ExitedWithCode(kCrashExitCode), "Unhandled Exception: se_translator::access_violation\n");
}

// The report as the game writes it: write(2) alone.
void ReportWithWrite(const se_translator::exception& fault) {
  LogLineFromSignal("Unhandled Exception:");
  WriteStackTrace(STDERR_FILENO, *fault.Context());
}

TEST(CrashLogDeathTest, ReportNeedsNoLockTheFaultingCodeHolds) {
  // The fault comes while standard error's stdio lock and the log's lock are
  // held; a report through stdio or the log would wait for ever.
  EXPECT_EXIT(
      {
        InstallCrashHandler(ReportWithWrite);
        WithLogFile([](FILE*) {
          flockfile(stderr);
          WriteThroughNullPointer();
        });
      },
      testing::ExitedWithCode(kCrashExitCode), "Unhandled Exception:\n[^\n]*WriteThroughNullPointer\\(\\)");
}

std::mutex g_heldByTheFault;

void ReportThatWaits(const se_translator::exception& fault) {
  LogLineFromSignal("reporting");
  g_heldByTheFault.lock();
}

TEST(CrashLogDeathTest, StalledReportIsEndedByTheWatchdog) {
  EXPECT_EXIT(
      {
        InstallCrashHandler(ReportThatWaits, 1);
        g_heldByTheFault.lock();
        WriteThroughNullPointer();
      },
      testing::ExitedWithCode(kCrashExitCode), "reporting\nThe crash report did not finish in time");
}

TEST(CrashLogDeathTest, InstalledOncePerProcess) {
  EXPECT_EXIT(
      {
        const bool first = InstallCrashHandler(ReportToStandardError);
        const bool second = InstallCrashHandler(nullptr);  // must not replace the first
        std::fprintf(stderr, "first=%d second=%d installed=%d\n", first, second, IsCrashHandlerInstalled());
        WriteThroughNullPointer();
      },
      testing::ExitedWithCode(kCrashExitCode), "first=1 second=0 installed=1\nkind=se_translator::access_violation");
}

}  // namespace
