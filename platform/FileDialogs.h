#pragma once

#include <QString>
#include <optional>

class QWidget;

// The file and folder pickers. Tests answer them through a scripted fake.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Each returns nothing when the user cancels. `filter` is in Qt's form, "Profiles (*.prf)";
  // `folder` is where the picker opens (empty: where it last was). A name typed without an
  // extension is looked for with the filter's first one.
  virtual std::optional<QString> OpenFile(const QString& filter, const QString& folder) = 0;
  // An existing file is overwritten without a question.
  virtual std::optional<QString> SaveFile(const QString& filter, const QString& proposed) = 0;
  virtual std::optional<QString> ExistingFolder(const QString& start) = 0;
};

class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  std::optional<QString> OpenFile(const QString& filter, const QString& folder) override;
  std::optional<QString> SaveFile(const QString& filter, const QString& proposed) override;
  std::optional<QString> ExistingFolder(const QString& start) override;

 private:
  QWidget* parent_;
};
