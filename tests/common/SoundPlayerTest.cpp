/*
 * Tests CanberraPlayer and SchemeSoundPlayer against a RecordingBackend, which logs each request
 * as a string and reports sounds finished the way libcanberra does. One further test runs the real
 * library against ALSA's null device. The cases check what each flag set does with real, missing,
 * empty and odd paths, with and without one of our sounds still playing. They check that a finish
 * notice from another thread takes effect only once the event loop runs. They also check what
 * happens when nothing can start and when the player is destroyed mid-sound.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/CanberraPlayer.h"
#include "platform/Registry.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// Records what the player asks of the library and behaves like libcanberra: a cancel reports
// the cancelled sound finished at once, on the caller's thread, and so does the destructor for
// every sound still playing.
class RecordingBackend : public SoundBackend {
 public:
  // The destructor reports every sound still in live_ as finished, at once and on this thread. The
  // destroy-while-playing test relies on this.
  ~RecordingBackend() override {
    for (const auto& [id, label] : live_) finished_(id);
  }

  // The player must install this callback before any Cancel or FinishLast. Calling an empty
  // std::function throws std::bad_function_call.
  void SetFinished(FinishedFn finished) override { finished_ = std::move(finished); }
  bool PlayFile(std::uint32_t id, const QByteArray& path) override {
    return Start(id, "file " + path.toStdString());
  }
  bool PlayDefault(std::uint32_t id) override { return Start(id, "default"); }
  // A cancel of an id that is not live is logged as its own text, so a case can see a cancel that
  // had nothing to cancel. A live sound is logged with its label, removed, and then reported
  // finished before Cancel returns.
  void Cancel(std::uint32_t id) override {
    const auto it = live_.find(id);
    if (it == live_.end()) {
      calls.push_back("cancel of a sound not playing");
      return;
    }
    calls.push_back("cancel " + it->second);
    live_.erase(it);
    finished_(id);
  }

  // The sound that started last comes to its end: reported on a thread of the library.
  void FinishLast() {
    // On failure, ASSERT_FALSE returns from FinishLast only; the calling test carries on.
    ASSERT_FALSE(live_.empty());
    // The map is ordered by id, so rbegin gives the highest id, which is taken as the sound that
    // started last.
    const std::uint32_t id = live_.rbegin()->first;
    live_.erase(id);
    // The callback runs on a separate thread, as the library's would. The join means the callback
    // has returned before FinishLast does, so any effect it has on the player must still wait for
    // the event loop.
    std::thread([this, id] { finished_(id); }).join();
  }

  std::vector<std::string> calls;
  bool starts = true;  // false: the library cannot start anything (no sound device)

 private:
  // Every attempt is logged, whether or not it starts. Only a started sound enters live_, so a
  // sound that failed to start is never cancelled or reported finished later.
  bool Start(std::uint32_t id, std::string label) {
    calls.push_back(label);
    if (starts) live_.emplace(id, std::move(label));
    return starts;
  }

  FinishedFn finished_;
  std::map<std::uint32_t, std::string> live_;
};

struct Fixture {
  Fixture() {
    auto owned = std::make_unique<RecordingBackend>();
    // The fixture keeps a raw pointer after handing ownership to the player. It stays valid only
    // while the player lives.
    backend = owned.get();
    player = std::make_unique<CanberraPlayer>(std::move(owned));
  }
  RecordingBackend* backend;
  std::unique_ptr<CanberraPlayer> player;
};

void DeliverNotices() { QCoreApplication::processEvents(); }

class SoundFiles {
 public:
  // sound.wav and other.wav hold a short header-like string, and the backend never reads them.
  // empty.wav has zero bytes and folder.wav is a directory. Together they let the cases tell a
  // playable file from missing, empty and non-file paths.
  SoundFiles() : dir_(vyrtest::MakeTempDir()) {
    vyrtest::WriteFile(Path("sound.wav"), "RIFF....WAVE");
    vyrtest::WriteFile(Path("other.wav"), "RIFF....WAVE");
    vyrtest::WriteFile(Path("empty.wav"), "");
    fs::create_directory(Path("folder.wav"));
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  QByteArray Bytes(const std::string& name) const { return QByteArray::fromStdString(Path(name)); }

 private:
  std::string dir_;
};

}  // namespace

// For flag set A, a path that is not a playable file plays nothing, and a sound of ours still
// playing is cancelled first in every case. For B, such a path plays the default sound, and B does
// nothing at all while ours plays. Example: "A, missing file, ours playing" expects only the
// cancel of other.wav and Playing false afterwards.
TEST(SoundFlagSets, WhatPlaysForEachFileKindWithAndWithoutOurSoundPlaying) {
  const SoundFiles files;
  struct Case {
    const char* what;
    bool oursPlaying;  // other.wav was started and has not finished
    SoundFlagSet flags;
    QByteArray path;
    std::vector<std::string> calls;  // after starting other.wav
    bool playingAfter;
  };
  const std::string sound = "file " + files.Path("sound.wav");
  const std::string cancelOther = "cancel file " + files.Path("other.wav");
  const Case cases[] = {
      {"A, file", false, SoundFlagSet::A, files.Bytes("sound.wav"), {sound}, true},
      {"A, missing file", false, SoundFlagSet::A, files.Bytes("missing.wav"), {}, false},
      {"A, file, ours playing", true, SoundFlagSet::A, files.Bytes("sound.wav"), {cancelOther, sound}, true},
      {"A, missing file, ours playing", true, SoundFlagSet::A, files.Bytes("missing.wav"), {cancelOther}, false},
      {"A, empty path, ours playing", true, SoundFlagSet::A, QByteArray(), {cancelOther}, false},
      {"A, 0-byte file, ours playing", true, SoundFlagSet::A, files.Bytes("empty.wav"), {cancelOther}, false},
      {"B, file", false, SoundFlagSet::B, files.Bytes("sound.wav"), {sound}, true},
      {"B, missing file", false, SoundFlagSet::B, files.Bytes("missing.wav"), {"default"}, true},
      {"B, 0-byte file", false, SoundFlagSet::B, files.Bytes("empty.wav"), {"default"}, true},
      {"B, empty path", false, SoundFlagSet::B, QByteArray(), {"default"}, true},
      {"B, a folder", false, SoundFlagSet::B, files.Bytes("folder.wav"), {"default"}, true},
      {"B, a NUL inside the path", false, SoundFlagSet::B, files.Bytes("sound.wav") + QByteArray("\0x", 2),
       {"default"}, true},
      {"B, file, ours playing", true, SoundFlagSet::B, files.Bytes("sound.wav"), {}, true},
      {"B, missing file, ours playing", true, SoundFlagSet::B, files.Bytes("missing.wav"), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    if (c.oursPlaying) {
      // Nothing is playing yet, so B starts other.wav. The log is then cleared so that each case
      // lists only what the tested Play adds.
      f.player->Play(files.Bytes("other.wav"), SoundFlagSet::B);
      ASSERT_TRUE(f.player->Playing());
      f.backend->calls.clear();
    }
    f.player->Play(c.path, c.flags);
    EXPECT_EQ(f.backend->calls, c.calls);
    DeliverNotices();  // the cancelled sound's notice must not end the new one
    EXPECT_EQ(f.player->Playing(), c.playingAfter);
  }
}

TEST(SoundFlagSets, TheFinishNoticeFromTheLibrarysThreadEndsOurSoundOnTheWindowThread) {
  const SoundFiles files;
  Fixture f;
  QSignalSpy finished(f.player.get(), &CanberraPlayer::Finished);
  f.player->Play(files.Bytes("sound.wav"), SoundFlagSet::B);
  // The finish is reported from another thread. Until events are processed, the player still
  // counts as playing and has not emitted Finished.
  f.backend->FinishLast();
  // The notice waits for the window thread's event loop.
  EXPECT_TRUE(f.player->Playing());
  EXPECT_EQ(finished.count(), 0);
  DeliverNotices();
  EXPECT_FALSE(f.player->Playing());
  EXPECT_EQ(finished.count(), 1);

  // Once it has ended, flag set B plays again.
  f.player->Play(QByteArray(), SoundFlagSet::B);
  // The log holds sound.wav from the first Play, then "default" for the empty path played with B.
  EXPECT_EQ(f.backend->calls, (std::vector<std::string>{"file " + files.Path("sound.wav"), "default"}));
}

TEST(SoundFlagSets, ASoundCutOffByFlagSetADoesNotCountAsFinished) {
  const SoundFiles files;
  Fixture f;
  QSignalSpy finished(f.player.get(), &CanberraPlayer::Finished);
  f.player->Play(files.Bytes("other.wav"), SoundFlagSet::A);
  // The second A cancels the first sound, and that cancel reports a finish at once. Even after the
  // notices are delivered, Finished has not been emitted and the new sound still counts as
  // playing.
  f.player->Play(files.Bytes("sound.wav"), SoundFlagSet::A);
  DeliverNotices();
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(f.player->Playing());
  f.backend->FinishLast();
  DeliverNotices();
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(f.player->Playing());
}

// A machine without a sound device: nothing starts, and that must not hold off later sounds.
TEST(SoundFlagSets, ASoundThatDidNotStartIsNotPlaying) {
  const SoundFiles files;
  Fixture f;
  // With starts false, each Play is logged but none starts. So the B with a missing file is not
  // held off and logs "default", and the later A logs its file as well.
  f.backend->starts = false;
  f.player->Play(files.Bytes("sound.wav"), SoundFlagSet::B);
  EXPECT_FALSE(f.player->Playing());
  f.player->Play(files.Bytes("missing.wav"), SoundFlagSet::B);
  f.player->Play(files.Bytes("sound.wav"), SoundFlagSet::A);
  EXPECT_EQ(f.backend->calls,
            (std::vector<std::string>{"file " + files.Path("sound.wav"), "default",
                                      "file " + files.Path("sound.wav")}));
}

TEST(SoundFlagSets, DestroyingThePlayerWhileASoundPlaysDropsTheLastNotices) {
  const SoundFiles files;
  Fixture f;
  // There is no expectation here: the test passes if destroying the player and delivering events
  // afterwards runs without fault.
  f.player->Play(files.Bytes("sound.wav"), SoundFlagSet::A);
  f.player.reset();  // the backend reports the sound finished as it goes
  DeliverNotices();  // nothing left to reach the destroyed player
}

TEST(SchemeSoundPlayer, EachEventPlaysItsOwnPathWithItsOwnFlagSet) {
  const SoundFiles files;
  auto owned = std::make_unique<RecordingBackend>();
  RecordingBackend& backend = *owned;
  backend.starts = false;  // so that no event waits for another
  SchemeSoundPlayer sounds(std::make_unique<CanberraPlayer>(std::move(owned)));

  // Nothing loaded yet: every path is empty.
  for (const SoundEventInfo& info : SoundEvents()) {
    // Each event plays an empty path: an event with flag set B logs "default", and one with A logs
    // nothing.
    SCOPED_TRACE(info.name);
    backend.calls.clear();
    sounds.PlaySoundEvent(info.event);
    EXPECT_EQ(backend.calls, info.flags == SoundFlagSet::B ? std::vector<std::string>{"default"}
                                                           : std::vector<std::string>{});
  }

  setenv("XDG_CONFIG_HOME", vyrtest::MakeTempDir().c_str(), 1);
  IniRegistry registry("/opt/vyr");
  registry.WriteString(RegistryRoot::CurrentUser, SoundEventKey(SoundEvent::Cured), QString(),
                       files.Bytes("sound.wav"));
  registry.WriteString(RegistryRoot::CurrentUser, SoundEventKey(SoundEvent::Start), QString(),
                       files.Bytes("other.wav"));
  sounds.LoadScheme(registry);
  backend.calls.clear();
  sounds.PlaySoundEvent(SoundEvent::Cured);
  sounds.PlaySoundEvent(SoundEvent::Start);
  // Init has no stored path and adds nothing to the log, just as an A event with an empty path
  // does in the loop above.
  sounds.PlaySoundEvent(SoundEvent::Init);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"file " + files.Path("sound.wav"),
                                                     "file " + files.Path("other.wav")}));

  // The scheduler's way: every event with flag set B.
  sounds.SetFlagsForAll(SoundFlagSet::B);
  backend.calls.clear();
  sounds.PlaySoundEvent(SoundEvent::Init);
  sounds.PlaySoundEvent(SoundEvent::KillProcess);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"default", "default"}));
}

TEST(SchemeSoundPlayer, FlagSetBWaitsForTheSoundFlagSetAStarted) {
  const SoundFiles files;
  auto owned = std::make_unique<RecordingBackend>();
  RecordingBackend& backend = *owned;
  SchemeSoundPlayer sounds(std::make_unique<CanberraPlayer>(std::move(owned)));
  SoundScheme scheme;
  scheme.SetPath(SoundEvent::Start, files.Bytes("sound.wav"));
  scheme.SetPath(SoundEvent::Infected, files.Bytes("other.wav"));
  sounds.SetScheme(scheme);

  sounds.PlaySoundEvent(SoundEvent::Start);     // A
  // Infected, with flag set B, logs nothing while Start is still playing. Once the finish is
  // delivered, the next Infected plays other.wav, so the log holds two entries, not three.
  sounds.PlaySoundEvent(SoundEvent::Infected);  // B: Start still plays
  backend.FinishLast();
  DeliverNotices();
  sounds.PlaySoundEvent(SoundEvent::Infected);
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"file " + files.Path("sound.wav"),
                                                     "file " + files.Path("other.wav")}));
}

namespace {

// Writes the low byte first, the little-endian order the RIFF header uses.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, unsigned v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// 8 kHz mono 16-bit PCM silence.
std::string SilentWav(unsigned milliseconds) {
  const unsigned rate = 8000, bytesPerFrame = 2;
  // Example: 300 ms gives 8000 * 300 / 1000 = 2400 frames at 2 bytes each, or 4800 bytes. The RIFF
  // size field is then 36 + 4800 = 4836.
  const unsigned dataSize = rate * milliseconds / 1000 * bytesPerFrame;
  std::string wav = "RIFF";
  Put32(wav, 36 + dataSize);
  wav += "WAVEfmt ";
  Put32(wav, 16);
  Put16(wav, 1);  // PCM
  Put16(wav, 1);  // mono
  Put32(wav, rate);
  // Byte rate is 16000, block alignment 2 and sample width 16 bits.
  Put32(wav, rate * bytesPerFrame);
  Put16(wav, bytesPerFrame);
  Put16(wav, 16);
  wav += "data";
  Put32(wav, dataSize);
  wav.append(dataSize, '\0');
  return wav;
}

}  // namespace

// The real library against ALSA's null device, set up in this test's own HOME.
TEST(CanberraSound, PlaysAFileToItsEndOrPlaysNothingAndCarriesOn) {
  // Sends ALSA's default PCM to its null device by writing .asoundrc in HOME, replacing any file
  // already there.
  vyrtest::WriteFile(std::string(std::getenv("HOME")) + "/.asoundrc", "pcm.!default { type null }\n");
  const std::string wav = vyrtest::MakeTempDir() + "/silence.wav";
  vyrtest::WriteFile(wav, SilentWav(300));

  CanberraPlayer player;
  QSignalSpy finished(&player, &CanberraPlayer::Finished);
  player.Play(QByteArray::fromStdString(wav), SoundFlagSet::A);
  // Both outcomes pass; the branch depends on whether libcanberra could start the file here. If it
  // played, Finished must come once within 10 s. If not, a 300 ms wait shows that no stray notice
  // arrives.
  if (player.Playing()) {
    RecordProperty("outcome", "played through the null device");
    std::printf("libcanberra played the file through the null device\n");
    EXPECT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(player.Playing());
  } else {
    RecordProperty("outcome", "nothing played");
    std::printf("libcanberra could not play here; nothing played\n");
    QTest::qWait(300);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(player.Playing());
  }

  // Flag set B is not held off by anything left over, and the desktop's default sound, played
  // or not found, comes to an end too.
  player.Play(QByteArray::fromStdString(wav + ".missing"), SoundFlagSet::B);
  if (player.Playing()) {
    EXPECT_TRUE(finished.wait(10000));
  }
  EXPECT_FALSE(player.Playing());

  // Cut off while playing, then destroyed while playing.
  player.Play(QByteArray::fromStdString(wav), SoundFlagSet::A);
  // The second A cuts off the first, and the player is then destroyed at the end of the scope
  // while that sound still plays.
  player.Play(QByteArray::fromStdString(wav), SoundFlagSet::A);
}
