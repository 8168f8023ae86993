#include "common/CanberraPlayer.h"

#include <canberra.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <set>
#include <string>
#include <utility>

namespace {

// Played for flag set B when the event has no file; the desktop's counterpart of the Windows
// "Default Beep".
constexpr char kDefaultEventSound[] = "bell";

std::set<std::string> LoadedModules() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

// Marks loaded modules so that no dlclose unloads them.
void KeepLoaded(const std::set<std::string>& modules) {
  for (const std::string& name : modules)
    if (void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

class CanberraBackend final : public SoundBackend {
 public:
  CanberraBackend() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
      context_ = nullptr;
      return;
    }
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    if (!name.isEmpty())
      ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, name.constData(), nullptr);
  }

  // Destroying the context reports every sound still playing as finished and waits until the
  // library's player threads have gone, so no notice arrives after this.
  ~CanberraBackend() override {
    if (context_) ca_context_destroy(context_);
  }

  void SetFinished(FinishedFn finished) override { finished_ = std::move(finished); }

  bool PlayFile(std::uint32_t id, const QByteArray& path) override {
    return Play(id, CA_PROP_MEDIA_FILENAME, path.constData());
  }

  bool PlayDefault(std::uint32_t id) override {
    return Play(id, CA_PROP_EVENT_ID, kDefaultEventSound);
  }

  void Cancel(std::uint32_t id) override {
    if (context_) ca_context_cancel(context_, id);
  }

 private:
  // libcanberra loads its output driver as a module when the context opens and unloads it when
  // the context is destroyed, but the driver's player threads are detached and may still be
  // returning through the module's code then. What opening the context loads stays loaded.
  bool Open() {
    if (!opened_) {
      const std::set<std::string> before = LoadedModules();
      opened_ = ca_context_open(context_) == CA_SUCCESS;
      std::set<std::string> added = LoadedModules();
      for (const std::string& name : before) added.erase(name);
      KeepLoaded(added);
    }
    return opened_;
  }

  bool Play(std::uint32_t id, const char* property, const char* value) {
    // Without a driver nothing plays.
    if (!context_ || !Open()) return false;
    ca_proplist* props = nullptr;
    if (ca_proplist_create(&props) != CA_SUCCESS) return false;
    ca_proplist_sets(props, property, value);
    // Without a device the play fails and nothing plays.
    const int rc = ca_context_play_full(context_, id, props, &CanberraBackend::OnFinish, this);
    ca_proplist_destroy(props);
    return rc == CA_SUCCESS;
  }

  // On a player thread of the library, or inside cancel and destroy.
  static void OnFinish(ca_context*, std::uint32_t id, int, void* userdata) {
    const auto* self = static_cast<const CanberraBackend*>(userdata);
    if (self->finished_) self->finished_(id);
  }

  ca_context* context_ = nullptr;
  bool opened_ = false;
  FinishedFn finished_;
};

}  // namespace

std::unique_ptr<SoundBackend> MakeCanberraBackend() { return std::make_unique<CanberraBackend>(); }

bool IsPlayableSoundFile(const QByteArray& path) {
  // A NUL would end the path early and name another file.
  if (path.isEmpty() || path.contains('\0')) return false;
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_size > 0 && ::access(path.constData(), R_OK) == 0;
}

CanberraPlayer::CanberraPlayer(QObject* parent) : CanberraPlayer(MakeCanberraBackend(), parent) {}

CanberraPlayer::CanberraPlayer(std::unique_ptr<SoundBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
  backend_->SetFinished([this](std::uint32_t id) {
    QMetaObject::invokeMethod(this, [this, id] { OnFinished(id); }, Qt::QueuedConnection);
  });
}

// The backend goes first: its last notices are posted to this object, and QObject's own
// destructor then drops them unread.
CanberraPlayer::~CanberraPlayer() { backend_.reset(); }

void CanberraPlayer::Play(const QByteArray& path, SoundFlagSet flags) {
  const bool found = IsPlayableSoundFile(path);
  switch (flags) {
    case SoundFlagSet::A:
      if (playing_) {
        backend_->Cancel(*playing_);
        // Its finish notice may still be on the way; it no longer counts.
        playing_.reset();
      }
      if (found) Start(false, path);
      break;
    case SoundFlagSet::B:
      if (playing_) break;
      Start(!found, path);
      break;
  }
}

void CanberraPlayer::Start(bool defaultSound, const QByteArray& path) {
  const std::uint32_t id = nextId_++;
  // The library's answer only tells whether a finish notice will follow: a sound that did not
  // start is not playing, and nothing more is done about it.
  const bool started = defaultSound ? backend_->PlayDefault(id) : backend_->PlayFile(id, path);
  if (started) playing_ = id;
}

void CanberraPlayer::OnFinished(std::uint32_t id) {
  if (playing_ != id) return;
  playing_.reset();
  emit Finished();
}

SchemeSoundPlayer::SchemeSoundPlayer() : SchemeSoundPlayer(std::make_unique<CanberraPlayer>()) {}

SchemeSoundPlayer::SchemeSoundPlayer(std::unique_ptr<CanberraPlayer> player)
    : player_(std::move(player)) {}

void SchemeSoundPlayer::PlaySoundEvent(SoundEvent event) {
  player_->Play(scheme_.Path(event), flagsForAll_.value_or(SoundEventInfoOf(event).flags));
}
