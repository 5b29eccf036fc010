#pragma once
// Reference counting: TRefTarget is the base of counted objects, TRefPtr<T>
// the pointer that counts.
//
// A new object has count 0 and auto-delete set: the release of its last
// reference deletes it. The resource manager clears auto-delete on what it
// loads, because a cached resource outlives its users until a purge. Counts
// are plain integers: an object belongs to one thread.
#include <utility>

#include "core/Memory.h"
#include "core/Types.h"

class TRefTarget {
 public:
  TRefTarget() = default;
  // Deleting an object that is still referenced sets the check flag.
  virtual ~TRefTarget() { Check(m_refCount == 0); }

  // A copy is a new object: it starts unreferenced, whatever the original had.
  TRefTarget(const TRefTarget&) {}
  TRefTarget& operator=(const TRefTarget&) { return *this; }

  void AddRef() { ++m_refCount; }

  // Drops one reference. When that was the last one and auto-delete is set,
  // the object is deleted. Releasing an object whose count is already below 0
  // sets the check flag.
  void ReleaseRef() {
    Check(m_refCount >= 0);
    --m_refCount;
    if (m_refCount == 0 && m_autoDelete) {
      delete this;
    }
  }

  int32 GetRefCount() const { return m_refCount; }
  bool IsAutoDelete() const { return m_autoDelete; }
  void SetAutoDelete(bool autoDelete) { m_autoDelete = autoDelete; }

 private:
  int32 m_refCount = 0;
  bool m_autoDelete = true;
};

// A counted pointer to a TRefTarget-derived T, or null.
template <typename T>
class TRefPtr {
 public:
  TRefPtr() = default;
  TRefPtr(std::nullptr_t) {}  // NOLINT: implicit, so `return nullptr;` works
  TRefPtr(T* object) : m_object(object) { AddRef(); }  // NOLINT: implicit like a raw pointer
  TRefPtr(const TRefPtr& other) : m_object(other.m_object) { AddRef(); }
  TRefPtr(TRefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  template <typename U>
  TRefPtr(const TRefPtr<U>& other) : m_object(other.Get()) {  // NOLINT: derived to base, like raw pointers
    AddRef();
  }
  ~TRefPtr() { Release(); }

  // Takes the new reference before dropping the old one, so assigning an
  // object to the pointer that holds its only reference keeps it alive.
  TRefPtr& operator=(T* object) {
    if (object != nullptr) {
      object->AddRef();
    }
    T* old = m_object;
    m_object = object;
    if (old != nullptr) {
      old->ReleaseRef();
    }
    return *this;
  }
  TRefPtr& operator=(const TRefPtr& other) { return *this = other.m_object; }
  TRefPtr& operator=(TRefPtr&& other) noexcept {
    if (this != &other) {
      Release();
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }

  // Drops the reference and becomes null.
  void Release() {
    if (m_object != nullptr) {
      T* old = m_object;
      m_object = nullptr;
      old->ReleaseRef();
    }
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  bool operator==(const TRefPtr& other) const { return m_object == other.m_object; }
  bool operator==(const T* other) const { return m_object == other; }

 private:
  void AddRef() {
    if (m_object != nullptr) {
      m_object->AddRef();
    }
  }

  T* m_object = nullptr;
};
