#pragma once
// TByteReader: a bounds-checked cursor over bytes held in memory.
//
// Loaders of outside bytes read through it so that no count or length in a
// file can make them read past the end: every read checks what remains, and
// the first failure stops the reader and keeps a description of what was
// being read. Values are little-endian, as they lie in memory.
#include <cstring>
#include <type_traits>

#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"

class TByteReader {
 public:
  TByteReader(const uint8* bytes, int32 size) : m_bytes(bytes), m_size(bytes != nullptr && size > 0 ? size : 0) {}

  bool HasFailed() const { return m_failed; }
  const TString& GetProblem() const { return m_problem; }
  int32 Remaining() const { return m_size - m_at; }
  int32 Position() const { return m_at; }

  // Marks the reader failed with a description (the first one is kept).
  bool Fail(const TString& problem) {
    if (!m_failed) {
      m_failed = true;
      m_problem = problem;
    }
    return false;
  }

  // Copies n bytes (n >= 0); false without reading when fewer remain.
  bool Read(void* destination, int32 n, const char* what) {
    if (m_failed) {
      return false;
    }
    if (n < 0 || n > Remaining()) {
      return Fail(TString::Formatted("file ends inside %s", what));
    }
    if (n > 0) {
      std::memcpy(destination, m_bytes + m_at, size_t(n));
    }
    m_at += n;
    return true;
  }

  template <typename T>
  bool ReadValue(T& value, const char* what) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain values are read raw");
    return Read(&value, int32(sizeof(T)), what);
  }

  // An int32 length (0..32767) and that many bytes, no terminator. A text
  // that holds a NUL byte ends there.
  bool ReadString(TString& string, const char* what);

  // Reads a count of records of at least minRecordBytes each: refused when
  // negative or when the remaining bytes cannot hold that many records, so a
  // damaged count never sizes an array beyond the file.
  bool ReadCount(int32& count, int32 minRecordBytes, const char* what);

  // A whole array of plain records: the count, checked as ReadCount does,
  // then the records in one copy straight into the array's storage.
  template <typename T>
  bool ReadArray(TArray<T>& array, const char* countName, const char* what) {
    int32 count = 0;
    if (!ReadCount(count, int32(sizeof(T)), countName)) {
      return false;
    }
    array.SetCount(count);
    return Read(array.Data(), count * int32(sizeof(T)), what);
  }

  static constexpr int32 kMaxStringLength = 0x7fff;

 private:
  const uint8* m_bytes;
  int32 m_size;
  int32 m_at = 0;
  bool m_failed = false;
  TString m_problem;
};
