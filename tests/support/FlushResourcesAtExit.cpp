// Linked into every test program of the sanitizer build: after the last test
// the resource manager frees what the tests loaded and left purgeable, so the
// leak checker at exit sees only real leaks, whichever fixture a test used.
#include <gtest/gtest.h>

#include "core/Resource.h"

namespace {

class TFlushResourcesAtExit : public ::testing::Environment {
 public:
  void TearDown() override { TResManager::Instance().Flush(); }
};

// gtest owns the environment once it is added.
::testing::Environment* const g_flushAtExit = ::testing::AddGlobalTestEnvironment(new TFlushResourcesAtExit);

}  // namespace
