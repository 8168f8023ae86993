/*
 * Tests the sound scheme: the fixed table of events with their registry keys and flag sets, and
 * LoadSoundScheme, which takes each event's path from the default value of its key under the
 * current user. Before each test the fixture points XDG_CONFIG_HOME at a fresh folder, and the
 * file-backed tests write registry.ini there before loading. A hand-made Registry shows that one
 * unreadable key leaves the other events loaded and that loading never writes or deletes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/SoundScheme.h"
#include "platform/Registry.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// Built from XDG_CONFIG_HOME on every call, so it follows the folder SetUp chose; it is only
// called from tests of the SoundSchemeLoad fixture, where that variable is set.
std::string RegistryFile() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/vyr/registry.ini"; }

void WriteRegistryFile(const std::string& text) {
  // The temporary folder starts empty, so the vyr subfolder has to be made before the file can be
  // written.
  fs::create_directories(fs::path(RegistryFile()).parent_path());
  vyrtest::WriteFile(RegistryFile(), text);
}

// Each test reads and writes a registry.ini of its own.
class SoundSchemeLoad : public testing::Test {
 protected:
  // The last argument of 1 lets each test's new folder replace the value the previous test set.
  void SetUp() override { setenv("XDG_CONFIG_HOME", vyrtest::MakeTempDir().c_str(), 1); }
};

}  // namespace

TEST(SoundScheme, ElevenEventsWithTheirKeysAndFlagSetsInDesignedOrder) {
  struct Row {
    SoundEvent event;
    const char* key;
    SoundFlagSet flags;
  };
  const Row expected[] = {
      {SoundEvent::Init, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Init\\.current", SoundFlagSet::A},
      {SoundEvent::Exit, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Exit\\.current", SoundFlagSet::B},
      {SoundEvent::Start, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Start\\.current", SoundFlagSet::A},
      {SoundEvent::Stop, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Stop\\.current", SoundFlagSet::A},
      {SoundEvent::Infected, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Infected\\.current", SoundFlagSet::B},
      {SoundEvent::Suspicious, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Suspicious\\.current", SoundFlagSet::B},
      {SoundEvent::Error, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Error\\.current", SoundFlagSet::B},
      {SoundEvent::KillProcess, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32KillProcess\\.current", SoundFlagSet::A},
      {SoundEvent::Dialog, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Dialog\\.current", SoundFlagSet::B},
      {SoundEvent::Cured, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Cured\\.current", SoundFlagSet::B},
      {SoundEvent::Deleted, "\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Deleted\\.current", SoundFlagSet::B},
  };
  // Asserted rather than expected, so a table of the wrong size stops the test before the loop
  // indexes past it.
  ASSERT_EQ(SoundEvents().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(SoundEvents()[i].event, expected[i].event);
    EXPECT_EQ(SoundEventKey(expected[i].event).toStdString(), expected[i].key);
    EXPECT_EQ(SoundEventInfoOf(expected[i].event).flags, expected[i].flags);
  }
}

// A file as a user would write it: any letter case, the default value as "@", other names and
// the other root beside it, and paths the ini format has to carry.
TEST_F(SoundSchemeLoad, LoadReadsEachKeysDefaultValueUnderTheCurrentUser) {
  const std::string text =
      "[HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Init\\.current]\n"
      "@=/usr/share/sounds/vyr/init.wav\n"
      "[hkey_current_user\\appevents\\schemes\\apps\\vyr32\\VYR32INFECTED\\.Current]\n"
      "@=/home/u/My Sounds/alarm %25 loud.wav\n"
      // A named value is not the key's default value.
      "[HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Stop\\.current]\n"
      "Other=/tmp/not-this.wav\n"
      // The machine's root is not the user's.
      "[HKEY_LOCAL_MACHINE\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Start\\.current]\n"
      "@=/tmp/machine.wav\n"
      // Not one of our events.
      "[HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Exit\\.default]\n"
      "@=/tmp/default.wav\n"
      "[HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\VYR32\\VYR32Deleted\\.current]\n"
      "@=\n";
  WriteRegistryFile(text);

  const SoundScheme scheme = LoadSoundScheme(IniRegistry("/opt/vyr"));
  EXPECT_EQ(scheme.Path(SoundEvent::Init), "/usr/share/sounds/vyr/init.wav");
  // The file holds %25 and the loaded path holds a single %, so loading undoes that escape; the
  // blank inside the path stays as written.
  EXPECT_EQ(scheme.Path(SoundEvent::Infected), "/home/u/My Sounds/alarm % loud.wav");
  // Stop has only a named value, Start is under the machine root, Exit only under .default, and
  // Deleted has an empty default value; Cured and KillProcess are absent, and all of them must
  // load empty.
  for (SoundEvent empty : {SoundEvent::Stop, SoundEvent::Start, SoundEvent::Exit, SoundEvent::Deleted,
                           SoundEvent::Cured, SoundEvent::KillProcess}) {
    SCOPED_TRACE(SoundEventInfoOf(empty).name);
    EXPECT_EQ(scheme.Path(empty), "");
  }
  // Loading only reads.
  EXPECT_EQ(vyrtest::ReadFile(RegistryFile()), text);
}

TEST_F(SoundSchemeLoad, WithoutARegistryFileEveryPathIsEmptyAndNoFileAppears) {
  const SoundScheme scheme = LoadSoundScheme(IniRegistry("/opt/vyr"));
  for (const SoundEventInfo& info : SoundEvents()) EXPECT_EQ(scheme.Path(info.event), "") << info.name;
  EXPECT_FALSE(fs::exists(RegistryFile()));
}

TEST_F(SoundSchemeLoad, AValueWrittenThroughTheRegistryReadsBackExactly) {
  IniRegistry registry("/opt/vyr");
  // The path holds double quotes, a semicolon and a 0xFF byte that is not valid UTF-8; written
  // with an empty value name, it becomes the key's default value, which is what loading reads.
  const QByteArray path("/tmp/\"quoted\" ;name\xff.wav");
  registry.WriteString(RegistryRoot::CurrentUser, SoundEventKey(SoundEvent::KillProcess), QString(), path);
  EXPECT_EQ(LoadSoundScheme(registry).Path(SoundEvent::KillProcess), path);
}

namespace {

// Answers every key with its own name, except one key that cannot be read.
class FailingRegistry : public Registry {
 public:
  std::optional<QByteArray> ReadString(RegistryRoot root, const QString& keyPath,
                                       const QString& valueName) const override {
    // Thrown before the root and the value name are checked, so every read of the Error key fails.
    if (keyPath == SoundEventKey(SoundEvent::Error)) throw std::runtime_error("cannot read");
    if (root != RegistryRoot::CurrentUser || !valueName.isEmpty()) return std::nullopt;
    // The key path comes back as the value, so each loaded path shows which key its event was read
    // from.
    return keyPath.toUtf8();
  }
  // Any write or delete during loading is recorded as a test failure instead of being ignored.
  void WriteString(RegistryRoot, const QString&, const QString&, const QByteArray&) override {
    ADD_FAILURE() << "loading the scheme wrote to the registry";
  }
  void DeleteValue(RegistryRoot, const QString&, const QString&) override {
    ADD_FAILURE() << "loading the scheme deleted from the registry";
  }
  QStringList ValueNames(RegistryRoot, const QString&) const override { return {}; }
};

}  // namespace

TEST(SoundScheme, AKeyThatCannotBeReadGivesAnEmptyPathAndTheOthersStillLoad) {
  const SoundScheme scheme = LoadSoundScheme(FailingRegistry());
  for (const SoundEventInfo& info : SoundEvents()) {
    SCOPED_TRACE(info.name);
    // Only the Error event gets an empty QByteArray, while every other event still holds its own
    // key path, so the exception stays confined to one event.
    EXPECT_EQ(scheme.Path(info.event),
              info.event == SoundEvent::Error ? QByteArray() : SoundEventKey(info.event).toUtf8());
  }
}
