#include "core/CrashLog.h"

#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

#include <atomic>
#include <cstdlib>
#include <exception>

#include "core/StackTrace.h"

namespace se_translator {

const char* KindName(TKind kind) {
  switch (kind) {
    case TKind::exception: return "se_translator::exception";
    case TKind::guard_page: return "se_translator::guard_page";
    case TKind::datatype_misalignment: return "se_translator::datatype_misalignment";
    case TKind::breakpoint: return "se_translator::breakpoint";
    case TKind::single_step: return "se_translator::single_step";
    case TKind::access_violation: return "se_translator::access_violation";
    case TKind::in_page_error: return "se_translator::in_page_error";
    case TKind::invalid_handle: return "se_translator::invalid_handle";
    case TKind::no_memory: return "se_translator::no_memory";
    case TKind::illegal_instruction: return "se_translator::illegal_instruction";
    case TKind::noncontinuable_exception: return "se_translator::noncontinuable_exception";
    case TKind::invalid_disposition: return "se_translator::invalid_disposition";
    case TKind::array_bounds_exceeded: return "se_translator::array_bounds_exceeded";
    case TKind::flt_denormal_operand: return "se_translator::flt_denormal_operand";
    case TKind::flt_divide_by_zero: return "se_translator::flt_divide_by_zero";
    case TKind::flt_inexact_result: return "se_translator::flt_inexact_result";
    case TKind::flt_invalid_operation: return "se_translator::flt_invalid_operation";
    case TKind::flt_overflow: return "se_translator::flt_overflow";
    case TKind::flt_stack_check: return "se_translator::flt_stack_check";
    case TKind::flt_underflow: return "se_translator::flt_underflow";
    case TKind::int_divide_by_zero: return "se_translator::int_divide_by_zero";
    case TKind::int_overflow: return "se_translator::int_overflow";
    case TKind::priv_instruction: return "se_translator::priv_instruction";
    case TKind::stack_overflow: return "se_translator::stack_overflow";
    case TKind::microsoft_cpp: return "se_translator::microsoft_cpp";
  }
  return "se_translator::exception";
}

TKind ClassifySignal(int signal, int code, uintptr_t faultAddress, uintptr_t stackPointer) {
  switch (signal) {
    case SIGSEGV: {
      // Pushing a frame or touching a new local past the stack's end faults a
      // few bytes (or one frame's size) from the stack pointer; no other bad
      // access lands there, because the stack below it is mapped.
      constexpr uintptr_t kNear = 64 * 1024;
      const bool nearStack = faultAddress + kNear >= stackPointer && faultAddress < stackPointer + kNear;
      return stackPointer != 0 && nearStack ? TKind::stack_overflow : TKind::access_violation;
    }
    case SIGBUS:
      // A misaligned access, or a mapped file page that could not be read.
      return code == BUS_ADRALN ? TKind::datatype_misalignment : TKind::in_page_error;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return TKind::int_divide_by_zero;
        case FPE_INTOVF: return TKind::int_overflow;
        case FPE_FLTDIV: return TKind::flt_divide_by_zero;
        case FPE_FLTOVF: return TKind::flt_overflow;
        case FPE_FLTUND: return TKind::flt_underflow;
        case FPE_FLTRES: return TKind::flt_inexact_result;
        case FPE_FLTINV: return TKind::flt_invalid_operation;
        case FPE_FLTSUB: return TKind::array_bounds_exceeded;
        default: return TKind::exception;
      }
    case SIGILL:
      return code == ILL_PRVOPC || code == ILL_PRVREG ? TKind::priv_instruction : TKind::illegal_instruction;
    case SIGTRAP:
      return code == TRAP_TRACE ? TKind::single_step : TKind::breakpoint;
    default:
      return TKind::exception;
  }
}

}  // namespace se_translator

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kFaultSignalCount = sizeof(kFaultSignals) / sizeof(kFaultSignals[0]);

// Room for the handler itself, the unwinder and the symbol lookups; a stack
// overflow leaves nothing of the thread's own stack to run them on.
constexpr size_t kAltStackBytes = 1024 * 1024;

bool g_installed = false;
// The watchdog: a thread made at installation that waits for a report to
// start and ends the process when it has not finished in time (the faulting
// code may hold a lock the report needs, the allocator's say).
sem_t g_reportStarted;
int g_reportSeconds = kCrashReportSeconds;
bool g_watchdogRunning = false;
TUnhandledExceptionHandler g_handler = nullptr;
struct sigaction g_previousActions[kFaultSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
std::atomic<bool> g_uncaughtException{false};
std::atomic<pid_t> g_reportingThread{0};

// One alternate stack per thread, freed when the thread ends.
struct TAltStack {
  void* memory = nullptr;
  size_t bytes = 0;

  ~TAltStack() {
    if (memory == nullptr) {
      return;
    }
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, bytes);
  }
};

thread_local TAltStack t_altStack;

uintptr_t StackPointerOf(const ucontext_t* context) {
#if defined(__x86_64__)
  return context != nullptr ? uintptr_t(context->uc_mcontext.gregs[REG_RSP]) : 0;
#else
  (void)context;
  return 0;
#endif
}

// The signal handler: names the fault and hands it to the entry's handler,
// then ends the process.
void TranslateStructuredException(int signal, siginfo_t* info, void* rawContext) {
  const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
  pid_t expected = 0;
  if (!g_reportingThread.compare_exchange_strong(expected, self)) {
    if (expected == self) {
      _exit(kCrashExitCode);  // faulted again while reporting
    }
    for (;;) {
      pause();  // another thread reports; it ends the process
    }
  }
  if (g_watchdogRunning) {
    sem_post(&g_reportStarted);
  } else {
    alarm(unsigned(g_reportSeconds));
  }

  const ucontext_t* context = static_cast<const ucontext_t*>(rawContext);
  se_translator::TKind kind = se_translator::TKind::exception;
  if (signal == SIGABRT) {
    if (g_uncaughtException.load()) {
      kind = se_translator::TKind::microsoft_cpp;
    }
  } else {
    kind = se_translator::ClassifySignal(signal, info != nullptr ? info->si_code : 0,
                                         info != nullptr ? uintptr_t(info->si_addr) : 0,
                                         StackPointerOf(context));
  }
  if (g_handler != nullptr) {
    g_handler(se_translator::exception(kind, signal, info, context));
  }
  _exit(kCrashExitCode);
}

// Remembers that the abort to come is an uncaught C++ exception, then lets
// the standard handler say which one and abort.
[[noreturn]] void OnTerminate() {
  g_uncaughtException = std::current_exception() != nullptr;
  if (g_previousTerminate != nullptr) {
    g_previousTerminate();
  }
  std::abort();
}

void* WatchReport(void*) {
  while (sem_wait(&g_reportStarted) != 0) {
  }
  timespec wait = {g_reportSeconds, 0};
  while (nanosleep(&wait, &wait) != 0) {
  }
  static const char kMessage[] = "The crash report did not finish in time; the process ends.\n";
  ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
  (void)ignored;
  _exit(kCrashExitCode);
}

bool StartWatchdog() {
  if (sem_init(&g_reportStarted, 0, 0) != 0) {
    return false;
  }
  // The process's signals go to the other threads, never to this one.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, WatchReport, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

// Registered by InstallCrashHandler, so only ever runs once it has installed.
void RestorePreviousHandlers() {
  for (int i = 0; i < kFaultSignalCount; ++i) {
    sigaction(kFaultSignals[i], &g_previousActions[i], nullptr);
  }
  std::set_terminate(g_previousTerminate);
}

}  // namespace

void PrepareThreadForCrashes() {
  if (t_altStack.memory != nullptr) {
    return;
  }
  // One inaccessible page below the stack, so running past its end faults
  // instead of writing over whatever lies there.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = kAltStackBytes + page;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) {
    return;
  }
  mprotect(memory, page, PROT_NONE);
  stack_t stack = {};
  stack.ss_sp = static_cast<char*>(memory) + page;
  stack.ss_size = kAltStackBytes;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, bytes);
    return;
  }
  t_altStack.memory = memory;
  t_altStack.bytes = bytes;
}

bool InstallCrashHandler(TUnhandledExceptionHandler handler, int reportSeconds) {
  if (g_installed) {
    return false;
  }
  g_handler = handler;
  g_reportSeconds = reportSeconds > 0 ? reportSeconds : kCrashReportSeconds;
  PrepareThreadForCrashes();
  // What the report needs is made now, while memory and locks are sound:
  // the symbol session with its module list, and the watchdog.
  TSymbolEngine::Instance().Init();
  g_watchdogRunning = StartWatchdog();
  if (!g_watchdogRunning) {
    // Without its thread the timer's default action ends a stuck report.
    ::signal(SIGALRM, SIG_DFL);
  }
  struct sigaction action = {};
  action.sa_sigaction = TranslateStructuredException;
  // Not deferred: a fault inside the report must enter the handler again,
  // which ends the process; with the signal blocked the kernel would kill it
  // outright instead.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kFaultSignalCount; ++i) {
    sigaction(kFaultSignals[i], &action, &g_previousActions[i]);
  }
  g_previousTerminate = std::set_terminate(OnTerminate);
  g_installed = true;
  std::atexit(RestorePreviousHandlers);
  return true;
}

bool IsCrashHandlerInstalled() { return g_installed; }
