#include <gtest/gtest.h>
#include <ucontext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/StackTrace.h"

// The program's first code, from the C run time's start-up object, which has
// symbols but no line records.
extern "C" void _start();

namespace {

std::vector<std::string> TraceLines(const ucontext_t& context, bool* written) {
  FILE* stream = std::tmpfile();
  EXPECT_NE(stream, nullptr);
  *written = WriteStackTrace(stream, context);
  std::rewind(stream);
  std::vector<std::string> lines;
  char buffer[2048];
  while (std::fgets(buffer, sizeof(buffer), stream) != nullptr) {
    lines.emplace_back(buffer);
  }
  std::fclose(stream);
  return lines;
}

// The trace of a saved context is written while the frames it names are still
// on the stack, as in the crash handler: a walk over frames that have
// returned would read whatever the later calls left there.
__attribute__((noinline)) std::vector<std::string> TraceOrigin(bool* written) {
  ucontext_t context;
  getcontext(&context);
  std::vector<std::string> lines = TraceLines(context, written);
  asm volatile("" ::: "memory");
  return lines;
}

__attribute__((noinline)) std::vector<std::string> RecurseThenTrace(int depth, bool* written) {
  std::vector<std::string> lines;
  if (depth > 0) {
    lines = RecurseThenTrace(depth - 1, written);
  } else {
    ucontext_t context;
    getcontext(&context);
    lines = TraceLines(context, written);
  }
  asm volatile("" ::: "memory");
  return lines;
}

__attribute__((noinline)) void SaveContext(ucontext_t* context) {
  getcontext(context);
  asm volatile("" ::: "memory");
}

TEST(StackTrace, NamesModuleFunctionFileAndLineFromTheSavedContext) {
  bool written = false;
  const std::vector<std::string> lines = TraceOrigin(&written);
  ASSERT_TRUE(written);
  ASSERT_GE(lines.size(), 2u);
  // The walk starts where the context was saved, not where the trace is written.
  EXPECT_EQ(lines[0].rfind("core_tests.(anonymous namespace)::TraceOrigin() + ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" bytes, in "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("StackTraceTest.cpp:line "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].back(), '\n');
  // The caller comes next, looked up at its call.
  EXPECT_NE(lines[1].find("NamesModuleFunctionFileAndLineFromTheSavedContext"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("StackTraceTest.cpp:line "), std::string::npos) << lines[1];
}

TEST(StackTrace, StopsAtTheFrameLimit) {
  bool written = false;
  const std::vector<std::string> lines = RecurseThenTrace(kMaxStackFrames + 20, &written);
  ASSERT_TRUE(written);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kMaxStackFrames));
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("RecurseThenTrace() + "), std::string::npos) << line;
  }
}

TEST(StackTrace, WalkThatCannotStartWritesNothing) {
  // A context whose program counter lies in no module gives no first frame.
  ucontext_t context;
  SaveContext(&context);
#if defined(__x86_64__)
  context.uc_mcontext.gregs[REG_RIP] = 0x10;
  bool written = true;
  const std::vector<std::string> lines = TraceLines(context, &written);
  EXPECT_FALSE(written);
  EXPECT_TRUE(lines.empty());
#endif
}

TEST(StackTrace, FrameTemplatePlaceholders) {
  TStackFrameText frame;
  frame.module = "zephrane";
  frame.symbol = "TMainLoop::Run()";
  frame.symbolDisplacement = 42;
  frame.file = "/src/game/MainLoop.cpp";
  frame.line = 120;
  frame.lineDisplacement = 3;
  TStackFrameText unknown;  // what a frame without any lookup shows
  unknown.module = "?.?";
  unknown.symbol = "?()";
  unknown.file = " ";
  const struct {
    const char* frameTemplate;
    const TStackFrameText* frame;
    const char* expected;
  } cases[] = {
      {kStackFrameTemplate, &frame, "zephrane.TMainLoop::Run() + 42 bytes, in /src/game/MainLoop.cpp:line 120\n"},
      {kStackFrameTemplate, &unknown, "?.?.?() + 0 bytes, in  :line 0\n"},
      {"%l/%ld %sd%s", &frame, "120/3 42TMainLoop::Run()"},
      {"100%% %x %", &frame, "100% %x %"},
      {"", &frame, ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(FormatStackFrame(c.frameTemplate, *c.frame).CStr(), c.expected) << c.frameTemplate;
  }
}

TEST(StackTrace, SymbolEngineLooksUpThisProgram) {
  TSymbolEngine& engine = TSymbolEngine::Instance();
  ASSERT_TRUE(engine.Init());
  EXPECT_TRUE(engine.Init());  // a second call keeps the outcome
  const uint64 address = reinterpret_cast<uint64>(&TraceOrigin) + 4;
  TString module;
  TString symbol;
  uint64 displacement = 0;
  TString file;
  int32 line = 0;
  int32 lineDisplacement = -1;
  ASSERT_TRUE(engine.GetModuleName(address, module));
  EXPECT_STREQ(module.CStr(), "core_tests");
  ASSERT_TRUE(engine.GetSymbolName(address, symbol, displacement));
  EXPECT_STREQ(symbol.CStr(), "(anonymous namespace)::TraceOrigin()");
  EXPECT_EQ(displacement, 4u);
  ASSERT_TRUE(engine.GetSourceLine(address, file, line, lineDisplacement));
  EXPECT_NE(std::string(file.CStr()).find("StackTraceTest.cpp"), std::string::npos) << file.CStr();
  EXPECT_GT(line, 0);
  EXPECT_EQ(lineDisplacement, 0);
  // Code without line records gets no line, not the last line of the source
  // before it.
  const uint64 startUp = reinterpret_cast<uint64>(&_start) + 8;
  ASSERT_TRUE(engine.GetSymbolName(startUp, symbol, displacement));
  EXPECT_STREQ(symbol.CStr(), "_start()");
  EXPECT_FALSE(engine.GetSourceLine(startUp, file, line, lineDisplacement));
  // Nothing is mapped at the first page.
  EXPECT_FALSE(engine.GetModuleName(0x10, module));
  EXPECT_FALSE(engine.GetSymbolName(0x10, symbol, displacement));
  EXPECT_FALSE(engine.GetSourceLine(0x10, file, line, lineDisplacement));
}

}  // namespace
