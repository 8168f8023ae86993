#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/SoundEvent.h"
#include "common/SoundScheme.h"

class Registry;

// What the player needs of a sound library; the real one is libcanberra.
class SoundBackend {
 public:
  // Told once for each play that started, when it ends, fails or is cancelled. It may be called
  // on any thread, also from inside Cancel and the backend's destructor, never after that.
  using FinishedFn = std::function<void(std::uint32_t id)>;

  virtual ~SoundBackend() = default;
  // Set once, before the first play.
  virtual void SetFinished(FinishedFn finished) = 0;
  // Starts playing the file under `id`. False when nothing started; no finish follows then.
  virtual bool PlayFile(std::uint32_t id, const QByteArray& path) = 0;
  // Starts the desktop's default event sound under `id`, as PlayFile.
  virtual bool PlayDefault(std::uint32_t id) = 0;
  // Stops play `id` if it still plays.
  virtual void Cancel(std::uint32_t id) = 0;
};

// The backend over libcanberra. Without a sound device, or with a file it cannot decode,
// nothing starts and nothing is reported.
std::unique_ptr<SoundBackend> MakeCanberraBackend();

// Whether a path names a file that can be played: an existing readable regular file of at least
// one byte. This decides "the file cannot be found"; the library's answer never does, since a
// machine without a sound card answers "not found" for every file.
bool IsPlayableSoundFile(const QByteArray& path);

// Plays sound files asynchronously with the two flag sets, keeping track of the one sound of
// ours that may be playing. Lives on the window thread: the backend's finish notices are passed
// to this thread with a queued call, so Playing() changes only between window events.
class CanberraPlayer : public QObject {
  Q_OBJECT

 public:
  // Plays through libcanberra.
  explicit CanberraPlayer(QObject* parent = nullptr);
  explicit CanberraPlayer(std::unique_ptr<SoundBackend> backend, QObject* parent = nullptr);
  // Cuts off a sound still playing.
  ~CanberraPlayer() override;

  // Returns at once.
  //   A: cuts off a sound of ours still playing, then plays the file; nothing when the file
  //      cannot be found or the path is empty.
  //   B: starts nothing while a sound of ours plays; otherwise plays the file, or the desktop's
  //      default event sound when the file cannot be found or the path is empty.
  void Play(const QByteArray& path, SoundFlagSet flags);

  // Whether a sound this player started has not yet been reported finished.
  bool Playing() const { return playing_.has_value(); }

 signals:
  // A sound of ours came to its end on its own (or broke off). Not sent for a sound that a
  // later play with flag set A cut off.
  void Finished();

 private:
  void Start(bool defaultSound, const QByteArray& path);
  void OnFinished(std::uint32_t id);

  std::unique_ptr<SoundBackend> backend_;
  std::optional<std::uint32_t> playing_;
  std::uint32_t nextId_ = 1;
};

// The sound events of the user's scheme, played by a CanberraPlayer.
class SchemeSoundPlayer : public SoundEventPlayer {
 public:
  // Plays through libcanberra.
  SchemeSoundPlayer();
  explicit SchemeSoundPlayer(std::unique_ptr<CanberraPlayer> player);

  // LoadSoundScheme: reads the eleven paths afresh. Until then every path is empty.
  void LoadScheme(const Registry& registry) { scheme_ = LoadSoundScheme(registry); }
  void SetScheme(SoundScheme scheme) { scheme_ = std::move(scheme); }

  // Every event plays with `flags` instead of its own; the scheduler plays all of them with B.
  // std::nullopt gives each event its own set again.
  void SetFlagsForAll(std::optional<SoundFlagSet> flags) { flagsForAll_ = flags; }

  // Plays the event's path with its flag set. Whether sounds are on is the caller's decision.
  void PlaySoundEvent(SoundEvent event) override;

 private:
  std::unique_ptr<CanberraPlayer> player_;
  SoundScheme scheme_;
  std::optional<SoundFlagSet> flagsForAll_;
};
