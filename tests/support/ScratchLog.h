#pragma once
// Points the file half of the log at a scratch file for as long as it lives,
// and reads back what landed there. ctest runs the tests of one folder side by
// side in the same working folder, so each capture gets a file of its own
// instead of sharing "Log.txt".
#include <string>
#include <vector>

#include "core/Log.h"
#include "support/ScratchFolder.h"

namespace testfiles {

class ScratchLog {
 public:
  ScratchLog() : m_path(m_folder.Path(kFile)) { m_open = OpenLogFile(m_path.c_str()); }
  ~ScratchLog() { CloseLogFile(); }
  ScratchLog(const ScratchLog&) = delete;
  ScratchLog& operator=(const ScratchLog&) = delete;

  // False when the file could not be opened; the log then writes to standard
  // error only.
  bool IsOpen() const { return m_open; }
  const std::string& Path() const { return m_path; }

  // Everything logged into the file so far.
  std::string Text() const {
    FlushLog();
    return m_folder.Read(kFile);
  }

  std::vector<std::string> Lines() const {
    FlushLog();
    return m_folder.Lines(kFile);
  }

  // How many lines hold the text.
  int Count(const std::string& text) const {
    int count = 0;
    for (const std::string& line : Lines()) {
      count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
  }

 private:
  static constexpr const char* kFile = "Log.txt";

  ScratchFolder m_folder;
  std::string m_path;
  bool m_open = false;
};

}  // namespace testfiles
