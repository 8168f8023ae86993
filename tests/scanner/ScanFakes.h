/*
 * Test doubles for the scanner's ports, each overriding one interface from the platform or scanner
 * headers. Each one either records what the code under test hands it in public lists and counters,
 * or answers from public fields the test fills in beforehand. A test sets fields such as answers,
 * processes, refuse or onProcess, passes the doubles in, and afterwards reads the recorded fields.
 * Every double keeps its own state. The ScriptedPump callbacks let a test act at a chosen
 * ProcessEvents or WaitForEvents call during a scan.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <utility>
#include <map>

#include "common/SoundEvent.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Session.h"
#include "platform/Volumes.h"
#include "platform/ProcessTable.h"
#include "platform/ProgramLauncher.h"
#include "platform/ShellOpen.h"
#include "platform/TrayIcon.h"
#include "scanner/scan/InfectionPrompt.h"
#include "scanner/scan/ScanPorts.h"

// Status paths, texts, titles, hints and control states are appended in call order. Only the
// latest counters are kept, and the two trailing ShowCounters arguments are ignored.
struct RecordingView : ScanView {
  void ShowStatusPath(const QByteArray& path) override { statusPaths.append(path); }
  void ShowStatusText(const QString& text) override { statusTexts.append(text); }
  void RepaintStatus() override {}
  void ShowCounters(const ScanCounters& c, std::int64_t, unsigned) override { shown = c; }
  void SetScanControls(bool scanning) override { controls.append(scanning); }
  void SetPauseControls(bool paused) override { pauseControls.append(paused); }
  void SetApplicationTitle(const QString& t) override { titles.append(t); }
  void SetApplicationHint(const QString& h) override { hints.append(h); }
  void ShowReportsTab() override { ++reportsTabShown; }
  void Beep() override { ++beeps; }

  QList<QByteArray> statusPaths;
  QStringList statusTexts, titles, hints;
  QList<bool> controls, pauseControls;
  ScanCounters shown;
  int reportsTabShown = 0, beeps = 0;
};

struct ListedObjects : ScanObjects {
  QList<ScanTarget> TickedTargets() const override { return ticked; }
  // Empties `ticked` as well as counting, so a later TickedTargets returns an empty list.
  void UntickAll() override {
    ticked.clear();
    ++unticks;
  }
  QList<ScanTarget> ticked;
  int unticks = 0;
};

struct RecordingFindings : FindingsView {
  struct Line {
    QByteArray object;
    QString status, action;
    posix::ExaminedFile examined;
  };
  // Drops every recorded line and counts the call, so `lines` holds only findings appended since
  // the last clear.
  void ClearFindings() override {
    lines.clear();
    ++clears;
  }
  void AppendFinding(const QByteArray& o, const QString& s, const QString& a,
                     const posix::ExaminedFile& examined) override {
    lines.append({o, s, a, examined});
  }
  void SetFindingsHint(const QString& h) override { hint = h; }
  QList<Line> lines;
  QString hint;
  int clears = 0;
};

struct RecordingReport : ScanReport {
  void OpenReport() override { ++opens; }
  void WriteReportSummary() override { ++summaries; }
  // Only the object of each line is kept; status and action are ignored.
  void AppendFindingLine(const QByteArray& o, const QString&, const QString&) override {
    lines.append(o);
  }
  // Returns `failure` and resets it to empty, so a failure set by the test is reported once.
  QString TakeWriteFailure() override { return std::exchange(failure, QString()); }
  QString failure;
  int opens = 0, summaries = 0;
  QList<QByteArray> lines;
};

struct RecordingSounds : SoundEventPlayer {
  void PlaySoundEvent(SoundEvent e) override { events.append(e); }
  QList<SoundEvent> events;
};

struct MapVolumes : Volumes {
  std::vector<Drive> Drives() const override { return drives; }
  // A mount point missing from `spaces` answers nullopt, so a test leaves one out to make its
  // space unknown.
  std::optional<VolumeSpace> Space(const QByteArray& mountPoint) const override {
    const auto it = spaces.find(mountPoint);
    if (it == spaces.end()) return std::nullopt;
    return it->second;
  }
  std::map<QByteArray, VolumeSpace> spaces;
  std::vector<Drive> drives;
};

struct CountingSession : Session {
  void Reboot() override { ++reboots; }
  int reboots = 0;
};

// Calls `onProcess` with the number of each ProcessEvents call; `onWait` while paused.
struct ScriptedPump : EventPump {
  // The counter is raised before the callback, so the first call passes 1.
  void ProcessEvents() override {
    ++processed;
    if (onProcess) onProcess(processed);
  }
  void WaitForEvents() override {
    ++waits;
    if (onWait) onWait(waits);
  }
  std::function<void(int)> onProcess, onWait;
  int processed = 0, waits = 0;
};

struct SteppingClock : Clock {
  // Each call advances the mutable `now` by 10 and returns it: 10, then 20, then 30. Now() still
  // gives real wall-clock time.
  std::int64_t MonotonicMs() const override { return now += 10; }
  QDateTime Now() const override { return QDateTime::currentDateTime(); }
  mutable std::int64_t now = 0;
};

struct EnglishTexts : ScanTexts {
  // Unlisted rows answer "row N" with their number, so a test can see which row was asked for.
  QString Text(int row, LanguageId) const override {
    switch (row) {
      case TextRows::Title: return QStringLiteral("VYR v1.30a for Win32");
      case TextRows::Cured: return QStringLiteral("Cured");
      case TextRows::Deleted: return QStringLiteral("Deleted");
      case TextRows::InfectedPrefix: return QStringLiteral("infected: ");
      case TextRows::SuspiciousPrefix: return QStringLiteral("suspicious: ");
      case TextRows::RebootQuestion: return QStringLiteral("Reboot PC ?");
      default: return QStringLiteral("row %1").arg(row);
    }
  }
};

// Answers the infection question from a script: {choice, new policy or 0}.
struct ScriptedInfection : InfectionPrompt {
  struct Answer {
    int choice;
    std::int32_t policy = 0;
  };
  // Each question is recorded, then answered from the front of `answers`. With none left the test
  // fails and choice 0 is returned. A policy of 0 leaves infectedAction unchanged.
  int AskInfection(const QByteArray& object, const QString& virus, std::uint8_t cureCode,
                   std::int32_t& infectedAction) override {
    asked.append({object, virus, cureCode});
    if (answers.isEmpty()) {
      ADD_FAILURE() << "unexpected infection question for " << object.constData();
      return 0;
    }
    const Answer a = answers.takeFirst();
    if (a.policy != 0) infectedAction = a.policy;
    return a.choice;
  }
  struct Asked {
    QByteArray object;
    QString virus;
    std::uint8_t cureCode;
  };
  QList<Answer> answers;
  QList<Asked> asked;
};

// A process list to order; Terminate removes the process and records it. As on the system, a
// start time other than the listed process's names a process that is gone: refused.
struct ListedProcesses : ProcessTable {
  std::optional<std::vector<ProcessInfo>> Snapshot() const override { return processes; }
  // `refuse` is checked first. Otherwise both pid and start time must match a listed process.
  // Success removes every entry with that pid, so a second Terminate of the same pid returns
  // false.
  bool Terminate(qint64 pid, quint64 startTime) override {
    if (refuse.contains(pid)) return false;
    if (std::none_of(processes.begin(), processes.end(), [&](const ProcessInfo& p) {
          return p.pid == pid && p.startTime == startTime;
        }))
      return false;
    terminated.append(pid);
    std::erase_if(processes, [pid](const ProcessInfo& p) { return p.pid == pid; });
    return true;
  }
  std::vector<ProcessInfo> processes;
  QList<qint64> terminated;
  QList<qint64> refuse;
};

struct RecordingShell : ShellOpen {
  // Every URL is recorded even when `opens` is false.
  bool OpenUrl(const QUrl& url) override {
    opened.append(url);
    return opens;
  }
  QList<QUrl> opened;
  bool opens = true;  // false: a desktop without a program for the document
};

struct RecordingLauncher : ProgramLauncher {
  struct Launch {
    QByteArray program;
    QList<QByteArray> arguments;
  };
  Result Start(const QByteArray& program, const QList<QByteArray>& arguments,
               const QByteArray&) override {
    started.append({program, arguments});
    // Every start is recorded and answered as failed.
    return {false, "not started"};  // as a missing program would answer; the caller must not care
  }
  QList<Launch> started;
};

struct FakeTray : TrayIcon {
  // SetMenu is ignored; Show and Hide only toggle `shown`.
  bool IsAvailable() const override { return available; }
  void Show(const QIcon&) override { shown = true; }
  void Hide() override { shown = false; }
  void SetToolTip(const QString& text) override { toolTip = text; }
  void SetMenu(QMenu*) override {}
  bool available = true;
  bool shown = false;
  QString toolTip;
};
