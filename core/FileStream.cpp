#include "core/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "platform/RegularFile.h"

TFileReader::TFileReader(const TString& path) : m_fileName(path) {
  // A folder (an empty resource name resolves to the data folder itself), a
  // device or a pipe has no length to read against: it is treated like a
  // missing file.
  const int descriptor = platform::OpenRegularFile(NativePath(path).CStr());
  if (descriptor < 0) {
    return;
  }
  m_file = ::fdopen(descriptor, "rb");
  if (m_file == nullptr) {
    ::close(descriptor);
  }
}

TFileReader::~TFileReader() {
  if (m_file != nullptr) {
    std::fclose(m_file);
  }
}

void TFileReader::Fail() {
  if (!m_failed) {
    m_failed = true;
    ShowErrorBox(TString::Formatted("Error while reading file.\n  \"%s\"\n\nEnd of file", m_fileName.CStr()));
  }
  g_assertFailed = 1;
}

bool TFileReader::Read(void* destination, int32 n) {
  if (!Check(n > 0 && destination != nullptr)) {
    return false;
  }
  if (m_failed || m_file == nullptr || std::fread(destination, 1, size_t(n), m_file) != size_t(n)) {
    // Whatever came before the end is not a value either: hand out zeros.
    std::memset(destination, 0, size_t(n));
    Fail();
    return false;
  }
  return true;
}

bool TFileReader::ReadRemaining(TArray<uint8>& bytes) {
  bytes.SetCount(GetRemaining());
  if (bytes.Count() > 0 && !Read(bytes.Data(), bytes.Count())) {
    bytes.Clear();
    return false;
  }
  return true;
}

int32 TFileReader::GetRemaining() const {
  if (m_file == nullptr || m_failed) {
    return 0;
  }
  const long at = std::ftell(m_file);
  if (at < 0 || std::fseek(m_file, 0, SEEK_END) != 0) {
    return 0;
  }
  const long end = std::ftell(m_file);
  std::fseek(m_file, at, SEEK_SET);
  if (end < at) {
    return 0;
  }
  // Files beyond 2 GiB are no game data; their tail is not offered.
  return end - at > 0x7fffffffL ? 0x7fffffff : int32(end - at);
}

bool TFileReader::ReadString(TString& string) {
  string.Clear();
  int32 length = 0;
  if (!ReadValue(length)) {
    return false;
  }
  if (!Check(length >= 0 && length <= kMaxStringLength)) {
    return false;
  }
  if (length == 0) {
    return true;
  }
  std::string buffer(size_t(length), '\0');
  if (!Read(buffer.data(), length)) {
    return false;
  }
  string = buffer.c_str();
  return true;
}

namespace {

// The pattern text with every wildcard character taken literally.
TString EscapeWildcards(const TString& text) {
  std::string escaped;
  for (const char* c = text.CStr(); *c != '\0'; ++c) {
    if (*c == '*' || *c == '?' || *c == '[' || *c == ']' || *c == '\\') {
      escaped += '\\';
    }
    escaped += *c;
  }
  return TString(escaped.c_str());
}

// A new temporary file for the native target path, created exclusively and
// locked; -1 when none can be made. The lock tells a cleaner running at the
// same moment that this file is in use; should a cleaner still have removed
// it between its creation and the lock, another one is made.
int CreateLockedTemporary(const std::string& target, std::string& name) {
  for (int32 attempt = 0; attempt < 4; ++attempt) {
    name = target + ".tmp-XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
      return -1;
    }
    struct stat info;
    if (::flock(descriptor, LOCK_EX) == 0 && ::fstat(descriptor, &info) == 0 && info.st_nlink > 0) {
      return descriptor;
    }
    ::close(descriptor);
  }
  return -1;
}

}  // namespace

TString TemporaryFilePattern(const TString& filePattern) { return filePattern + ".tmp-??????"; }

int32 RemoveStaleTemporaryFiles(const TString& folder, const TString& pattern) {
  const TString directory = PathJoin(folder, "");
  const std::string nativeFolder = directory.IsEmpty() ? std::string("./") : std::string(NativePath(directory).CStr());
  int32 removed = 0;
  TFileFinder finder(directory + pattern);
  while (finder.Next()) {
    const std::string path = nativeFolder + finder.GetEntry().fileName.CStr();
    // Never through a link, never another user's file, never one a writer
    // still holds.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
      continue;
    }
    struct stat info;
    const bool ours = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                      info.st_nlink > 0;
    if (ours && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(descriptor);
  }
  if (removed > 0) {
    LogPrintf("Removed %i temporary files that interrupted saves left in %s", removed, nativeFolder.c_str());
  }
  return removed;
}

TFileWriter::TFileWriter(const TString& path) : m_fileName(path) {
  // Leftovers of earlier writes of this file that were cut short.
  RemoveStaleTemporaryFiles(GetDirectoryPart(path), TemporaryFilePattern(EscapeWildcards(GetFileNamePart(path))));
  // A unique name beside the target, so the rename stays on one file system.
  std::string name;
  const int descriptor = CreateLockedTemporary(NativePath(path).CStr(), name);
  if (descriptor < 0) {
    return;
  }
  // mkstemp makes the file private to its owner; the finished file is one
  // the player may copy and share like any other.
  ::fchmod(descriptor, 0644);
  m_file = ::fdopen(descriptor, "wb");
  if (m_file == nullptr) {
    ::close(descriptor);
    ::unlink(name.c_str());
    return;
  }
  m_tempName = name.c_str();
}

TFileWriter::~TFileWriter() { Close(); }

bool TFileWriter::Write(const void* bytes, int32 n) {
  if (m_file == nullptr || !Check(n >= 0 && (bytes != nullptr || n == 0))) {
    return false;
  }
  if (n > 0 && std::fwrite(bytes, 1, size_t(n), m_file) != size_t(n)) {
    m_writeFailed = true;
    return false;
  }
  return true;
}

bool TFileWriter::WriteString(const TString& string) {
  const int32 length = string.Length();
  if (!Check(length <= TFileReader::kMaxStringLength)) {
    return false;
  }
  const bool lengthWritten = WriteValue(length);
  return Write(string.CStr(), length) && lengthWritten;
}

bool TFileWriter::Close() {
  if (m_file == nullptr) {
    return false;
  }
  bool whole = !m_writeFailed;
  whole = std::fflush(m_file) == 0 && whole;
  whole = ::fsync(::fileno(m_file)) == 0 && whole;
  // Renamed while still open: the lock keeps a cleaner from taking the file
  // until it has its name. Once synced and renamed the file is whole.
  const bool placed = whole && std::rename(m_tempName.CStr(), NativePath(m_fileName).CStr()) == 0;
  if (!placed) {
    ::unlink(m_tempName.CStr());
  }
  std::fclose(m_file);
  m_file = nullptr;
  if (!placed) {
    LogPrintf("TFileWriter::Close: could not write \"%s\"; the file is left as it was", m_fileName.CStr());
  }
  return placed;
}
