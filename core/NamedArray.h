#pragma once
// TNamedArray<T>: a TArray of {name, value} pairs found by name.
//
// Names compare byte for byte unless the array is given another equality
// (the resource manager compares resource names its own way).
#include "core/Array.h"
#include "core/String.h"

template <typename T>
struct TNamedValue {
  TString name;
  T value{};
};

template <typename T>
class TNamedArray : public TArray<TNamedValue<T>> {
 public:
  using TNameEqual = bool (*)(const TString& stored, const char* wanted);

  TNamedArray() = default;
  explicit TNamedArray(TNameEqual equal) : m_equal(equal) {}

  // Index of the first element named name, scanning from 0; -1 when none.
  int32 Find(const char* name) const {
    for (int32 i = 0; i < this->Count(); ++i) {
      if (m_equal((*this)[i].name, name)) {
        return i;
      }
    }
    return -1;
  }

  // Stores value under name: the first element with that name keeps its name
  // object and gets the value; otherwise (name, value) is appended.
  void Set(const TString& name, const T& value) {
    const int32 index = Find(name.CStr());
    if (index >= 0) {
      (*this)[index].value = value;
      return;
    }
    TNamedValue<T>& added = this->AppendNew();
    added.name = name;
    added.value = value;
  }

  // The value stored under name; a missing name is appended with value 0.
  T& GetOrAdd(const TString& name) {
    const int32 index = Find(name.CStr());
    if (index >= 0) {
      return (*this)[index].value;
    }
    TNamedValue<T>& added = this->AppendNew();
    added.name = name;
    added.value = T{};
    return added.value;
  }

  // Appends a copy of element without looking for its name.
  TNamedValue<T>& Add(const TNamedValue<T>& element) { return this->Append(element); }

 private:
  static bool ByteEqual(const TString& stored, const char* wanted) { return stored == wanted; }

  TNameEqual m_equal = &ByteEqual;
};
