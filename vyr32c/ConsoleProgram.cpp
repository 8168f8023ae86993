#include "vyr32c/ConsoleProgram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "scanner/engine/EngineCallbacks.h"
#include "scanner/engine/EngineLibrary.h"
#include "vyr32c/ConsoleCommand.h"
#include "vyr32c/ConsoleScan.h"
#include "vyr32c/ScanLog.h"
#include "vyr32c/StopSignal.h"
#include "vyr32c/TaskNotice.h"
#include "vyr32c/TerminalProgress.h"

namespace {

// Messages name paths and switches as given: written escaped, like the record's fields.
void SayError(const QString& text) {
  const QByteArray bytes = "vyr32c: " + ScanRecord::Field(text.toUtf8()) + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// Sends what the scan reports to the log and, on a terminal, to the screen.
class ReportFanOut : public ConsoleReport {
 public:
  ReportFanOut(ScanLog* log, TerminalProgress* screen) : log_(log), screen_(screen) {}

  void Finding(const QByteArray& object, const QByteArray& status,
               const QByteArray& action) override {
    if (log_) log_->Finding(object, status, action);
    if (screen_) screen_->Finding(object, status, action);
  }
  void Progress(const ScanCounters& counters, const QByteArray& currentPath) override {
    if (screen_) screen_->Progress(counters, currentPath);
  }
  // A block of the record: header, engine line, summary, error.
  void Text(const QByteArray& text) {
    if (log_) log_->Write(text);
    if (screen_) screen_->Print(text);
  }

 private:
  ScanLog* log_;
  TerminalProgress* screen_;
};

// One run, from an accepted command line on.
class ConsoleRun {
 public:
  ConsoleRun(const ConsoleCommand& command, const ProgramFolder& folder)
      : command_(command), folder_(folder) {}

  int Run();

 private:
  int Fail(const QString& why);
  int Scan();
  // The summary and the exit status of a scan that ran.
  int Conclude(const ConsoleScan& scan, bool listed, int listError, qint64 elapsedMs);

  const ConsoleCommand& command_;
  const ProgramFolder& folder_;
  ScanLog log_;
  std::unique_ptr<TerminalProgress> screen_;
  std::unique_ptr<ReportFanOut> out_;
  bool logOpen_ = false;
};

int ConsoleRun::Run() {
  if (!command_.logPath.isEmpty()) {
    const QString why = log_.Open(command_.logPath);
    if (!why.isEmpty()) {
      SayError(why);
      return ConsoleExit::Failed;
    }
    logOpen_ = true;
  }
  // Started by the scheduler there is no terminal, and nothing goes to standard output.
  if (isatty(STDOUT_FILENO)) screen_ = std::make_unique<TerminalProgress>(STDOUT_FILENO);
  out_ = std::make_unique<ReportFanOut>(logOpen_ ? &log_ : nullptr, screen_.get());
  out_->Text(ScanRecord::Header(command_, QDateTime::currentDateTime()));

  int status = Scan();
  log_.Close();
  if (!log_.Failure().isEmpty()) {
    SayError(log_.Failure());
    // The record is part of what was asked for; a find still says 1.
    if (status == ConsoleExit::NothingFound) status = ConsoleExit::Failed;
  }
  // The scheduler shows the log when it hears from us (a log that could not be opened has
  // returned above, so it hears nothing then); nobody listening is no error.
  if (command_.notice) TaskNotice::Send(*command_.notice);
  return status;
}

int ConsoleRun::Fail(const QString& why) {
  SayError(why);
  if (logOpen_)
    log_.Write("Error      : " + ScanRecord::Field(why.toUtf8()) + '\n' + ScanRecord::Rule());
  return ConsoleExit::Failed;
}

int ConsoleRun::Scan() {
  EngineLibrary engine;
  const QString loadError = engine.Load(folder_.File(EngineLibrary::kFileName));
  if (!loadError.isEmpty()) return Fail(loadError);
  StopSignal::Install(engine.StopScanEntry());
  engine.UseCleanFileCache(command_.cleanFileCache);
  const EngineStartResult started = engine.EngineStart();
  const QList<QByteArray> baseProblems = engine.BaseProblems();
  out_->Text(ScanRecord::EngineLine(started, baseProblems));
  for (const QByteArray& problem : baseProblems)
    SayError(QStringLiteral("base file not loaded: ") + QString::fromLocal8Bit(problem));
  if (started.virusesKnown <= 0) {
    engine.UnLoadEngine();
    // A scan that can find nothing must not end as "nothing found".
    return Fail(QStringLiteral("The engine knows no viruses: the signature bases in %1 are "
                               "missing or damaged.")
                    .arg(QFile::decodeName(folder_.File("bases"))));
  }

  struct stat st {};
  const bool found = stat(command_.object.constData(), &st) == 0;
  const int error = errno;
  if (!found || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
    engine.UnLoadEngine();
    return Fail(QStringLiteral("The object %1 cannot be scanned: %2.")
                    .arg(QFile::decodeName(command_.object),
                         found ? QStringLiteral("it is neither a file nor a folder")
                               : QString::fromLocal8Bit(std::strerror(error))));
  }

  ConsoleScan scan(engine, command_, *out_, StopSignal::Flag());
  EngineCallbacks::SetHost(&scan);
  QElapsedTimer elapsed;
  elapsed.start();
  bool listed = true;
  int listError = 0;
  if (S_ISDIR(st.st_mode)) {
    listed = scan.ScanFolder(command_.object);
    listError = errno;
  } else {
    scan.ScanFile(command_.object);
  }
  engine.Destroy();
  EngineCallbacks::SetHost(nullptr);
  // The record is whole before the engine goes: after a stop inside an object libclamav is slow
  // on, the engine finishes that object as it unloads.
  const int status = Conclude(scan, listed, listError, elapsed.elapsed());
  engine.UnLoadEngine();
  return status;
}

int ConsoleRun::Conclude(const ConsoleScan& scan, bool listed, int listError, qint64 elapsedMs) {
  if (screen_) screen_->End();
  if (!listed) {
    return Fail(QStringLiteral("The folder %1 cannot be listed: %2.")
                    .arg(QFile::decodeName(command_.object),
                         QString::fromLocal8Bit(std::strerror(listError))));
  }
  out_->Text(ScanRecord::Summary(scan.Counters(), scan.Unscanned(), elapsedMs, scan.Stopped(),
                                 QDateTime::currentDateTime()));
  // A find is what a caller must act on: it says 1 even when part of the object could not be
  // scanned. Otherwise a part left unscanned makes the "nothing found" untrue.
  if (scan.Unscanned() > 0) {
    SayError(QStringLiteral("%1 of %2 could not be scanned; the log names them.")
                 .arg(scan.Unscanned() == 1 ? QStringLiteral("1 object")
                                            : QStringLiteral("%1 objects").arg(scan.Unscanned()),
                      QFile::decodeName(command_.object)));
  }
  if (scan.FoundSomething()) return ConsoleExit::SomethingFound;
  return scan.Unscanned() > 0 ? ConsoleExit::Failed : ConsoleExit::NothingFound;
}

}  // namespace

int RunConsoleScanner(const QList<QByteArray>& arguments, const ProgramFolder& folder) {
  const ParsedCommand parsed = ParseCommandLine(arguments);
  if (!parsed.command) {
    SayError(parsed.error);
    std::fputs(UsageText().toLocal8Bit().constData(), stderr);
    return ConsoleExit::Failed;
  }
  return ConsoleRun(*parsed.command, folder).Run();
}
