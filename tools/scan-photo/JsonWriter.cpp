/*
 * Streams JSON text to a FILE as the calls arrive, holding only the current depth and one flag per
 * level that says whether a comma is due. Each value first passes through BeforeValue, which
 * writes the comma and the key, and then adds its own text. The caller must pair the Begin and End
 * calls, give keys inside objects and leave them out inside arrays, since nothing here checks
 * that.
 */
#include "tools/scan-photo/JsonWriter.h"

#include <cmath>

void TJsonWriter::BeforeValue(const char* key) {
  // Depth 0 lies outside the outermost object and gets no commas. In {"a":1,"b":2} the first value
  // finds the flag false and sets it; the second finds it true and writes the comma.
  if (m_depth > 0) {
    if (m_hasItems[m_depth]) {
      std::fputc(',', m_out);
    }
    m_hasItems[m_depth] = true;
  }
  if (key != nullptr) {
    WriteEscaped(key);
    std::fputc(':', m_out);
  }
}

void TJsonWriter::WriteEscaped(const char* text) {
  std::fputc('"', m_out);
  // Read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and fall under the 0x20
  // test; they pass through unchanged.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    switch (*p) {
      case '"': std::fputs("\\\"", m_out); break;
      case '\\': std::fputs("\\\\", m_out); break;
      case '\n': std::fputs("\\n", m_out); break;
      case '\r': std::fputs("\\r", m_out); break;
      case '\t': std::fputs("\\t", m_out); break;
      default:
        if (*p < 0x20) {
          std::fprintf(m_out, "\\u%04x", *p);
        } else {
          std::fputc(*p, m_out);
        }
    }
  }
  std::fputc('"', m_out);
}

void TJsonWriter::BeginObject(const char* key) {
  BeforeValue(key);
  std::fputc('{', m_out);
  if (m_depth + 1 < kMaxDepth) {
    // Cleared on entry because the slot may still be true from an earlier sibling at this depth.
    m_hasItems[++m_depth] = false;
  }
}

void TJsonWriter::EndObject() {
  std::fputc('}', m_out);
  if (m_depth > 0) {
    --m_depth;
  }
}

void TJsonWriter::BeginArray(const char* key) {
  BeforeValue(key);
  std::fputc('[', m_out);
  if (m_depth + 1 < kMaxDepth) {
    m_hasItems[++m_depth] = false;
  }
}

void TJsonWriter::EndArray() {
  std::fputc(']', m_out);
  if (m_depth > 0) {
    --m_depth;
  }
}

void TJsonWriter::Bool(bool value, const char* key) {
  BeforeValue(key);
  std::fputs(value ? "true" : "false", m_out);
}

void TJsonWriter::Int(int64 value, const char* key) {
  BeforeValue(key);
  std::fprintf(m_out, "%lld", static_cast<long long>(value));
}

void TJsonWriter::Number(double value, const char* key) {
  BeforeValue(key);
  if (std::isfinite(value)) {
    std::fprintf(m_out, "%.9g", value);
  } else {
    std::fputs("null", m_out);
  }
}

void TJsonWriter::String(const char* value, const char* key) {
  BeforeValue(key);
  WriteEscaped(value);
}

void TJsonWriter::Null(const char* key) {
  BeforeValue(key);
  std::fputs("null", m_out);
}

void TJsonWriter::Raw(const char* json, const char* key) {
  BeforeValue(key);
  // Neither escaped nor checked, so the text must be one complete JSON value.
  std::fputs(json, m_out);
}

void TJsonWriter::Finish() {
  std::fputc('\n', m_out);
  std::fflush(m_out);
}
