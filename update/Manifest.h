#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One file of a base set: its plain name, size and SHA-256 (lower-case hex).
struct BaseFileEntry {
  QString name;
  qint64 size = 0;
  QByteArray sha256;
  bool operator==(const BaseFileEntry&) const = default;
};

// What a publisher signs: the list of a base set's files. As text:
//   VYR bases 1
//   serial <decimal>
//   <sha256 hex> <size> <name>      (one line per file, sorted by name)
// every line ending in LF. The serial grows with each published set, so an older set that
// someone replays is refused.
class Manifest {
 public:
  static constexpr char kFileName[] = "bases.manifest";
  static constexpr char kSignatureFileName[] = "bases.manifest.sig";
  // Bounds on what a source may hand us, so that it cannot fill the disk or the memory.
  static constexpr qint64 kMaxTextBytes = 1 << 20;
  static constexpr qint64 kMaxSignatureBytes = 4096;
  static constexpr qint64 kMaxFileBytes = qint64(256) << 20;
  static constexpr qint64 kMaxSetBytes = qint64(512) << 20;
  static constexpr int kMaxFiles = 4096;

  quint64 serial = 0;
  QList<BaseFileEntry> files;  // sorted by name, names unique

  QByteArray Text() const;
  qint64 TotalBytes() const;
  // The manifest in `text`, or nothing and `error` saying what is wrong with it.
  static std::optional<Manifest> Parse(const QByteArray& text, QString& error);

  // A plain base-file name: letters, digits, '.', '_' and '-' only, not starting with '.', no
  // "..", ending in ".yar" or ".yara". Nothing else can name a file outside the base folder.
  static bool IsBaseFileName(const QString& name);

  // The signature file's text (base64 on one line) and back; empty when it is not one.
  static QByteArray SignatureText(const QByteArray& signature);
  static QByteArray SignatureFromText(const QByteArray& text);
};
