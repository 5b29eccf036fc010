#pragma once
// Helpers for tests that touch files: a scratch folder removed afterwards, and
// a recorder of the error boxes shown meanwhile.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Log.h"

namespace testfiles {

namespace fs = std::filesystem;

// A fresh folder of its own, with its path ending in "/".
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> serial{0};
    m_path = fs::temp_directory_path() /
             ("zephrane-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder itself, to join paths onto.
  const fs::path& Folder() const { return m_path; }

  // The folder with a trailing "/", or a path inside it.
  std::string Path(const std::string& relative = "") const { return m_path.string() + "/" + relative; }

  // Writes bytes to a file inside the folder, creating the folders on the way.
  void Write(const std::string& relative, const std::string& bytes) const {
    const fs::path file = m_path / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }

  std::string Read(const std::string& relative) const {
    std::ifstream in(m_path / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The lines of a text file inside the folder; none when it is missing.
  std::vector<std::string> Lines(const std::string& relative) const {
    std::ifstream in(m_path / relative);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  // Names of the entries of a folder inside this one, sorted.
  std::vector<std::string> List(const std::string& relative = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path / relative)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path m_path;
};

// Little-endian bytes of plain values, for building files by hand.
template <typename T>
std::string Bytes(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}
inline std::string LengthPrefixed(const std::string& text) { return Bytes(int32_t(text.size())) + text; }

// Records the texts of the error boxes shown while it lives.
class ErrorBoxes {
 public:
  ErrorBoxes() {
    m_previous = SetErrorSink([this](const char*, const char* message) { m_messages.emplace_back(message); });
  }
  ~ErrorBoxes() { SetErrorSink(m_previous); }
  ErrorBoxes(const ErrorBoxes&) = delete;
  ErrorBoxes& operator=(const ErrorBoxes&) = delete;

  const std::vector<std::string>& Messages() const { return m_messages; }
  void Clear() { m_messages.clear(); }

 private:
  std::vector<std::string> m_messages;
  TErrorSink m_previous;
};

}  // namespace testfiles
