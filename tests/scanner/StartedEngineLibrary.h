#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "scanner/engine/EngineCallbacks.h"
#include "scanner/engine/EngineLibrary.h"
#include "support/TestFolders.h"

// The built engine, loaded from a fresh program folder as a scanner loads it and started, with no
// cache of clean files; the callbacks' receiver is cleared after each test.
class StartedEngineLibrary : public testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = vyrtest::MakeProgramFolder();
    ASSERT_EQ(library_.Load(QByteArray::fromStdString(folder + "/libmorvex.so")), QString());
    library_.UseCleanFileCache(false);
    ASSERT_GT(library_.EngineStart().virusesKnown, 0);
  }
  void TearDown() override { EngineCallbacks::SetHost(nullptr); }

  EngineLibrary library_;
};
