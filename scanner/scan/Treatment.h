#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "scanner/scan/ScanOptions.h"

// Decides what to do with an infected object: 0 leave, 1 cure, 2 delete.
class Treatment {
 public:
  explicit Treatment(ScanOptions& options) : options_(options) {}
  virtual ~Treatment() = default;

  virtual int TreatmentDecision(const QByteArray& object, const QString& virusName,
                                std::uint8_t cureCode);

 protected:
  // The answer of the infection dialog (0 skip, 1 cure, 2 delete); its "all" buttons change
  // InfectedAction. Until the dialog is in place the object is left.
  virtual int AskUser(const QByteArray& object, const QString& virusName, std::uint8_t cureCode) {
    return 0;
  }

  ScanOptions& options_;
};
