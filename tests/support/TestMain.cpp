// Shared main of every test binary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/VyrApplication.h"
#include "support/TestFolders.h"

int main(int argc, char** argv) {
  // Build-time and ctest discovery run the binary without the test environment.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // ctest runs each test case in its own process, so these folders are per test.
  vyrtest::IsolateUserFolders();
  // The programs run under the general error handler; so do the tests.
  VyrApplication app(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  vyrtest::RemoveIsolatedFolders();
  return rc;
}
