/*
 * Builds the core's window-independent parts in its constructor. The window-bound findings,
 * treatment and driver are created together as one Attached block when ports are attached, and
 * dropped as a block when they are detached. StartEngine makes the driver the engine's callback
 * host, so it needs attached ports. DetachPorts and StopEngine clear that host so the engine no
 * longer calls into a driver that is gone.
 */
#include "scanner/scan/ScannerCore.h"

#include <stdexcept>

#include "scanner/engine/EngineCallbacks.h"
#include "scanner/scan/Findings.h"
#include "scanner/scan/ScanDriver.h"
#include "scanner/scan/Treatment.h"

// The parts that reach the window's ports.
struct ScannerCore::Attached {
  // findings is passed to the driver by reference while the block is still being built; the driver
  // must only keep it.
  Attached(ScannerCore& core, const ScanCorePorts& ports)
      : findings(core.state_, core.counters_, core.options_, ports.findings, core.report_,
                 core.sounds_, core.texts_),
        treatment(core.options_, ports.infection, core.sounds_),
        driver(ScanServices{*core.services_.engine, core.options_, core.state_, core.counters_,
                            core.marks_, ports.view, ports.objects, findings, treatment,
                            core.report_, *core.services_.prompts, core.sounds_,
                            *core.services_.volumes, *core.services_.session,
                            *core.services_.events, *core.services_.clock, core.texts_}) {}

  // Declared before driver, which is built with references to findings and treatment; members are
  // built in declaration order, so moving these below driver would hand it objects not yet
  // constructed.
  Findings findings;
  Treatment treatment;
  ScanDriver driver;
};

// services_ is moved in first, and the later members are built from it; clock, processes and
// registry are dereferenced here, so the caller must have set them.
ScannerCore::ScannerCore(ScanCoreServices services, const ScanTexts& texts)
    : services_(std::move(services)),
      texts_(texts),
      sounds_(options_, services_.sounds),
      report_(options_, state_, counters_, engineInfo_, services_.folder, texts_, services_.formats,
              *services_.clock),
      deletion_(*services_.processes, *services_.registry, state_, services_.formats,
                *services_.clock, services_.removeFile) {}

ScannerCore::~ScannerCore() { DetachPorts(); }

void ScannerCore::AttachPorts(const ScanCorePorts& ports) {
  // Detaching first also clears the engine's host if it is the old driver, before that driver is
  // destroyed by the reassignment.
  DetachPorts();
  attached_ = std::make_unique<Attached>(*this, ports);
}

void ScannerCore::DetachPorts() {
  if (!attached_) return;
  // The engine's callbacks must not reach a driver that is gone.
  if (EngineCallbacks::Host() == &attached_->driver) EngineCallbacks::SetHost(nullptr);
  attached_.reset();
}

ScanDriver& ScannerCore::Driver() {
  // Callers that may run before the window exists must check for ports themselves; this throws
  // rather than return a dangling reference.
  if (!attached_) throw std::logic_error("the scan core has no window attached");
  return attached_->driver;
}

void ScannerCore::StartEngine() {
  // No loadEngine at all counts the same as a load that returned an empty text: success.
  const QString error = services_.loadEngine ? services_.loadEngine() : QString();
  if (!error.isEmpty()) {
    engineAvailable_ = false;
    services_.prompts->ShowError(texts_.Text(TextRows::Title, options_.Language), error);
    return;
  }
  engineAvailable_ = true;
  // Needs attached ports, since Driver() throws otherwise.
  EngineCallbacks::SetHost(&Driver());
  engineInfo_ = services_.engine->EngineStart();
}

void ScannerCore::StopEngine() {
  // Clears the host and the current object in every case; the engine is unloaded only when the
  // last StartEngine loaded it.
  engineInfo_.currentObject = nullptr;
  EngineCallbacks::SetHost(nullptr);
  if (engineAvailable_) services_.engine->UnLoadEngine();
}
