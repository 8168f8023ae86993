#pragma once

#include "scanner/FakeEngine.h"
#include "scanner/ScanFakes.h"
#include "scanner/scan/Findings.h"
#include "scanner/scan/ScanDriver.h"
#include "scanner/scan/Treatment.h"
#include "support/ScriptedPrompts.h"

// The driver with every port faked (the engine too, unless a test gives a real one); files are
// real, in temporary folders.
struct ScanRig {
  ScanRig() : ScanRig(nullptr) {}
  explicit ScanRig(DetectionEngine* real) : used(real ? *real : engine) {}

  FakeEngine engine;
  DetectionEngine& used;
  ScanOptions options;
  ScanState state;
  ScanCounters counters;
  VirusMarks marks{};
  RecordingView view;
  ListedObjects objects;
  RecordingFindings findingsView;
  RecordingReport report;
  RecordingSounds sounds;
  EnglishTexts texts;
  Findings findings{state, counters, options, findingsView, report, sounds, texts};
  ScriptedInfection infection;
  Treatment treatment{options, infection, sounds};
  ScriptedPrompts prompts;
  MapVolumes volumes;
  CountingSession session;
  ScriptedPump pump;
  SteppingClock clock;
  ScanDriver driver{ScanServices{used, options, state, counters, marks, view, objects, findings,
                                 treatment, report, prompts, sounds, volumes, session, pump,
                                 clock, texts}};

  void TickFolder(const QByteArray& path) {
    objects.ticked.append({path.endsWith('/') ? path : path + '/', TargetKind::Folder});
  }
  // Names of the objects handed to the engine for examination, relative to `root`.
  QStringList Examined(const QByteArray& root) const {
    QStringList names;
    for (const auto& c : engine.calls)
      if (c.action == 0) names << QString::fromUtf8(c.path.mid(root.size()));
    names.sort();
    return names;
  }
};
