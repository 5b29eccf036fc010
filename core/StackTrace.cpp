#include "core/StackTrace.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// What the unwinder's callbacks need for the walk in progress. The symbol
// handler can be attached to its process once only, so it keeps pointing at
// this one record and each walk fills it in.
struct TWalkRecord {
  const ucontext_t* context = nullptr;
  pid_t threadId = 0;
};

TWalkRecord g_walk;

// Reads a word of this process's memory without risking a second fault: the
// unwinder follows saved frame data that may be garbage after a crash.
bool ReadMemoryCallback(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void*) {
  iovec local = {result, sizeof(*result)};
  iovec remote = {reinterpret_cast<void*>(static_cast<uintptr_t>(address)), sizeof(*result)};
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(sizeof(*result));
}

// One thread: the one whose saved context is being walked.
pid_t NextThread(Dwfl*, void* record, void** threadArg) {
  if (*threadArg != nullptr) {
    return 0;
  }
  *threadArg = record;
  return static_cast<TWalkRecord*>(record)->threadId;
}

bool GetThread(Dwfl*, pid_t, void* record, void** threadArg) {
  *threadArg = record;
  return true;
}

// The first frame's registers come from the saved context, in DWARF order.
bool SetInitialRegisters(Dwfl_Thread* thread, void* record) {
  const ucontext_t* context = static_cast<TWalkRecord*>(record)->context;
  if (context == nullptr) {
    return false;
  }
#if defined(__x86_64__)
  const greg_t* r = context->uc_mcontext.gregs;
  const Dwarf_Word registers[17] = {
      Dwarf_Word(r[REG_RAX]), Dwarf_Word(r[REG_RDX]), Dwarf_Word(r[REG_RCX]), Dwarf_Word(r[REG_RBX]),
      Dwarf_Word(r[REG_RSI]), Dwarf_Word(r[REG_RDI]), Dwarf_Word(r[REG_RBP]), Dwarf_Word(r[REG_RSP]),
      Dwarf_Word(r[REG_R8]),  Dwarf_Word(r[REG_R9]),  Dwarf_Word(r[REG_R10]), Dwarf_Word(r[REG_R11]),
      Dwarf_Word(r[REG_R12]), Dwarf_Word(r[REG_R13]), Dwarf_Word(r[REG_R14]), Dwarf_Word(r[REG_R15]),
      Dwarf_Word(r[REG_RIP]),
  };
  return dwfl_thread_state_registers(thread, 0, 17, registers);
#else
  // Other processors would need their own register layout here.
  (void)thread;
  return false;
#endif
}

const Dwfl_Thread_Callbacks kThreadCallbacks = {
    NextThread, GetThread, ReadMemoryCallback, SetInitialRegisters, nullptr, nullptr,
};

// Null: separate debug files are searched in the default places, beside the
// modules and in the system's debug folder.
char* g_debugInfoPath = nullptr;

const Dwfl_Callbacks kProcessCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &g_debugInfoPath,
};

struct TFrameCollector {
  Dwfl* dwfl;
  uint64* frames;
  bool* activations;
  int32 maxFrames;
  int32 count;
};

int OnFrame(Dwfl_Frame* frame, void* arg) {
  TFrameCollector& collector = *static_cast<TFrameCollector*>(arg);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!dwfl_frame_pc(frame, &pc, &activation) || pc == 0) {
    return DWARF_CB_ABORT;
  }
  // A program counter outside every module means the walk ran off the stack.
  const Dwarf_Addr lookup = activation ? pc : pc - 1;
  if (dwfl_addrmodule(collector.dwfl, lookup) == nullptr) {
    return DWARF_CB_ABORT;
  }
  collector.frames[collector.count] = pc;
  collector.activations[collector.count] = activation;
  ++collector.count;
  return collector.count < collector.maxFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
}

Dwfl_Module* ModuleAt(Dwfl* dwfl, uint64 address) {
  return dwfl != nullptr ? dwfl_addrmodule(dwfl, address) : nullptr;
}

void CopyLimited(TString& out, const char* text) {
  if (std::strlen(text) <= static_cast<size_t>(kSymbolTextLimit)) {
    out = text;
  } else {
    out = TString(text).Mid(0, kSymbolTextLimit);
  }
}

// Cuts the parameter list (and a trailing " const" and the like) off a
// demangled name, so "TMainLoop::Run()" reads like the source does:
// "ns::Draw<void (*)(int)>(int) const" becomes "ns::Draw<void (*)(int)>".
void StripParameters(char* name) {
  // A part the compiler split off ("[clone .cold]") is named after its function.
  char* clone = std::strstr(name, " [clone ");
  if (clone != nullptr) {
    *clone = '\0';
  }
  size_t length = std::strlen(name);
  while (length > 0 && name[length - 1] != ')') {
    if (name[length - 1] == '>' || name[length - 1] == ']') {
      return;  // not a function signature we know how to trim
    }
    --length;
  }
  if (length == 0) {
    return;
  }
  int depth = 0;
  for (size_t i = length; i-- > 0;) {
    if (name[i] == ')') {
      ++depth;
    } else if (name[i] == '(') {
      --depth;
      if (depth == 0) {
        // "operator()" keeps its own pair: the list starts after it.
        if (i >= 8 && std::strncmp(name + i - 8, "operator", 8) == 0) {
          return;
        }
        name[i] = '\0';
        return;
      }
    }
  }
}

}  // namespace

TSymbolEngine& TSymbolEngine::Instance() {
  static TSymbolEngine engine;
  return engine;
}

TSymbolEngine::~TSymbolEngine() {
  if (m_state > 0 && m_dwfl != nullptr) {
    dwfl_end(m_dwfl);
    m_dwfl = nullptr;
    m_state = 0;
  }
}

bool TSymbolEngine::Init() {
  if (m_state != 0) {
    return m_state > 0;
  }
  m_state = -1;
  // The debug-file search would otherwise download from the servers named
  // here; a crashing program must not wait on the network.
  unsetenv("DEBUGINFOD_URLS");
  m_dwfl = dwfl_begin(&kProcessCallbacks);
  if (m_dwfl == nullptr) {
    return false;
  }
  dwfl_report_begin(m_dwfl);
  const int reported = dwfl_linux_proc_report(m_dwfl, getpid());
  dwfl_report_end(m_dwfl, nullptr, nullptr);
  bool anyModule = false;
  if (reported == 0) {
    dwfl_getmodules(
        m_dwfl,
        [](Dwfl_Module*, void**, const char*, Dwarf_Addr, void* found) {
          *static_cast<bool*>(found) = true;
          return int(DWARF_CB_ABORT);
        },
        &anyModule, 0);
  }
  if (!anyModule || !dwfl_attach_state(m_dwfl, nullptr, getpid(), &kThreadCallbacks, &g_walk)) {
    dwfl_end(m_dwfl);
    m_dwfl = nullptr;
    return false;
  }
  m_state = 1;
  return true;
}

void TSymbolEngine::Refresh() {
  if (m_state <= 0) {
    return;
  }
  // Modules loaded since (a graphics driver, say) join the list; those
  // unloaded leave it.
  dwfl_report_begin(m_dwfl);
  dwfl_linux_proc_report(m_dwfl, getpid());
  dwfl_report_end(m_dwfl, nullptr, nullptr);
}

bool TSymbolEngine::GetModuleName(uint64 address, TString& name) const {
  Dwfl_Module* module = ModuleAt(m_dwfl, address);
  if (module == nullptr) {
    return false;
  }
  const char* path = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (path == nullptr || path[0] == '\0') {
    return false;
  }
  const char* slash = std::strrchr(path, '/');
  CopyLimited(name, slash != nullptr ? slash + 1 : path);
  return true;
}

bool TSymbolEngine::GetSymbolName(uint64 address, TString& name, uint64& displacement) const {
  Dwfl_Module* module = ModuleAt(m_dwfl, address);
  if (module == nullptr) {
    return false;
  }
  GElf_Off offset = 0;
  GElf_Sym symbol;
  const char* raw = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
  if (raw == nullptr || raw[0] == '\0') {
    return false;
  }
  // Drop a symbol version ("__libc_start_main@@GLIBC_2.34").
  TString plain(raw);
  const int32 at = plain.Find("@");
  if (at > 0) {
    plain = plain.Mid(0, at);
  }
  int status = -1;
  char* demangled = abi::__cxa_demangle(plain.CStr(), nullptr, nullptr, &status);
  TString text;
  if (status == 0 && demangled != nullptr) {
    StripParameters(demangled);
    text = demangled;
  } else {
    text = plain;
  }
  std::free(demangled);
  text += "()";
  CopyLimited(name, text.CStr());
  displacement = offset;
  return true;
}

bool TSymbolEngine::GetSourceLine(uint64 address, TString& file, int32& line, int32& displacement) const {
  Dwfl_Module* module = ModuleAt(m_dwfl, address);
  if (module == nullptr) {
    return false;
  }
  // A line must belong to the function holding the address: code without
  // line records (start-up code, say) would otherwise borrow the last line
  // of whatever source lies before it.
  uint64 functionStart = 0;
  GElf_Off offset = 0;
  GElf_Sym symbol;
  if (dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr) != nullptr) {
    functionStart = address - offset;
  }
  for (int32 back = 0; back < 100 && uint64(back) <= address && address - back >= functionStart; ++back) {
    Dwfl_Line* record = dwfl_module_getsrc(module, address - back);
    if (record == nullptr) {
      continue;
    }
    Dwarf_Addr bias = 0;
    Dwarf_Line* row = dwfl_dwarf_line(record, &bias);
    bool endOfSequence = false;
    if (row != nullptr && dwarf_lineendsequence(row, &endOfSequence) == 0 && endOfSequence) {
      continue;  // the address lies past the end of the covered code
    }
    Dwarf_Addr rowAddress = 0;
    int lineNumber = 0;
    const char* source = dwfl_lineinfo(record, &rowAddress, &lineNumber, nullptr, nullptr, nullptr);
    if (source == nullptr || rowAddress < functionStart) {
      continue;
    }
    CopyLimited(file, source);
    line = lineNumber;
    displacement = back;
    return true;
  }
  return false;
}

int32 TSymbolEngine::CollectFrames(const ucontext_t& context, uint64* frames, bool* activations,
                                   int32 maxFrames) {
  if (!Init() || maxFrames <= 0) {
    return 0;
  }
  g_walk.context = &context;
  g_walk.threadId = static_cast<pid_t>(syscall(SYS_gettid));
  TFrameCollector collector = {m_dwfl, frames, activations, maxFrames, 0};
  // Ends with an error at the outermost frame on some systems; the frames
  // collected up to there are the trace either way.
  dwfl_getthread_frames(m_dwfl, g_walk.threadId, OnFrame, &collector);
  g_walk.context = nullptr;
  return collector.count;
}

bool TStackWalk::Begin(const ucontext_t& context) {
  m_index = 0;
  m_count = TSymbolEngine::Instance().CollectFrames(context, m_frames, m_activations, kMaxStackFrames);
  return m_count > 0;
}

bool TStackWalk::Next() {
  if (m_index + 1 >= m_count) {
    return false;
  }
  ++m_index;
  return true;
}

namespace {

// Digits of a number into a buffer of its own, without the C library.
template <typename Number>
const char* Digits(Number value, char (&buffer)[24]) {
  bool negative = false;
  if constexpr (std::is_signed_v<Number>) {
    negative = value < 0;
  }
  unsigned long long rest = static_cast<unsigned long long>(value);
  if (negative) {
    rest = 0ull - rest;
  }
  char* at = buffer + sizeof(buffer) - 1;
  *at = '\0';
  do {
    *--at = char('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative) {
    *--at = '-';
  }
  return at;
}

// Expands the template, handing each piece to append(text, length).
template <typename Append>
void ExpandFrameTemplate(const char* frameTemplate, const TStackFrameText& frame, Append append) {
  char digits[24];
  for (const char* p = frameTemplate; *p != '\0'; ++p) {
    if (*p != '%') {
      append(p, 1);
      continue;
    }
    const char next = p[1];
    const char* text = nullptr;
    if (next == 'm') {
      text = frame.module.CStr();
      ++p;
    } else if (next == 's' && p[2] == 'd') {
      text = Digits(frame.symbolDisplacement, digits);
      p += 2;
    } else if (next == 's') {
      text = frame.symbol.CStr();
      ++p;
    } else if (next == 'f') {
      text = frame.file.CStr();
      ++p;
    } else if (next == 'l' && p[2] == 'd') {
      text = Digits(frame.lineDisplacement, digits);
      p += 2;
    } else if (next == 'l') {
      text = Digits(frame.line, digits);
      ++p;
    } else if (next == '%') {
      text = "%";
      ++p;
    } else if (next == '\0') {
      text = "%";
    } else {
      append(p, 2);
      ++p;
      continue;
    }
    append(text, std::strlen(text));
  }
}

}  // namespace

TString FormatStackFrame(const char* frameTemplate, const TStackFrameText& frame) {
  std::string out;
  ExpandFrameTemplate(frameTemplate, frame, [&out](const char* text, size_t length) { out.append(text, length); });
  return TString(out.c_str());
}

TStackFrameText DescribeStackFrame(const TStackWalk& walk) {
  const TSymbolEngine& engine = TSymbolEngine::Instance();
  const uint64 lookup = walk.LookupAddress();
  TStackFrameText frame;
  if (!engine.GetModuleName(lookup, frame.module)) {
    frame.module = "?.?";
  }
  if (engine.GetSymbolName(lookup, frame.symbol, frame.symbolDisplacement)) {
    // Bytes from the function's start to the frame's own address.
    frame.symbolDisplacement += walk.Address() - lookup;
  } else {
    frame.symbol = "?()";
    frame.symbolDisplacement = 0;
  }
  if (!engine.GetSourceLine(lookup, frame.file, frame.line, frame.lineDisplacement)) {
    frame.file = " ";
    frame.line = 0;
    frame.lineDisplacement = 0;
  }
  return frame;
}

bool WriteStackTrace(FILE* stream, const ucontext_t& context) {
  TStackWalk walk;
  if (stream == nullptr || !walk.Begin(context)) {
    return false;
  }
  do {
    const TString line = FormatStackFrame(kStackFrameTemplate, DescribeStackFrame(walk));
    // Each line is handed on before the next lookup: should that lookup
    // fault, the lines written so far are in the file.
    if (std::fputs(line.CStr(), stream) < 0 || std::fflush(stream) != 0 || std::ferror(stream)) {
      break;
    }
  } while (walk.Next());
  return true;
}

bool WriteStackTrace(int descriptor, const ucontext_t& context) {
  // Kept outside the signal stack, and prepared before any fault.
  static TStackWalk walk;
  static char line[4 * kSymbolTextLimit + 256];
  if (descriptor < 0 || !walk.Begin(context)) {
    return false;
  }
  do {
    const TStackFrameText frame = DescribeStackFrame(walk);
    size_t length = 0;
    ExpandFrameTemplate(kStackFrameTemplate, frame, [&length](const char* text, size_t size) {
      const size_t room = sizeof(line) - 1 - length;
      const size_t taken = size < room ? size : room;
      std::memcpy(line + length, text, taken);
      length += taken;
    });
    // Each line is handed on before the next lookup: should that lookup
    // fault, the lines written so far are in the file.
    for (size_t at = 0; at < length;) {
      const ssize_t written = ::write(descriptor, line + at, length - at);
      if (written <= 0) {
        return true;
      }
      at += size_t(written);
    }
  } while (walk.Next());
  return true;
}
