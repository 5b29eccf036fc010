// Engine-core containers and text: the costs every other subsystem pays.
#include <benchmark/benchmark.h>

#include "core/Array.h"
#include "core/HashName.h"
#include "core/String.h"

// Each timed pass grows its string or array from empty and destroys it again, so set-up and
// teardown count along with the appends.
static void BM_StringAppend(benchmark::State& state) {
  for (auto _ : state) {
    TString s;
    for (int i = 0; i < state.range(0); ++i) {
      s += "ab";
    }
    benchmark::DoNotOptimize(s.CStr());
  }
}
// Each append adds two characters, so the finished strings hold 32 and 2048.
BENCHMARK(BM_StringAppend)->Arg(16)->Arg(1024);

static void BM_ArrayAppend(benchmark::State& state) {
  for (auto _ : state) {
    TArray<int> a;
    for (int i = 0; i < state.range(0); ++i) {
      a.Append(i);
    }
    // Handing out the pointer keeps the compiler from discarding the array as unused.
    benchmark::DoNotOptimize(a.Data());
  }
}
BENCHMARK(BM_ArrayAppend)->Arg(1024)->Arg(65536);

static void BM_HashName(benchmark::State& state) {
  const char* name = "Event_TouchedByFairy";
  for (auto _ : state) {
    benchmark::DoNotOptimize(HashName(name));
  }
}
BENCHMARK(BM_HashName);
