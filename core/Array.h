#pragma once
// TArray<T>: the engine's growable array.
//
// The storage always holds the count rounded up to a multiple of 16 elements,
// so appending one element at a time touches the allocator once every 16
// elements, and a count of 0 owns no storage at all. SetCount is the one
// resizing operation; everything else is built on it.
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/Memory.h"

template <typename T>
class TArray {
 public:
  TArray() = default;
  TArray(const TArray& other) { Assign(other); }
  TArray(TArray&& other) noexcept : m_count(other.m_count), m_data(other.m_data) {
    other.m_count = 0;
    other.m_data = nullptr;
  }
  ~TArray() { Clear(); }

  TArray& operator=(const TArray& other) {
    if (this != &other) {
      Assign(other);
    }
    return *this;
  }
  TArray& operator=(TArray&& other) noexcept {
    if (this != &other) {
      Clear();
      m_count = other.m_count;
      m_data = other.m_data;
      other.m_count = 0;
      other.m_data = nullptr;
    }
    return *this;
  }

  // Makes the count n: destroys or default-constructs the elements at the end
  // and changes the storage only when the rounded capacity changes.
  void SetCount(int32 n);
  void Clear() { SetCount(0); }

  // Element-wise copy of another array (SetCount to its count, then assign).
  void Assign(const TArray& other);

  int32 Count() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  int32 Capacity() const { return RoundUp16(m_count); }
  T* Data() { return m_data; }
  const T* Data() const { return m_data; }

  // An index outside [0, count) is a caller's error: it sets the check flag and
  // hands out a scratch element instead of touching memory it does not own.
  T& operator[](int32 index) {
    if (!IsValidIndex(index)) {
      return Scratch();
    }
    return m_data[index];
  }
  const T& operator[](int32 index) const {
    if (!IsValidIndex(index)) {
      return Scratch();
    }
    return m_data[index];
  }

  T& Append(const T& value) {
    T copy(value);  // value may live inside this array
    SetCount(m_count + 1);
    m_data[m_count - 1] = std::move(copy);
    return m_data[m_count - 1];
  }
  T& Append(T&& value) {
    T moved(std::move(value));
    SetCount(m_count + 1);
    m_data[m_count - 1] = std::move(moved);
    return m_data[m_count - 1];
  }
  // Appends a default-constructed element and returns it.
  T& AppendNew() {
    SetCount(m_count + 1);
    return m_data[m_count - 1];
  }

  // Moves the last element into the slot (by assignment) and drops the last
  // one, so the order of elements is not kept.
  void RemoveIndex(int32 index) {
    if (!IsValidIndex(index)) {
      return;
    }
    if (index != m_count - 1) {
      m_data[index] = std::move(m_data[m_count - 1]);
    }
    SetCount(m_count - 1);
  }

  T& Last() { return (*this)[m_count - 1]; }
  const T& Last() const { return (*this)[m_count - 1]; }

  T* begin() { return m_data; }
  T* end() { return m_data + m_count; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_count; }

 private:
  bool IsValidIndex(int32 index) const { return Check(m_data != nullptr && index >= 0 && index < m_count); }

  static T& Scratch() {
    static thread_local T scratch{};
    scratch = T{};
    return scratch;
  }

  void Reallocate(int32 capacity, int32 live);

  int32 m_count = 0;
  T* m_data = nullptr;
};

template <typename T>
void TArray<T>::Reallocate(int32 capacity, int32 live) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    // Plain elements move bitwise; realloc can often grow the block in place,
    // which keeps long runs of appends cheap.
    if (capacity == 0) {
      MemFree(MEM_GENERAL, m_data);
      m_data = nullptr;
    } else {
      m_data = static_cast<T*>(MemRealloc(MEM_GENERAL, m_data, sizeof(T) * size_t(capacity)));
    }
    return;
  }
  // Other elements move to the new block by move construction, which keeps
  // types with inner pointers valid.
  T* fresh = capacity > 0 ? static_cast<T*>(MemAlloc(MEM_GENERAL, sizeof(T) * size_t(capacity))) : nullptr;
  for (int32 i = 0; i < live; ++i) {
    new (&fresh[i]) T(std::move(m_data[i]));
    m_data[i].~T();
  }
  MemFree(MEM_GENERAL, m_data);
  m_data = fresh;
}

template <typename T>
void TArray<T>::SetCount(int32 n) {
  if (!Check(n >= 0)) {
    return;
  }
  const int32 old = m_count;
  for (int32 i = n; i < old; ++i) {
    m_data[i].~T();
  }
  if (RoundUp16(old) != RoundUp16(n)) {
    Reallocate(RoundUp16(n), n < old ? n : old);
  }
  m_count = n;
  if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>) {
    // Plain elements value-initialise to zero bytes: one memset, not an
    // element loop (page-sized byte images are sized this way every scan).
    if (n > old) {
      std::memset(static_cast<void*>(m_data + old), 0, sizeof(T) * size_t(n - old));
    }
  } else {
    for (int32 i = old; i < n; ++i) {
      new (&m_data[i]) T();
    }
  }
}

template <typename T>
void TArray<T>::Assign(const TArray& other) {
  const int32 n = other.m_count;
  SetCount(n);
  for (int32 i = 0; i < n; ++i) {
    m_data[i] = other.m_data[i];
  }
}
