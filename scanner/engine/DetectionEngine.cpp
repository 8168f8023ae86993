/*
 * Turns a treatment answer reporting neither infection nor an I/O error into the changed-file I/O
 * error.
 */
#include "scanner/engine/DetectionEngine.h"

void MarkChangedUnlessInfected(ToolsScanIo& io) {
  if (io.resultStatus == ResultStatus::Infected || io.resultStatus == ResultStatus::IoError) return;
  io.resultStatus = ResultStatus::IoError;
  io.virusName = kChangedDuringScan;
  io.treatResult = 0;
}
