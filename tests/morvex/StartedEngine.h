#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/TestFolders.h"
#include "tests/morvex/EngineLibrary.h"

namespace morvextest {

// A started engine from a fresh program folder, and a temporary folder for the test's files.
class StartedEngine : public testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<EngineLibrary>(vyrtest::MakeProgramFolder());
    engine->Start();
    dir = vyrtest::MakeTempDir();
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    vyrtest::WriteFile(path, bytes);
    return path;
  }

  std::unique_ptr<EngineLibrary> engine;
  std::string dir;
};

}  // namespace morvextest
