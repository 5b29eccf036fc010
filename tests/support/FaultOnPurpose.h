#pragma once
// Marks a test helper that faults on purpose (a null write, a division by
// zero, a recursion without end). Under AddressSanitizer and
// UndefinedBehaviorSanitizer the checks would stop at the fault themselves,
// with their own report and exit status; left out of such a helper, the fault
// reaches the crash handler exactly as in the plain build.
#define FAULTS_ON_PURPOSE __attribute__((noinline, no_sanitize("address", "undefined")))
