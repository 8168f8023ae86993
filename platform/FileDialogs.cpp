#include "platform/FileDialogs.h"

#include <QFileDialog>

namespace {
std::optional<QString> Chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path;
}
}  // namespace

std::optional<QString> QtFileDialogs::OpenFile(const QString& filter, const QString& folder) {
  return Chosen(QFileDialog::getOpenFileName(parent_, QString(), folder, filter));
}

std::optional<QString> QtFileDialogs::SaveFile(const QString& filter, const QString& proposed) {
  return Chosen(QFileDialog::getSaveFileName(parent_, QString(), proposed, filter, nullptr,
                                             QFileDialog::DontConfirmOverwrite));
}

std::optional<QString> QtFileDialogs::ExistingFolder(const QString& start) {
  return Chosen(QFileDialog::getExistingDirectory(parent_, QString(), start));
}
