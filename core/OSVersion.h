#pragma once
// The operating-system line that heads every run's log ("OS: %s").
#include "core/String.h"

// The running system: kernel name and release, then the distribution's name
// when /etc/os-release (or /usr/lib/os-release) gives one, as in
// "Linux 6.1.0-18-amd64, Debian GNU/Linux 12 (bookworm)". "Unknown" when the
// kernel cannot be asked.
TString GetOSVersionString();

// The pieces behind it, apart so the formatting can be checked on any machine.
// osReleaseText is the content of an os-release file, or null when there is
// none; the kernel strings may be null when uname failed.
TString FormatOSVersion(const char* kernelName, const char* kernelRelease, const char* osReleaseText);

// The distribution's name from os-release text: PRETTY_NAME, else NAME, with
// shell quoting removed; empty when neither is there.
TString OSReleaseName(const char* osReleaseText);
