#include "platform/FileDialogs.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace {
std::optional<QString> Chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// "prf" for "Profiles (*.prf)": the extension of the filter's first pattern, if it names one.
QString FirstExtension(const QString& filter) {
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("\\*\\.([^\\s;)*?]+)")).match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}
}  // namespace

std::optional<QString> QtFileDialogs::OpenFile(const QString& filter, const QString& folder) {
  QFileDialog dialog(parent_, QString(), folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // A name typed without an extension is looked for with the filter's, as when saving.
  dialog.setDefaultSuffix(FirstExtension(filter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Chosen(dialog.selectedFiles().constFirst());
}

std::optional<QString> QtFileDialogs::SaveFile(const QString& filter, const QString& proposed) {
  return Chosen(QFileDialog::getSaveFileName(parent_, QString(), proposed, filter, nullptr,
                                             QFileDialog::DontConfirmOverwrite));
}

std::optional<QString> QtFileDialogs::ExistingFolder(const QString& start) {
  QFileDialog dialog(parent_, QString(), start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // Folders whose names begin with a dot are scanned like any other, so they can be picked.
  dialog.setFilter(dialog.filter() | QDir::Hidden);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Chosen(dialog.selectedFiles().constFirst());
}
