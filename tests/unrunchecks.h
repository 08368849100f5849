// Fails the running test for each check its dialog scripts held that never ran.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"

namespace varntest {

// A scripted check that never ran (its dialog never opened, or ended before it) tested nothing,
// and the test that relied on it would pass with the behaviour it names removed. The benchmarks
// share the tests' rigs without the test framework: there it does nothing.
inline void ExpectEveryCheckRan(const platform::headless::HeadlessDialogHost& host) {
#ifdef VARN_GTEST_PROGRAM
  for (const std::string& unrun : host.UnrunChecks()) ADD_FAILURE() << unrun;
#else
  (void)host;
#endif
}

}  // namespace varntest
