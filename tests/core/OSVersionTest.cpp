#include <gtest/gtest.h>

#include <string>

#include "core/OSVersion.h"

namespace {

TEST(OSVersion, Formats) {
  const char* debian =
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=\"12\"\n";
  const struct {
    const char* sysname;
    const char* release;
    const char* osRelease;
    const char* expected;
  } cases[] = {
      {"Linux", "6.1.0-18-amd64", debian, "Linux 6.1.0-18-amd64, Debian GNU/Linux 12 (bookworm)"},
      // No os-release file, or one without a name: the kernel alone.
      {"Linux", "6.1.0", nullptr, "Linux 6.1.0"},
      {"Linux", "6.1.0", "ID=debian\n", "Linux 6.1.0"},
      // NAME when PRETTY_NAME is missing; single quotes, bare values, CRLF, comments.
      {"Linux", "5.10", "# comment\nNAME='Arch Linux'\r\nID=arch\n", "Linux 5.10, Arch Linux"},
      {"Linux", "5.10", "NAME=Alpine", "Linux 5.10, Alpine"},
      {"Linux", "5.10", "PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Linux 5.10, Say \"hi\""},
      // A kernel that cannot be asked.
      {nullptr, nullptr, debian, "Unknown"},
      {"", "6.1", debian, "Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(FormatOSVersion(c.sysname, c.release, c.osRelease).CStr(), c.expected) << c.expected;
  }
}

TEST(OSVersion, ThisMachineNamesItsKernel) {
  const std::string text = GetOSVersionString().CStr();
  EXPECT_EQ(text.rfind("Linux ", 0), 0u) << text;
}

}  // namespace
