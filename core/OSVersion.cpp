/*
 * Composes a one-line description of the running system. GetOSVersionString gathers the kernel's
 * names and the os-release text, FormatOSVersion joins them, and OSReleaseName picks out the
 * distribution. Only the first asks the system; the other two work on whatever text they are
 * given.
 */
#include "core/OSVersion.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// os-release values are shell-style: bare, or in double or single quotes,
// where a backslash escapes the next character inside double quotes.
std::string Unquote(const std::string& value) {
  // The size test keeps a lone quote character from counting as both opening and closing quote.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    const char quote = value.front();
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
      // "a\"b" in double quotes yields a"b. A backslash directly before the closing quote has
      // nothing to escape and is kept.
      if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) {
        ++i;
      }
      out += value[i];
    }
    return out;
  }
  return value;
}

// found tells an empty file from one that cannot be opened, since both return empty text; the
// caller tries its second path only for the latter.
std::string ReadWholeFile(const char* path, bool* found) {
  std::string text;
  *found = false;
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    return text;
  }
  *found = true;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    text.append(buffer, got);
  }
  std::fclose(file);
  return text;
}

}  // namespace

TString OSReleaseName(const char* osReleaseText) {
  if (osReleaseText == nullptr) {
    return TString();
  }
  std::string prettyName;
  std::string name;
  const char* line = osReleaseText;
  while (*line != '\0') {
    const char* end = std::strchr(line, '\n');
    // The last line may lack a newline, in which case it runs to the end of the text.
    const size_t length = end != nullptr ? size_t(end - line) : std::strlen(line);
    std::string entry(line, length);
    if (!entry.empty() && entry.back() == '\r') {
      entry.pop_back();
    }
    const size_t equals = entry.find('=');
    if (!entry.empty() && entry[0] != '#' && equals != std::string::npos) {
      const std::string key = entry.substr(0, equals);
      const std::string value = Unquote(entry.substr(equals + 1));
      // Scanning goes on after a match, so a repeated key takes its last value.
      if (key == "PRETTY_NAME") {
        prettyName = value;
      } else if (key == "NAME") {
        name = value;
      }
    }
    line += length;
    if (*line == '\n') {
      ++line;
    }
  }
  // An empty PRETTY_NAME counts as missing and gives way to NAME.
  return TString(!prettyName.empty() ? prettyName.c_str() : name.c_str());
}

TString FormatOSVersion(const char* kernelName, const char* kernelRelease, const char* osReleaseText) {
  if (kernelName == nullptr || kernelName[0] == '\0') {
    return TString("Unknown");
  }
  TString text(kernelName);
  if (kernelRelease != nullptr && kernelRelease[0] != '\0') {
    text += " ";
    text += kernelRelease;
  }
  const TString distribution = OSReleaseName(osReleaseText);
  if (!distribution.IsEmpty()) {
    text += ", ";
    text += distribution;
  }
  return text;
}

TString GetOSVersionString() {
  utsname names;
  if (uname(&names) != 0) {
    return TString("Unknown");
  }
  // The standard place first, then where distributions keep the original.
  bool found = false;
  std::string osRelease = ReadWholeFile("/etc/os-release", &found);
  if (!found) {
    osRelease = ReadWholeFile("/usr/lib/os-release", &found);
  }
  return FormatOSVersion(names.sysname, names.release, found ? osRelease.c_str() : nullptr);
}
