// The content generators of the data builder. Each file in tools/content/
// makes one area of the game's data (tasks, menus, characters, ...) and
// registers its generator with one static TGeneratorRegistration, so adding an
// area touches no shared list. The builder runs them in name order, which
// keeps its output independent of link order.
#pragma once

#include <filesystem>

namespace databuild {

// Builds its files into the data folder; false (with a line on standard
// error naming the file and the reason) when any of them could not be made.
using TGenerator = bool (*)(const std::filesystem::path& data);

class TGeneratorRegistration {
 public:
  TGeneratorRegistration(const char* name, TGenerator generate);
};

// Runs every registered generator; false when any failed (all still run).
bool RunRegisteredGenerators(const std::filesystem::path& data);

}  // namespace databuild
