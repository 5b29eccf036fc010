#pragma once
// Symbolic stack traces of a faulting thread, for the crash log.
//
// The walk starts from a saved processor context (the one a fault signal
// hands its handler), not from the code that writes the trace, so the trace
// shows the faulting function first. Unwinding and symbol lookups use
// elfutils' libdwfl: module, function, source file and line for each frame.
#include <ucontext.h>

#include <cstdio>

#include "core/String.h"
#include "core/Types.h"

struct Dwfl;

// At most this many frames per trace: a runaway recursion would otherwise
// fill the log with thousands of identical lines.
constexpr int32 kMaxStackFrames = 64;

// Module, symbol and file texts are cut to this many characters.
constexpr int32 kSymbolTextLimit = 511;

// The line written for each frame. %m module, %s function, %sd bytes into the
// function, %f source file, %l line, %ld lines stepped back to find one, %%
// a percent sign; % before any other character stays as it is.
constexpr const char* kStackFrameTemplate = "%m.%s + %sd bytes, in %f:line %l\n";

// The symbol handler of this process: the loaded modules with their symbols
// and line tables, and an unwinder over them. Set up on first use: the crash
// handler sets it up when it is installed, so a fault's report finds the
// module list ready instead of reading it inside the signal handler.
class TSymbolEngine {
 public:
  static TSymbolEngine& Instance();

  // Reports every module of the process once; a later call returns the first
  // outcome. True when symbols are available.
  bool Init();
  // Reads the module list again (after libraries were loaded); nothing
  // before Init has succeeded.
  void Refresh();

  // The module file containing the address, without its folder.
  bool GetModuleName(uint64 address, TString& name) const;
  // "Function()" (demangled, without parameters) and the bytes from its start.
  bool GetSymbolName(uint64 address, TString& name, uint64& displacement) const;
  // The source file and line; when the address itself has none, the nearest
  // of up to 99 bytes before it, and how many bytes back that was.
  bool GetSourceLine(uint64 address, TString& file, int32& line, int32& displacement) const;

  // Unwinds from the context: program counters of up to maxFrames frames,
  // innermost first, with whether each is the faulting frame itself (the
  // others are return addresses). Returns the number found.
  int32 CollectFrames(const ucontext_t& context, uint64* frames, bool* activations, int32 maxFrames);

  TSymbolEngine(const TSymbolEngine&) = delete;
  TSymbolEngine& operator=(const TSymbolEngine&) = delete;

 private:
  TSymbolEngine() = default;
  ~TSymbolEngine();

  int32 m_state = 0;  // 0 not yet, -1 failed, 1 ready
  Dwfl* m_dwfl = nullptr;
};

// One walk over the frames of a saved context.
class TStackWalk {
 public:
  // Prepares the walk and steps to the first frame (the faulting one).
  // False when there are no symbols or no frame.
  bool Begin(const ucontext_t& context);
  // Steps to the next frame; false at the end.
  bool Next();

  // The current frame's program counter.
  uint64 Address() const { return m_frames[m_index]; }
  // Where to look the frame up: a caller's return address may lie past the
  // end of its function (after a call that never returns), so callers are
  // looked up one byte back, at the call itself.
  uint64 LookupAddress() const { return m_activations[m_index] ? Address() : Address() - 1; }

 private:
  uint64 m_frames[kMaxStackFrames] = {};
  bool m_activations[kMaxStackFrames] = {};
  int32 m_count = 0;
  int32 m_index = 0;
};

// What one frame line shows; the texts hold the placeholders when a lookup
// failed ("?.?", "?()", " " and zeros).
struct TStackFrameText {
  TString module;
  TString symbol;
  uint64 symbolDisplacement = 0;
  TString file;
  int32 line = 0;
  int32 lineDisplacement = 0;
};

// Expands a frame template (see kStackFrameTemplate) for one frame.
TString FormatStackFrame(const char* frameTemplate, const TStackFrameText& frame);

// Looks up the texts of the walk's current frame.
TStackFrameText DescribeStackFrame(const TStackWalk& walk);

// Writes one line per frame of the context to the stream, straight, without
// the log's indentation. False, with nothing written, when the walk cannot
// start.
bool WriteStackTrace(FILE* stream, const ucontext_t& context);
// The same for the crash report: formatted into a buffer prepared before any
// fault and written with write(2), without stdio. The symbol lookups go
// through libdw and the demangler, which may still allocate.
bool WriteStackTrace(int descriptor, const ucontext_t& context);
