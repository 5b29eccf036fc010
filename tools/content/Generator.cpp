#include "tools/content/Generator.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace databuild {

namespace {

struct TEntry {
  const char* name;
  TGenerator generate;
};

// A function-local list, so registrations from other files' static objects
// never run before it exists.
std::vector<TEntry>& Registry() {
  static std::vector<TEntry> entries;
  return entries;
}

}  // namespace

TGeneratorRegistration::TGeneratorRegistration(const char* name, TGenerator generate) {
  Registry().push_back({name, generate});
}

bool RunRegisteredGenerators(const std::filesystem::path& data) {
  std::vector<TEntry> entries = Registry();
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return std::strcmp(a.name, b.name) < 0; });
  bool ok = true;
  for (const TEntry& entry : entries) {
    ok = entry.generate(data) && ok;
  }
  return ok;
}

}  // namespace databuild
