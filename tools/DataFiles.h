// Shared pieces of the data builder: writing a file whole and only when its
// bytes changed, and uncompressed ".dds" textures. Every content generator
// (tools/content/*.cpp) writes through these.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/Types.h"

namespace databuild {

// Writes a file under exactly the name given (the game's own file streams
// would find "white.dds" in an existing "White.dds": the data folder holds
// both spellings), whole or not at all.
// A file that already holds exactly these bytes is left alone, so running the
// builder on every build touches nothing that did not change.
bool WriteBytes(const std::filesystem::path& path, const void* bytes, size_t size);
bool WriteText(const std::filesystem::path& path, const std::string& text);

// An uncompressed 32-bit A8R8G8B8 ".dds" of one level, rows top-down.
bool WriteDds(const std::filesystem::path& path, int32 width, int32 height, const std::vector<uint32>& argb);

}  // namespace databuild
