/*
 * Implements copy-on-write text on counted representations. Copying a string moves a pointer and
 * raises a count, while the paths that write characters first call MakeUnique, then SetLength,
 * then store the terminating NUL themselves. The stored length includes that NUL, so an empty text
 * has length 1 and much of the arithmetic adds or subtracts 1. Release gives up a reference but
 * leaves m_rep pointing at it, so every caller except the destructor must store another
 * representation straight afterwards.
 */
#include "core/String.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/Memory.h"

namespace {

// The shared empty representation: built on first use, before any static
// string of the program, and never freed while the program runs. Its count
// starts at 1 for the static's own reference.
struct TEmptyRep {
  // A real buffer holding a NUL, not a null pointer, lets CStr and the comparisons treat an empty
  // string like any other.
  char buffer[16] = {0};
  TStringRep rep;
  TEmptyRep() {
    rep.length = 1;
    rep.data = buffer;
    rep.refCount = 1;
  }
};

TStringRep* EmptyRep() {
  static TEmptyRep* empty = new TEmptyRep();  // outlives every static TString
  return &empty->rep;
}

// The length starts at 0 and data at null, so the first SetLength sees a capacity of 0 and
// allocates.
TStringRep* NewRep() {
  void* memory = MemAlloc(MEM_STRING, sizeof(TStringRep));
  TStringRep* rep = new (memory) TStringRep();
  rep->refCount = 1;
  return rep;
}

// A private copy of source with a count of 1.
TStringRep* CopyRep(const TStringRep* source) {
  TStringRep* rep = NewRep();
  if (source->length != 0) {
    rep->SetLength(source->length);
    std::memcpy(rep->data, source->data, size_t(source->length));
  }
  return rep;
}

// Callers ignore the result; they call this for the flag that Check sets when a representation has
// no buffer.
bool HasText(const TStringRep* rep) { return Check(rep->data != nullptr && rep->length > 0); }

}  // namespace

// With capacities in steps of 16, going from length 6 to 16 keeps the buffer, while going to 17
// reallocates it to 32 bytes. The terminating NUL is left to the caller, and the representation
// must be unshared, since its other holders would see the change.
void TStringRep::SetLength(int32 n) {
  const int32 oldCapacity = RoundUp16(length);
  const int32 newCapacity = RoundUp16(n);
  length = n;
  if (oldCapacity == newCapacity) {
    return;
  }
  if (data != nullptr && newCapacity > 0) {
    data = static_cast<char*>(MemRealloc(MEM_STRING, data, size_t(newCapacity)));
  } else if (data != nullptr) {
    MemFree(MEM_STRING, data);
    data = nullptr;
  } else if (newCapacity > 0) {
    data = static_cast<char*>(MemAlloc(MEM_STRING, size_t(newCapacity)));
  }
}

TString::TString() : m_rep(EmptyRep()) { ++m_rep->refCount; }

// Delegating first gives m_rep a valid value, which the assignment needs because it reads and
// releases the old representation.
TString::TString(const char* text) : TString() { *this = text; }

TString::TString(const TString& other) : m_rep(other.m_rep) { ++m_rep->refCount; }

// The source is pointed at the shared empty representation, so it stays usable and its destructor
// has a reference to give up.
TString::TString(TString&& other) noexcept : m_rep(other.m_rep) {
  other.m_rep = EmptyRep();
  ++other.m_rep->refCount;
}

TString::~TString() { Release(); }

void TString::Release() {
  TStringRep* rep = m_rep;
  if (rep == EmptyRep()) {
    // The shared empty representation is never freed.
    Check(--rep->refCount > 0);
    return;
  }
  // The representation was built by placement new in MemAlloc memory, so it is destroyed by hand
  // and returned with MemFree; its text buffer must go first, while data can still be read.
  if (--rep->refCount == 0) {
    MemFree(MEM_STRING, rep->data);
    rep->~TStringRep();
    MemFree(MEM_STRING, rep);
  }
}

void TString::Clear() {
  Release();
  m_rep = EmptyRep();
  ++m_rep->refCount;
}

TString& TString::operator=(const TString& other) {
  // Take the new reference before dropping the old one: self-assignment safe.
  TStringRep* rep = other.m_rep;
  ++rep->refCount;
  Release();
  m_rep = rep;
  return *this;
}

// Swapping touches no counts: the old text of this string moves to other and lives until other is
// changed or destroyed.
TString& TString::operator=(TString&& other) noexcept {
  if (this != &other) {
    std::swap(m_rep, other.m_rep);
  }
  return *this;
}

// Null counts as empty text. Assigning "" still makes a private representation of length 1, so
// IsEmpty is then true but IsSharedEmpty is false; Clear is the way back to the shared one.
TString& TString::operator=(const char* text) {
  if (text == nullptr) {
    text = "";
  }
  const int32 count = int32(std::strlen(text));
  if (text >= m_rep->data && text < m_rep->data + m_rep->length) {
    // Assigning a piece of our own text: keep it alive through the copy.
    TString keep(*this);
    // The extra reference held by keep makes the count at least 2, so this call must copy, and the
    // bytes text points at stay untouched during the resize.
    MakeUnique();
    m_rep->SetLength(count + 1);
    std::memmove(m_rep->data, keep.m_rep->data + (text - keep.m_rep->data), size_t(count));
  } else {
    MakeUnique();
    m_rep->SetLength(count + 1);
    std::memcpy(m_rep->data, text, size_t(count));
  }
  m_rep->data[count] = '\0';
  return *this;
}

// The shared empty representation is copied too, as writing into it would change every string that
// uses it. Call this before any write through m_rep; the copy keeps the text and the length.
void TString::MakeUnique() {
  if (m_rep->refCount == 1 && m_rep != EmptyRep()) {
    return;
  }
  TStringRep* copy = CopyRep(m_rep);
  Release();
  m_rep = copy;
}

// The new text starts on the old NUL: "ab" plus "cde" goes from length 3 to 6, copies to offset 6
// - 3 - 1 = 2 and ends with a NUL at offset 5. Count excludes any NUL of text.
void TString::Append(const char* text, int32 count) {
  const bool own = m_rep->data != nullptr && text >= m_rep->data && text < m_rep->data + m_rep->length;
  if (own) {
    // Appending (a piece of) our own text: keep the old buffer alive while
    // this string gets a new one.
    const TString source(*this);
    // An offset is kept because the text may also come from another TString sharing this
    // representation; source holds the same buffer, so the offset fits it.
    const ptrdiff_t offset = text - source.m_rep->data;
    MakeUnique();
    const int32 oldLength = m_rep->length;
    m_rep->SetLength(oldLength + count);
    std::memcpy(m_rep->data + oldLength - 1, source.m_rep->data + offset, size_t(count));
  } else {
    MakeUnique();
    m_rep->SetLength(m_rep->length + count);
    std::memcpy(m_rep->data + m_rep->length - count - 1, text, size_t(count));
  }
  m_rep->data[m_rep->length - 1] = '\0';
}

TString& TString::operator+=(const TString& other) {
  HasText(other.m_rep);
  Append(other.CStr(), other.Length());
  return *this;
}

TString& TString::operator+=(const char* text) {
  if (text == nullptr) {
    text = "";
  }
  Append(text, int32(std::strlen(text)));
  return *this;
}

int32 TString::Length() const { return m_rep->length - 1; }

const char* TString::CStr() const {
  HasText(m_rep);
  return m_rep->data != nullptr ? m_rep->data : "";
}

// The terminating NUL may be read: for "abc" index 3 gives NUL quietly, while index 4 gives NUL
// and fails the Check.
char TString::operator[](int32 index) const {
  if (!Check(index >= 0 && index < m_rep->length)) {
    return '\0';
  }
  return m_rep->data[index];
}

int32 TString::Capacity() const { return RoundUp16(m_rep->length); }

bool TString::IsSharedEmpty() const { return m_rep == EmptyRep(); }

// An empty pattern matches at start, but a start at or past the end gives -1 first, so nothing is
// found in an empty string.
int32 TString::Find(const char* pattern, int32 start) const {
  const int32 length = Length();
  if (pattern == nullptr || start < 0 || start >= length) {
    return -1;
  }
  const int32 patternLength = int32(std::strlen(pattern));
  const char* text = CStr();
  // The bound keeps memcmp inside the text: for "ab" in "abcab" from 1, i runs 1, 2, 3 and matches
  // at 3, the last place where two characters fit.
  for (int32 i = start; i + patternLength <= length; ++i) {
    if (std::memcmp(text + i, pattern, size_t(patternLength)) == 0) {
      return i;
    }
  }
  return -1;
}

// A start outside the text gives an empty string, and a negative count acts like 0. From "abcdef",
// start 4 and count 5 leave take at 2, giving "ef".
TString TString::Mid(int32 start, int32 count) const {
  const int32 length = Length();
  TString result;
  if (start < 0 || start >= length) {
    return result;
  }
  int32 take = length - start;
  if (count > 0 && count < take) {
    take = count;
  }
  // The result still points at the shared empty representation here, which must not be written to.
  result.MakeUnique();
  result.m_rep->SetLength(take + 1);
  std::memcpy(result.m_rep->data, CStr() + start, size_t(take));
  result.m_rep->data[take] = '\0';
  return result;
}

// The text is complete in the buffer before this string changes, so the arguments may point into
// the string's own text.
TString& TString::FormatV(const char* format, va_list args) {
  // One buffer per thread: formatting on the camera thread must not garble
  // the game thread's text.
  thread_local char buffer[kFormatLimit + 1];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  buffer[kFormatLimit] = '\0';
  return *this = buffer;
}

TString& TString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
  return *this;
}

TString TString::Formatted(const char* format, ...) {
  TString result;
  va_list args;
  va_start(args, format);
  result.FormatV(format, args);
  va_end(args);
  return result;
}

TString operator+(const TString& left, const TString& right) {
  TString result(left);
  result += right;
  return result;
}

TString operator+(const TString& left, const char* right) {
  TString result(left);
  result += right;
  return result;
}

// Contents are compared, so two empty strings are equal whether or not they share a
// representation.
bool operator==(const TString& left, const TString& right) { return std::strcmp(left.CStr(), right.CStr()) == 0; }

bool operator==(const TString& left, const char* right) {
  return std::strcmp(left.CStr(), right != nullptr ? right : "") == 0;
}
