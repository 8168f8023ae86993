#pragma once

#include <QDialog>
#include <memory>

class ShellOpen;

namespace sched {

namespace Ui {
class TAboutBox;
}

// The scheduler's About box: picture, product, version and the maker's site, in one language.
class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  static constexpr char kSchedulerVersion[] = "1.0.1.0";

  explicit TAboutBox(ShellOpen& shell, QWidget* parent = nullptr);
  ~TAboutBox() override;

  // Adds a blank and the version to the version label's designed text.
  void ShowVersion();

 private:
  std::unique_ptr<Ui::TAboutBox> ui_;
};

}  // namespace sched
