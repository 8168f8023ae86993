#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "platform/ProfileFile.h"

enum class RegistryRoot { CurrentUser, LocalMachine };

// Keys under the two roots. Values are text (bytes); "" names a key's default value.
class Registry {
 public:
  virtual ~Registry() = default;
  // Nothing when the key or value is absent.
  virtual std::optional<QByteArray> ReadString(RegistryRoot root, const QString& keyPath,
                                               const QString& valueName) const = 0;
  // Creates the key when missing. Throws ProfileWriteError naming the file on failure.
  virtual void WriteString(RegistryRoot root, const QString& keyPath, const QString& valueName,
                           const QByteArray& data) = 0;
  // Nothing to do when the value is absent. Throws ProfileWriteError naming the file on failure.
  virtual void DeleteValue(RegistryRoot root, const QString& keyPath, const QString& valueName) = 0;
  // In the order they were first written.
  virtual QStringList ValueNames(RegistryRoot root, const QString& keyPath) const = 0;
};

namespace RegistryKeys {
inline const QString Run = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString RunOnce =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
// Beside each pending deletion under RunOnce, a value of the same name here holds the file's
// identity as the scan found it (posix::ExaminedFile::TextAcrossRestarts): runonce deletes only
// that file.
inline const QString PendingDeletions = QStringLiteral("\\Software\\VYR\\PendingDeletions");
}  // namespace RegistryKeys

// The registry kept in an ini file (default registry.ini in the configuration folder), one
// section per key ("[HKEY_LOCAL_MACHINE\Software\...\RunOnce]"). Key paths match without regard
// to ASCII letter case, with or without the leading "\". Value data and value names are stored
// percent-encoded wherever the ini format could not hold them, so any bytes round-trip.
//
// The Run key (under either root) is the desktop's autostart folder instead: value NAME is the
// entry $XDG_CONFIG_HOME/autostart/NAME.desktop, whose Exec starts the value's command line; the
// entry also carries the value's exact text, which reads back as long as the Exec is still the
// one written for it (an entry written or edited by something else reads as its Exec, given as a
// command line). The default value of the Run key starts nothing and lives in the ini file.
//
// Writing a value under RunOnce makes sure the autostart entry vyr-runonce.desktop exists, which
// starts `runonce` from the program folder at the next session start.
class IniRegistry : public Registry {
 public:
  // `programFolder` is where `runonce` lives. `fileName` is a bare name in the configuration
  // folder or a path.
  explicit IniRegistry(QByteArray programFolder, std::string fileName = "registry.ini");

  std::optional<QByteArray> ReadString(RegistryRoot root, const QString& keyPath,
                                       const QString& valueName) const override;
  void WriteString(RegistryRoot root, const QString& keyPath, const QString& valueName,
                   const QByteArray& data) override;
  void DeleteValue(RegistryRoot root, const QString& keyPath, const QString& valueName) override;
  QStringList ValueNames(RegistryRoot root, const QString& keyPath) const override;

  // Removes the runonce autostart entry when neither RunOnce key holds a value; true when no
  // entry is left. Checked and done under the same lock as writes, so a value written meanwhile
  // keeps its entry.
  bool RemoveRunOnceEntryWhenIdle();

  // The autostart folder: $XDG_CONFIG_HOME/autostart, default $HOME/.config/autostart.
  static std::string AutostartFolder();
  static constexpr char kRunOnceEntry[] = "vyr-runonce";

 private:
  std::string FilePath() const;
  void EnsureRunOnceEntry() const;

  QByteArray programFolder_;
  std::string fileName_;
};
