#include "core/FileStream.h"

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

TFileWriter::TFileWriter(const TString& path) : m_fileName(path) {
  // A unique name beside the target, so the rename stays on one file system.
  std::string name = std::string(NativePath(path).CStr()) + ".tmp-XXXXXX";
  const int descriptor = ::mkstemp(name.data());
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
  whole = std::fclose(m_file) == 0 && whole;
  m_file = nullptr;
  if (whole && std::rename(m_tempName.CStr(), NativePath(m_fileName).CStr()) == 0) {
    return true;
  }
  LogPrintf("TFileWriter::Close: could not write \"%s\"; the file is left as it was", m_fileName.CStr());
  ::unlink(m_tempName.CStr());
  return false;
}
