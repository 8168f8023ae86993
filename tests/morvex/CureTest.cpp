// Cure and delete through the C interface.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "bases/samples/DemoSamples.h"
#include "support/TestFolders.h"
#include "tests/morvex/StartedEngine.h"

namespace fs = std::filesystem;

namespace morvextest {
namespace {

class MorvexCure : public StartedEngine {
 protected:
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
};

TEST_F(MorvexCure, CuringRestoresTheHostByteForByte) {
  const std::string host = vyrdemo::DemoHost();
  std::string lookalike = vyrdemo::InfectAppended(host);
  lookalike[host.size() + 16] ^= 1;
  const struct {
    const char* name;
    std::string infected;
    std::string restored;
    const char* virus;
  } cases[] = {
      {"appended", vyrdemo::InfectAppended(host), host, "Demo.Append"},
      {"prepended", vyrdemo::InfectPrepended(host), host, "Demo.Prepend"},
      {"infected twice by one family", vyrdemo::InfectAppended(vyrdemo::InfectAppended(host)), host,
       "Demo.Append"},
      {"infected by both families", vyrdemo::InfectPrepended(vyrdemo::InfectAppended(host)), host,
       "Demo.Prepend"},
      {"empty host", vyrdemo::InfectPrepended(""), "", "Demo.Prepend"},
      // A host that itself ends in a body with a wrong length field is not cut any further.
      {"host ending like a body", vyrdemo::InfectAppended(lookalike), lookalike, "Demo.Append"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put("victim", c.infected);
    ASSERT_EQ(chmod(path.c_str(), 0751), 0);
    const ScanResult r = engine->Scan(path, MORVEX_ACTION_CURE);
    EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.name, c.virus);
    EXPECT_EQ(r.cureCode, MORVEX_CURE_CURABLE);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_CURED);
    EXPECT_EQ(vyrtest::ReadFile(path), c.restored);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(FilesInDir(), 1u) << "no temporary file left behind";
    EXPECT_EQ(engine->Scan(path).status, MORVEX_RESULT_NOTHING);
  }
}

TEST_F(MorvexCure, WhatCannotBeCuredStaysAsItWas) {
  const std::string eicar = vyrdemo::EicarTestFile();
  const struct {
    const char* name;
    std::string bytes;
    uint8_t cureCode;
  } cases[] = {
      {"the test file", eicar, MORVEX_CURE_NOT_CURABLE},
      // The body comes off, but what is left is still a virus without a cure.
      {"test file under a curable body", vyrdemo::InfectPrepended(eicar), MORVEX_CURE_CURABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put("victim", c.bytes);
    const ScanResult r = engine->Scan(path, MORVEX_ACTION_CURE);
    EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.cureCode, c.cureCode);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_NONE);
    EXPECT_EQ(vyrtest::ReadFile(path), c.bytes);
    EXPECT_EQ(FilesInDir(), 1u);
  }
}

TEST_F(MorvexCure, DeleteRemovesInfectedFilesOnly) {
  const std::string host = vyrdemo::DemoHost();
  for (const std::string& bytes : {vyrdemo::EicarTestFile(), vyrdemo::InfectAppended(host),
                                   vyrdemo::InfectPrepended(host)}) {
    const std::string path = Put("victim", bytes);
    const ScanResult r = engine->Scan(path, MORVEX_ACTION_DELETE);
    EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_DELETED);
    EXPECT_FALSE(fs::exists(path));
  }
  const std::string clean = Put("clean", host);
  for (uint8_t action : {MORVEX_ACTION_DELETE, MORVEX_ACTION_CURE}) {
    const ScanResult r = engine->Scan(clean, action);
    EXPECT_EQ(r.status, MORVEX_RESULT_NOTHING);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_NONE);
    EXPECT_EQ(vyrtest::ReadFile(clean), host);
  }
}

}  // namespace
}  // namespace morvextest
