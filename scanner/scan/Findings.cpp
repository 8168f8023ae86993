/*
 * Records the findings lines of a scan: each goes to the grid with a count hint, moves the
 * counters, plays the matching sound and goes into the report when one is open. Engine callbacks
 * arrive through ExternalIndicate, which builds the status text and adds the line through
 * AddFinding.
 */
#include "scanner/scan/Findings.h"

Findings::Findings(ScanState& state, ScanCounters& counters, const ScanOptions& options,
                   FindingsView& view, ScanReport& report, SoundEventPlayer& sounds,
                   const ScanTexts& texts)
    : state_(state),
      counters_(counters),
      options_(options),
      view_(view),
      report_(report),
      sounds_(sounds),
      texts_(texts) {}

void Findings::EmptyFindings() { view_.ClearFindings(); }

void Findings::AddFinding(const QByteArray& object, const QString& status, int actionCode,
                          const posix::ExaminedFile& examined) {
  // Every new finding clears SkipReport in the shared scan state.
  state_.SkipReport = 0;
  ++counters_.FindingsLines;
  QString action;
  switch (actionCode) {
    case ActionCodes::Cured:
      action = texts_.Text(TextRows::Cured, options_.Language);
      ++counters_.Disinfected;
      sounds_.PlaySoundEvent(SoundEvent::Cured);
      break;
    case ActionCodes::Deleted:
      action = texts_.Text(TextRows::Deleted, options_.Language);
      ++counters_.Deleted;
      sounds_.PlaySoundEvent(SoundEvent::Deleted);
      break;
    // Pack only labels the action; no counter or sound goes with it.
    case ActionCodes::Pack:
      action = QStringLiteral("Pack");
      break;
    default:
      break;
  }
  view_.AppendFinding(object, status, action, examined);
  view_.SetFindingsHint(QString::number(counters_.FindingsLines));
  // Written only when the options ask for a report file and a report is open.
  if (options_.ReportFile && state_.ReportActive) report_.AppendFindingLine(object, status, action);
}

void Findings::ExternalIndicate(const QByteArray& objectName, const QString& message,
                                bool isSuspicious, bool isInfected) {
  QString status;
  if (isInfected) {
    ++counters_.VirusBodies;
    // Uses the scan's language, while AddFinding's action texts use the options' language.
    status = texts_.Text(TextRows::InfectedPrefix, state_.ScanLanguage) + message;
    sounds_.PlaySoundEvent(SoundEvent::Infected);
  } else if (isSuspicious) {
    ++counters_.Suspicious;
    status = texts_.Text(TextRows::SuspiciousPrefix, state_.ScanLanguage) + message;
    sounds_.PlaySoundEvent(SoundEvent::Suspicious);
  } else {
    status = message;
  }
  // Engine findings always carry action Pack and no examined file.
  AddFinding(objectName, status, ActionCodes::Pack);
}
