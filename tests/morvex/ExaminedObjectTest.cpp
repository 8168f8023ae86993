// The engine acts only on what it examined: a folder swapped for a link, or a file swapped for
// another, between the examination and the cure or deletion, leads nowhere else. The swap is done
// from the host's message pump, which the engine calls right before it changes a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bases/samples/DemoSamples.h"
#include "platform/posix/Descriptor.h"
#include "support/TestFolders.h"
#include "tests/morvex/LargeInfected.h"
#include "tests/morvex/StartedEngine.h"

namespace fs = std::filesystem;

namespace morvextest {
namespace {

constexpr char kChanged[] = "The file changed during the scan; it was not treated";

class MorvexExaminedObject : public StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    fs::create_directories(dir + "/att/dir");
    fs::create_directories(dir + "/elsewhere");
  }
  void TearDown() override { onProcessMessages = nullptr; }

  // Once the engine lets the host in, att/dir goes aside and a link to the other folder takes
  // its name: what the owner of att/ can do while root's scan examines a file in it.
  void SwapFolderForLinkWhenLetIn() {
    swapped_ = false;
    onProcessMessages = [this] {
      if (swapped_) return;
      swapped_ = rename((dir + "/att/dir").c_str(), (dir + "/att/dir.old").c_str()) == 0 &&
                 symlink((dir + "/elsewhere").c_str(), (dir + "/att/dir").c_str()) == 0;
    };
  }

  static constexpr char kOwnersFile[] = "root's own file, which must stay as it is";
  bool swapped_ = false;
};

TEST_F(MorvexExaminedObject, AFolderSwappedForALinkBeforeTheActionLeadsNowhereElse) {
  struct Case {
    const char* name;
    uint8_t action;
    bool throughFolder;  // ToolsScanAt with the walk's descriptor; else ToolsScan with the path
    bool large;          // the swap comes while the file is read; else right before the action
    uint8_t treat;
  };
  const Case cases[] = {
      {"delete by path", MORVEX_ACTION_DELETE, false, false, MORVEX_TREAT_DELETED},
      {"delete by path while read", MORVEX_ACTION_DELETE, false, true, MORVEX_TREAT_DELETED},
      {"delete through the folder", MORVEX_ACTION_DELETE, true, false, MORVEX_TREAT_DELETED},
      {"cure by path", MORVEX_ACTION_CURE, false, false, MORVEX_TREAT_CURED},
      {"cure by path while read", MORVEX_ACTION_CURE, false, true, MORVEX_TREAT_CURED},
      {"cure through the folder", MORVEX_ACTION_CURE, true, false, MORVEX_TREAT_CURED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir + "/att");
    fs::create_directories(dir + "/att/dir");
    const std::string infected = c.large ? MakeLargeInfected(dir + "/att/dir", off_t{96} << 20)
                                         : dir + "/att/dir/large";
    if (!c.large) vyrtest::WriteFile(infected, vyrdemo::InfectAppended(vyrdemo::DemoHost()));
    const std::string elsewhere = dir + "/elsewhere/large";
    const std::string movedAside = dir + "/att/dir.old/large";
    vyrtest::WriteFile(elsewhere, kOwnersFile);
    const posix::Descriptor folder(open((dir + "/att/dir").c_str(), O_PATH | O_DIRECTORY));
    SwapFolderForLinkWhenLetIn();
    const ScanResult r = c.throughFolder ? engine->ScanAt(folder.get(), infected, c.action)
                                         : engine->Scan(infected, c.action);
    onProcessMessages = nullptr;
    ASSERT_TRUE(swapped_) << "the engine did not let the host in before it acted";
    EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
    EXPECT_EQ(r.treatResult, c.treat);
    // The other folder's file of the same name is untouched, and nothing else is left there;
    // the file examined was treated where it went.
    EXPECT_EQ(vyrtest::ReadFile(elsewhere), kOwnersFile);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/elsewhere"), fs::directory_iterator()),
              1);
    if (c.action == MORVEX_ACTION_DELETE)
      EXPECT_FALSE(fs::exists(movedAside));
    else
      EXPECT_EQ(engine->Scan(movedAside).status, MORVEX_RESULT_NOTHING);
  }
}

TEST_F(MorvexExaminedObject, AFileSwappedForAnotherBeforeTheActionIsNotTreated) {
  const std::string infected = dir + "/att/dir/big.exe";
  const std::string other = "another file, put in its place";
  for (const uint8_t action : {MORVEX_ACTION_CURE, MORVEX_ACTION_DELETE}) {
    SCOPED_TRACE(int(action));
    vyrtest::WriteFile(infected, vyrdemo::InfectAppended(vyrdemo::DemoHost()));
    bool swapped = false;
    onProcessMessages = [&] {
      if (swapped) return;
      const std::string aside = infected + ".new";
      vyrtest::WriteFile(aside, other);
      swapped = rename(aside.c_str(), infected.c_str()) == 0;
    };
    const ScanResult r = engine->Scan(infected, action);
    onProcessMessages = nullptr;
    ASSERT_TRUE(swapped);
    EXPECT_EQ(r.status, MORVEX_RESULT_IO_ERROR);
    EXPECT_EQ(r.name, kChanged);
    EXPECT_EQ(r.treatResult, MORVEX_TREAT_NONE);
    EXPECT_EQ(vyrtest::ReadFile(infected), other);
  }
}

TEST_F(MorvexExaminedObject, AnObjectTheEngineCouldNotExamineIsAnErrorNeverClean) {
  const std::string infected = dir + "/att/dir/big.exe";
  vyrtest::WriteFile(infected, vyrdemo::InfectAppended(vyrdemo::DemoHost()));
  // Anything that throws inside a call (memory running out, here the host's own pump) ends that
  // object's examination.
  onProcessMessages = [] { throw std::runtime_error("injected failure"); };
  const ScanResult r = engine->Scan(infected, MORVEX_ACTION_DELETE);
  onProcessMessages = nullptr;
  EXPECT_EQ(r.status, MORVEX_RESULT_IO_ERROR);
  EXPECT_EQ(r.name, "The engine could not examine this object: injected failure");
  EXPECT_TRUE(fs::exists(infected));
}

TEST_F(MorvexExaminedObject, TheObjectIsOpenedInTheFolderGivenByItsLastNameOnly) {
  const std::string infected = dir + "/att/dir/big.exe";
  vyrtest::WriteFile(infected, vyrdemo::InfectAppended(vyrdemo::DemoHost()));
  const posix::Descriptor folder(open((dir + "/att/dir").c_str(), O_RDONLY | O_DIRECTORY));
  // The rest of the path only names the object: it may lead anywhere, or be longer than a path
  // may be.
  const std::string named = "/nowhere/" + std::string(5000, 'x') + "/big.exe";
  const ScanResult r = engine->ScanAt(folder.get(), named);
  EXPECT_EQ(r.status, MORVEX_RESULT_INFECTED);
  EXPECT_EQ(r.name, "Demo.Append");
  // A link as the last name is never followed, and a path without one is no object.
  ASSERT_EQ(symlink(infected.c_str(), (dir + "/att/dir/link.exe").c_str()), 0);
  EXPECT_EQ(engine->ScanAt(folder.get(), dir + "/att/dir/link.exe").status,
            MORVEX_RESULT_IO_ERROR);
  EXPECT_EQ(engine->ScanAt(folder.get(), dir + "/att/dir/").status, MORVEX_RESULT_IO_ERROR);
}

}  // namespace
}  // namespace morvextest
