#pragma once
// A small streaming JSON writer for the harness's one-object report.
//
// Keys and values are written in call order; commas and nesting are tracked,
// so callers only open and close objects and arrays. Numbers that are not
// finite become null, since JSON has no spelling for them.
#include <cstdio>

#include "core/String.h"
#include "core/Types.h"

class TJsonWriter {
 public:
  explicit TJsonWriter(FILE* out) : m_out(out) {}

  void BeginObject(const char* key = nullptr);
  void EndObject();
  void BeginArray(const char* key = nullptr);
  void EndArray();

  void Bool(bool value, const char* key = nullptr);
  void Int(int64 value, const char* key = nullptr);
  void Number(double value, const char* key = nullptr);
  void String(const char* value, const char* key = nullptr);
  void Null(const char* key = nullptr);
  // A value that is JSON already (an array or object a stage renders itself).
  void Raw(const char* json, const char* key = nullptr);

  // Ends the document with a newline.
  void Finish();

 private:
  static constexpr int32 kMaxDepth = 32;

  void BeforeValue(const char* key);
  void WriteEscaped(const char* text);

  FILE* m_out;
  int32 m_depth = 0;
  bool m_hasItems[kMaxDepth] = {};
};
