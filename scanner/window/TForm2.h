#pragma once

#include <QDialog>
#include <memory>

#include "scanner/scan/InfectionPrompt.h"
#include "scanner/scan/ScanOptions.h"
#include "scanner/scan/ScanPorts.h"

namespace scanner {

namespace Ui {
class TForm2;
}

// The infection dialog: the object, its virus and six answers. Modal; the scan waits in it.
class TForm2 : public QDialog, public InfectionPrompt {
  Q_OBJECT
 public:
  TForm2(const ScanTexts& texts, const ScanOptions& options, QWidget* parent = nullptr);
  ~TForm2() override;

  int AskInfection(const QByteArray& object, const QString& virusName, std::uint8_t cureCode,
                   std::int32_t& infectedAction) override;

  // Puts the current language's texts on the label and the buttons.
  void FormActivate();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Answer(int choice, std::int32_t policy);

  std::unique_ptr<Ui::TForm2> ui_;
  const ScanTexts& texts_;
  const ScanOptions& options_;
  int dialogChoice_ = 0;
  std::int32_t* infectedAction_ = nullptr;
};

}  // namespace scanner
