/*
 * Runs one update: fetch and verify the manifest, compare it with what bases/ holds, and install
 * the set when needed. FetchManifest reads the public key, fetches the manifest and its signature
 * within their size limits, and checks the signature over the raw text before parsing it. Run
 * weighs the published serial and file list against the installed ones, then reports the bases up
 * to date, refuses an older set, or calls Install. Install builds the set in a StagingFolder,
 * checks each file, adds the manifest and the user's settings files, and swaps the set in.
 */
#include "update/Updater.h"

#include <QBuffer>
#include <QFile>
#include <QStorageInfo>
#include <QStringList>
#include <algorithm>

#include "update/BaseFolder.h"
#include "update/Ed25519.h"
#include "update/StagingFolder.h"
#include "update/UpdateSource.h"

namespace {

constexpr char kBases[] = "bases";
constexpr qint64 kMaxKeyBytes = 64 * 1024;

QByteArray ReadSmallFile(const QByteArray& path, qint64 maxBytes) {
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reads at most maxBytes. A file that cannot be opened gives an empty array, which callers take
  // as missing.
  return file.read(maxBytes);
}

// The serial of the set now installed; 0 when no update installed it.
quint64 InstalledSerial(const QByteArray& bases) {
  QString ignored;
  const auto installed = Manifest::Parse(
      ReadSmallFile(bases + "/" + Manifest::kFileName, Manifest::kMaxTextBytes), ignored);
  // An absent or unparsable manifest counts as serial 0, so any published serial is at least as
  // new.
  return installed ? installed->serial : 0;
}

// "new a.yar; changed b.yar; removed c.yar" between the installed files and the new set.
QString Changes(const QList<BaseFileEntry>& before, const QList<BaseFileEntry>& after) {
  QStringList added, changed, removed;
  for (const BaseFileEntry& f : after) {
    // Files are matched by name; a match that differs in any field counts as changed.
    auto old = std::find_if(before.begin(), before.end(), [&](const BaseFileEntry& b) { return b.name == f.name; });
    if (old == before.end())
      added << f.name;
    else if (!(*old == f))
      changed << f.name;
  }
  for (const BaseFileEntry& b : before) {
    if (std::none_of(after.begin(), after.end(), [&](const BaseFileEntry& f) { return f.name == b.name; }))
      removed << b.name;
  }
  QStringList parts;
  if (!added.isEmpty()) parts << QStringLiteral("new ") + added.join(QStringLiteral(", "));
  if (!changed.isEmpty()) parts << QStringLiteral("changed ") + changed.join(QStringLiteral(", "));
  if (!removed.isEmpty()) parts << QStringLiteral("removed ") + removed.join(QStringLiteral(", "));
  // Example: before holds a and b; after holds b with a new digest, and c. The result is "new c;
  // changed b; removed a".
  return parts.isEmpty() ? QStringLiteral("same files") : parts.join(QStringLiteral("; "));
}

}  // namespace

Updater::Outcome Updater::Fail(const QString& why) {
  log_.Note(QStringLiteral("Update failed: ") + why + QStringLiteral(". The bases were not changed."));
  return Outcome::Failed;
}

std::optional<Manifest> Updater::FetchManifest(UpdateSource& source, QString& error) {
  const QByteArray publicKey = ReadSmallFile(folder_.File(kPublicKeyFile), kMaxKeyBytes);
  // Checked before any fetch, so a missing key costs no network traffic.
  if (publicKey.isEmpty()) {
    error = QStringLiteral("the public key %1 is missing or unreadable").arg(kPublicKeyFile);
    return std::nullopt;
  }
  QBuffer text;
  text.open(QIODevice::WriteOnly);
  if (QString e = source.Fetch(Manifest::kFileName, Manifest::kMaxTextBytes, text); !e.isEmpty()) {
    error = QStringLiteral("cannot fetch %1: %2").arg(Manifest::kFileName, e);
    return std::nullopt;
  }
  QBuffer signatureText;
  signatureText.open(QIODevice::WriteOnly);
  if (QString e = source.Fetch(Manifest::kSignatureFileName, Manifest::kMaxSignatureBytes, signatureText);
      !e.isEmpty()) {
    error = QStringLiteral("the base set is not signed: cannot fetch %1: %2").arg(Manifest::kSignatureFileName, e);
    return std::nullopt;
  }
  const QByteArray signature = Manifest::SignatureFromText(signatureText.data());
  // An empty result from SignatureFromText is treated like a wrong signature. The text is parsed
  // only after it verifies, so Parse sees only signed bytes.
  if (signature.isEmpty() || !Ed25519::Verify(publicKey, text.data(), signature)) {
    error = QStringLiteral("the signature in %1 does not match %2 and the key in %3")
                .arg(Manifest::kSignatureFileName, Manifest::kFileName, kPublicKeyFile);
    return std::nullopt;
  }
  QString why;
  std::optional<Manifest> manifest = Manifest::Parse(text.data(), why);
  if (!manifest) error = QStringLiteral("%1 is not valid: %2").arg(Manifest::kFileName, UpdateLog::Shown(why));
  return manifest;
}

Updater::Outcome Updater::Run(UpdateSource& source) {
  log_.Note(QStringLiteral("Update from ") + UpdateLog::Shown(source.Describe()));
  QString error;
  const std::optional<Manifest> manifest = FetchManifest(source, error);
  if (!manifest) return Fail(error);

  const QByteArray bases = folder_.File(kBases);
  const quint64 installed = InstalledSerial(bases);
  // An equal serial passes, so a set whose files changed locally is put back under the same
  // serial.
  if (manifest->serial < installed)
    return Fail(QStringLiteral("the published set (serial %1) is older than the installed one (serial %2)")
                    .arg(manifest->serial)
                    .arg(installed));
  const QList<BaseFileEntry> before = BaseFolder::Describe(bases);
  // Compared before Install, so a set that is already in place is not fetched again unless its
  // serial must be recorded.
  if (before == manifest->files) {
    // The files are the set's, but the serial on record is older (or none): the set is put in
    // place again with its manifest, or an older set would pass as newer afterwards.
    if (installed < manifest->serial) {
      if (QString e = Install(source, *manifest); !e.isEmpty())
        return Fail(QStringLiteral("the serial %1 of the bases in place cannot be recorded: ").arg(manifest->serial) + e);
    }
    log_.Note(QStringLiteral("The bases are up to date (serial %1, %2 files).")
                  .arg(manifest->serial)
                  .arg(manifest->files.size()));
    return Outcome::UpToDate;
  }
  if (QString e = Install(source, *manifest); !e.isEmpty()) return Fail(e);
  log_.Note(QStringLiteral("The bases were updated to serial %1 (%2 files): %3.")
                .arg(manifest->serial)
                .arg(manifest->files.size())
                .arg(Changes(before, manifest->files)));
  return Outcome::Updated;
}

QString Updater::Install(UpdateSource& source, const Manifest& manifest) {
  const QStorageInfo volume(QFile::decodeName(folder_.Path()));
  // Room for the new set beside the old one, and some to spare for everything else.
  if (volume.isValid() && volume.bytesAvailable() < manifest.TotalBytes() + (qint64(16) << 20))
    return QStringLiteral("not enough free disk space for %1 bytes of bases").arg(manifest.TotalBytes());

  // Every early return below leaves the staging folder to its destructor, which deletes it with
  // whatever was fetched. bases/ is untouched until SwapInto.
  StagingFolder staging(folder_.Path());
  if (!staging.IsValid()) return QStringLiteral("cannot create a staging folder: ") + staging.Error();
  for (const BaseFileEntry& entry : manifest.files) {
    const QByteArray path = staging.Path() + "/" + QFile::encodeName(entry.name);
    QFile file(QFile::decodeName(path));
    // NewOnly fails on a name that already exists, so a manifest that lists one name twice fails
    // here instead of overwriting.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
      return QStringLiteral("cannot write %1: %2").arg(entry.name, file.errorString());
    // Readable by every user's scanner, whatever the umask of whoever runs the update.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // entry.size is the limit, so no more than the manifest allows is copied. A shorter file is
    // caught by the size check below.
    if (QString e = source.Fetch(entry.name, entry.size, file); !e.isEmpty())
      return QStringLiteral("cannot fetch %1: %2").arg(entry.name, e);
    file.close();
    BaseFileEntry got;
    got.name = entry.name;
    // The digest is taken from disk after close, so it covers the bytes actually written.
    if (!BaseFolder::Digest(path, got)) return QStringLiteral("cannot read back %1").arg(entry.name);
    if (got.size != entry.size)
      return QStringLiteral("%1 has %2 bytes, the manifest says %3").arg(entry.name).arg(got.size).arg(entry.size);
    if (got.sha256 != entry.sha256)
      return QStringLiteral("the SHA-256 digest of %1 differs from the manifest's").arg(entry.name);
  }
  // The whole folder is checked as the engine would compile it, before anything replaces bases/.
  if (const QString bad = BaseFolder::FirstBaseProblem(staging.Path()); !bad.isEmpty())
    return bad;

  // The installed manifest tells the next run which serial is in place.
  QFile installed(QFile::decodeName(staging.Path() + "/" + Manifest::kFileName));
  const QByteArray text = manifest.Text();
  // A short write counts as a failure, so a truncated manifest never records the serial.
  if (!installed.open(QIODevice::WriteOnly | QIODevice::NewOnly) || installed.write(text) != text.size())
    return QStringLiteral("cannot write %1: %2").arg(Manifest::kFileName, installed.errorString());
  installed.close();
  // The engine's settings beside the bases (archive limits) stay as the user left them.
  if (QString e = BaseFolder::CopySettingsFiles(folder_.File(kBases), staging.Path()); !e.isEmpty())
    return e;

  // After a successful swap, the staging path names the old set, or nothing when bases/ did not
  // exist.
  if (QString e = staging.SwapInto(folder_.File(kBases)); !e.isEmpty())
    return QStringLiteral("cannot put the new set in place of bases/: ") + e;
  // The new set is in place whatever happens to the old one; a copy that stays is said.
  if (QString e = staging.Remove(); !e.isEmpty())
    log_.Note(QStringLiteral("The previous base set cannot be removed and stays in %1 (%2).")
                  .arg(UpdateLog::Shown(QFile::decodeName(staging.Path())), e));
  return {};
}
