#pragma once
// TByteWriter: appends values to a byte array as they lie in memory
// (little-endian), the writing side of TByteReader. File writers build their
// bytes through it and hand the whole array to a TFileWriter.
#include <cstring>

#include "core/Array.h"
#include "core/String.h"
#include "core/Types.h"

class TByteWriter {
 public:
  explicit TByteWriter(TArray<uint8>& out) : m_out(out) {}

  void Bytes(const void* data, int32 n) {
    if (n <= 0) {
      return;
    }
    const int32 at = m_out.Count();
    m_out.SetCount(at + n);
    std::memcpy(m_out.Data() + at, data, size_t(n));
  }
  template <typename T>
  void Value(const T& value) {
    Bytes(&value, int32(sizeof(T)));
  }
  // An int32 length and that many bytes, no terminator.
  void String(const TString& text) {
    Value(text.Length());
    Bytes(text.CStr(), text.Length());
  }
  // An int32 count and the elements' bytes.
  template <typename T>
  void Array(const TArray<T>& array) {
    Value(array.Count());
    Bytes(array.Data(), array.Count() * int32(sizeof(T)));
  }

 private:
  TArray<uint8>& m_out;
};
