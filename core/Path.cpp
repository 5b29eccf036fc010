#include "core/Path.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/Log.h"
#include "platform/Executable.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Index of the last separator in text, -1 when there is none.
int32 LastSeparator(const TString& text) {
  const char* chars = text.CStr();
  for (int32 i = text.Length() - 1; i >= 0; --i) {
    if (IsSeparator(chars[i])) {
      return i;
    }
  }
  return -1;
}

std::string MapSeparators(const char* path) {
  std::string mapped = path != nullptr ? path : "";
  for (char& c : mapped) {
    if (c == '\\') {
      c = '/';
    }
  }
  return mapped;
}

// Existence as spelt, without any case matching.
bool ExistsExactly(const std::string& nativePath) {
  struct stat info;
  return !nativePath.empty() && ::stat(nativePath.c_str(), &info) == 0;
}

// The entry of folder whose name equals name ignoring letter case (A-Z only:
// the program keeps the C locale, where strcasecmp folds nothing else); when
// several do, the byte-wise smallest, so the choice does not depend on the
// listing order. Empty when none does.
std::string FindIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    return std::string();
  }
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0 && (best.empty() || best > entry->d_name)) {
      best = entry->d_name;
    }
  }
  ::closedir(dir);
  return best;
}

// Matches the components of relative (below the existing folder base, which
// ends in "/") one at a time, taking the exact spelling when it exists and a
// spelling that differs only in letter case otherwise.
std::string ResolveBelow(std::string base, const std::string& relative) {
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t slash = relative.find('/', start);
    const size_t end = slash == std::string::npos ? relative.size() : slash;
    const std::string component = relative.substr(start, end - start);
    if (!component.empty() && component != "." && component != "..") {
      std::string chosen = component;
      if (!ExistsExactly(base + component)) {
        const std::string match = FindIgnoringCase(base, component);
        if (match.empty()) {
          // Nothing further down can exist: keep the rest as written.
          return base + relative.substr(start);
        }
        chosen = match;
      }
      base += chosen;
    } else {
      base += component;
    }
    if (slash == std::string::npos) {
      break;
    }
    base += '/';
    start = slash + 1;
  }
  return base;
}

TString& DataFolder() {
  static TString folder;
  return folder;
}

}  // namespace

TString PathJoin(const TString& directory, const TString& name) {
  const int32 length = directory.Length();
  if (length == 0) {
    return name;
  }
  if (IsSeparator(directory[length - 1])) {
    return directory + name;
  }
  return directory + "\\" + name;
}

TString GetDirectoryPart(const TString& path) {
  const int32 last = LastSeparator(path);
  if (last < 0) {
    return TString();
  }
  return path.Mid(0, last + 1);
}

TString GetFileNamePart(const TString& path) {
  const int32 last = LastSeparator(path);
  if (last < 0) {
    return path;
  }
  if (last + 1 >= path.Length()) {
    return TString();
  }
  return path.Mid(last + 1);
}

TString GetExeDirectory() {
  const std::string path = platform::ExecutablePath();
  if (path.empty()) {
    LogLine("GetExeDirectory: cannot read /proc/self/exe");
    return TString();
  }
  return GetDirectoryPart(TString(path.c_str()));
}

TString SafeFileName(const TString& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string safe;
  for (const char* c = name.CStr(); *c != '\0'; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
    if (plain) {
      safe += char(byte);
    } else {
      safe += '%';
      safe += kHex[byte >> 4];
      safe += kHex[byte & 15];
    }
  }
  return TString(safe.c_str());
}

TString NativePath(const char* path) {
  const std::string mapped = MapSeparators(path);
  if (mapped.empty() || ExistsExactly(mapped)) {
    return TString(mapped.c_str());
  }
  const std::string folder = MapSeparators(GetDataFolder().CStr());
  if (folder.empty() || folder.back() != '/' || mapped.compare(0, folder.size(), folder) != 0) {
    return TString(mapped.c_str());
  }
  return TString(ResolveBelow(folder, mapped.substr(folder.size())).c_str());
}

bool FileExists(const char* path) { return ExistsExactly(NativePath(path).CStr()); }

bool DeleteFileForce(const char* path) {
  const TString native = NativePath(path);
  struct stat info;
  if (::stat(native.CStr(), &info) != 0) {
    return false;
  }
  if ((info.st_mode & S_IWUSR) == 0) {
    ::chmod(native.CStr(), (info.st_mode & 07777) | S_IWUSR);
  }
  return ::unlink(native.CStr()) == 0;
}

void CreateDirectories(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    return;
  }
  const std::string text = path;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool atEnd = i == text.size();
    if (!atEnd && !IsSeparator(text[i])) {
      continue;
    }
    if (atEnd && IsSeparator(text[i - 1])) {
      break;  // the last separator already gave the whole path
    }
    if (i == 0) {
      continue;  // a leading separator gives no prefix
    }
    const TString prefix = NativePath(text.substr(0, i).c_str());
    if (!ExistsExactly(prefix.CStr())) {
      ::mkdir(prefix.CStr(), 0777);  // a failure leaves it to the next prefix
    }
  }
}

const TString& GetDataFolder() {
  TString& folder = DataFolder();
  if (folder.IsEmpty()) {
    folder = GetExeDirectory() + "Data/";
    if (!ExistsExactly(MapSeparators(folder.CStr()))) {
      folder = "./Data/";
    }
  }
  return folder;
}

void SetDataFolder(const TString& folder) { DataFolder() = folder; }

struct TFileFinder::TSearch {
  DIR* dir = nullptr;
  std::string folder;    // native form, never empty
  std::string wildcard;  // the name part of the pattern
};

TFileFinder::TFileFinder(const TString& pattern)
    : m_pattern(pattern), m_directory(GetDirectoryPart(pattern)) {}

TFileFinder::~TFileFinder() {
  if (m_search != nullptr) {
    if (m_search->dir != nullptr) {
      ::closedir(m_search->dir);
    }
    delete m_search;
  }
}

bool TFileFinder::Next() {
  if (m_finished) {
    return false;
  }
  if (m_search == nullptr) {
    m_search = new TSearch;
    m_search->folder = m_directory.IsEmpty() ? std::string("./") : std::string(NativePath(m_directory).CStr());
    m_search->wildcard = GetFileNamePart(m_pattern).CStr();
    m_search->dir = ::opendir(m_search->folder.c_str());
  }
  if (m_search->dir == nullptr) {
    m_finished = true;
    return false;
  }
  while (const dirent* entry = ::readdir(m_search->dir)) {
    if (::fnmatch(m_search->wildcard.c_str(), entry->d_name, 0) != 0) {
      continue;
    }
    m_entry = TFindData();
    m_entry.fileName = entry->d_name;
    struct stat info;
    if (::stat((m_search->folder + entry->d_name).c_str(), &info) == 0) {
      m_entry.isDirectory = S_ISDIR(info.st_mode);
      m_entry.lastWriteTime = int64(info.st_mtime);
    }
    return true;
  }
  ::closedir(m_search->dir);
  m_search->dir = nullptr;
  m_finished = true;
  return false;
}

TString TFileFinder::GetPath() const { return m_directory + m_entry.fileName; }
