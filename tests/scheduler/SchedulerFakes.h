/*
 * Provides test doubles for the platform ports. The clock returns whatever time a test sets. The
 * launcher, report, sounds, shell and tray fakes record each call in public fields and return
 * answers that a test can change. InstallConsoleScanner places a program and its SHA-256 digest
 * file in a folder so that the scanner check accepts it.
 */
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QUrl>

#include "common/SoundEvent.h"
#include "platform/Clock.h"
#include "platform/ProgramLauncher.h"
#include "platform/ShellOpen.h"
#include "platform/TrayIcon.h"
#include "scheduler/core/ReportView.h"
#include "support/TestFolders.h"

// Puts `program` into `folder` as the console scanner, executable, with the digest the build
// writes beside the real one.
inline void InstallConsoleScanner(const std::string& folder, const std::string& program) {
  // The file is written and then given mode 0755 so that it can be run. The digest is taken over
  // exactly the bytes written, in sha256sum's "hex, two spaces, name" line form, so the program
  // has to be replaced through this helper to keep the two matching.
  vyrtest::WriteFile(folder + "/vyr32c", program);
  chmod((folder + "/vyr32c").c_str(), 0755);
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(program), QCryptographicHash::Sha256).toHex();
  vyrtest::WriteFile(folder + "/vyr32c.sha256", digest.toStdString() + "  vyr32c\n");
}

class FakeClock : public Clock {
 public:
  explicit FakeClock(QDateTime now) : now_(std::move(now)) {}
  // Monotonic time always reads 0, so it never advances in these tests.
  std::int64_t MonotonicMs() const override { return 0; }
  QDateTime Now() const override { return now_; }
  // Only later calls to Now see the new time.
  void Set(QDateTime now) { now_ = std::move(now); }

 private:
  QDateTime now_;
};

class RecordingLauncher : public ProgramLauncher {
 public:
  struct Call {
    QByteArray program;
    QList<QByteArray> arguments;
    QByteArray folder;
  };
  Result Start(const QByteArray& program, const QList<QByteArray>& arguments,
               const QByteArray& workingFolder) override {
    calls.push_back({program, arguments, workingFolder});
    // Every call is recorded first and then given the same answer, which by default is a success.
    return answer;
  }
  std::vector<Call> calls;
  Result answer{true, {}};
};

class RecordingReport : public ReportView {
 public:
  void ClearReport() override {
    lines.clear();
    // clears counts the calls, so a test can tell an explicit clear from a report that was never
    // filled.
    ++clears;
  }
  void AppendReportLine(const QString& line) override { lines.append(line); }
  QStringList lines;
  int clears = 0;
};

class RecordingSounds : public SoundEventPlayer {
 public:
  void PlaySoundEvent(SoundEvent event) override { played.push_back(event); }
  std::vector<SoundEvent> played;
};

class RecordingShell : public ShellOpen {
 public:
  bool OpenUrl(const QUrl& url) override {
    opened.append(url);
    return opens;
  }
  QList<QUrl> opened;
  bool opens = true;  // false: a desktop without a program for the document
};

// A notification area that keeps the picture it was last given and the menu.
class RecordingTray : public TrayIcon {
 public:
  bool IsAvailable() const override { return available; }
  void Show(const QIcon& icon) override {
    shown = true;
    // QIcon has no equality, so the icon is kept as a 32x32 image, and Shows compares it against
    // the same rendering.
    picture = icon.pixmap(32, 32).toImage();
  }
  void Hide() override { shown = false; }
  void SetToolTip(const QString& text) override { toolTip = text; }
  // The menu pointer is only stored, not owned.
  void SetMenu(QMenu* m) override { menu = m; }
  // True when the tray shows `icon`.
  bool Shows(const QIcon& icon) const { return shown && picture == icon.pixmap(32, 32).toImage(); }

  bool available = true;
  bool shown = false;
  QImage picture;
  // The "unset" value lets a test tell that SetToolTip was never called from a call with an empty
  // text.
  QString toolTip = QStringLiteral("unset");
  QMenu* menu = nullptr;
};
