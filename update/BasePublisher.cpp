/*
 * Publishes a base set. It describes the folder, checks the names, parses its own manifest text as
 * the updater would, and compiles the files. Only then does it sign the text and write the
 * manifest and its signature.
 */
#include "update/BasePublisher.h"

#include <QFile>
#include <QSaveFile>

#include "update/BaseFolder.h"
#include "update/Ed25519.h"
#include "update/Manifest.h"

namespace {
// QSaveFile writes beside the target and puts the file in place on commit, so a failed write
// leaves any earlier file as it was.
QString WriteWhole(const QByteArray& path, const QByteArray& bytes) {
  QSaveFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
  return {};
}
}  // namespace

QString PublishBaseSet(const QByteArray& folder, const QByteArray& privatePem, quint64 serial) {
  Manifest manifest;
  manifest.serial = serial;
  manifest.files = BaseFolder::Describe(folder);
  for (const BaseFileEntry& f : manifest.files) {
    if (!Manifest::IsBaseFileName(f.name))
      return QStringLiteral("%1 is not a plain base-file name (letters, digits, '.', '_', '-')").arg(f.name);
  }
  // The updater parses what we write; whatever it would refuse is refused here.
  QString error;
  const QByteArray text = manifest.Text();
  // Parsing here also refuses an empty set, and any sizes or file counts over the manifest's
  // bounds.
  if (!Manifest::Parse(text, error)) return QStringLiteral("the set cannot be published: ") + error;
  if (const QString bad = BaseFolder::FirstBaseProblem(folder); !bad.isEmpty())
    return bad;
  const QByteArray signature = Ed25519::Sign(privatePem, text);
  if (signature.isEmpty()) return QStringLiteral("the key is not an Ed25519 private key in PEM form");
  if (QString e = WriteWhole(folder + "/" + Manifest::kFileName, text); !e.isEmpty()) return e;
  return WriteWhole(folder + "/" + Manifest::kSignatureFileName, Manifest::SignatureText(signature));
}
