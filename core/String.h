#pragma once
// TString: the engine's one text type.
//
// A copy-on-write string: copies share one counted representation and only
// the first write to a shared one copies it, so passing strings by value costs
// one increment. All empty strings share one static representation. The
// counts are plain integers: a representation belongs to one thread at a time.
#include <cstdarg>

#include "core/Types.h"

struct TStringRep {
  int32 length = 0;        // bytes including the terminating NUL
  char* data = nullptr;    // capacity RoundUp16(length); null when length is 0
  int32 refCount = 0;

  // Stores n as the length and resizes the buffer only when the rounded
  // capacity changes; bytes up to the smaller capacity survive.
  void SetLength(int32 n);
};

class TString {
 public:
  TString();
  TString(const char* text);  // NOLINT: implicit on purpose, texts are passed as literals everywhere
  TString(const TString& other);
  TString(TString&& other) noexcept;
  ~TString();

  TString& operator=(const TString& other);
  TString& operator=(TString&& other) noexcept;
  TString& operator=(const char* text);
  TString& operator+=(const TString& other);
  TString& operator+=(const char* text);

  // Releases the text and points at the shared empty representation again.
  void Clear();

  // Number of characters, without the terminating NUL.
  int32 Length() const;
  bool IsEmpty() const { return Length() == 0; }
  // The NUL-terminated text. Sets the check flag on a representation without
  // buffer and returns the pointer anyway.
  const char* CStr() const;
  char operator[](int32 index) const;

  // Index of the first occurrence of pattern at or after start, else -1.
  int32 Find(const char* pattern, int32 start = 0) const;
  // At most count characters from start; a count of 0 takes the rest.
  TString Mid(int32 start, int32 count = 0) const;

  // printf-style formatting into this string; results longer than 2047
  // characters are cut to their first 2047.
  TString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  TString& FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  static TString Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // Ensures this string holds the only reference to its representation.
  void MakeUnique();

  // Introspection for tests and diagnostics.
  int32 Capacity() const;
  int32 RefCount() const { return m_rep->refCount; }
  bool SharesWith(const TString& other) const { return m_rep == other.m_rep; }
  bool IsSharedEmpty() const;

  static constexpr int32 kFormatLimit = 2047;

 private:
  void Release();
  void Append(const char* text, int32 count);

  TStringRep* m_rep;
};

TString operator+(const TString& left, const TString& right);
TString operator+(const TString& left, const char* right);
bool operator==(const TString& left, const TString& right);
bool operator==(const TString& left, const char* right);
inline bool operator!=(const TString& left, const TString& right) { return !(left == right); }
inline bool operator!=(const TString& left, const char* right) { return !(left == right); }
