#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <string>

#include "scanner/scan/ScanOptions.h"

namespace scanner {

// The settings file and profiles: ScanOptions in section "Options", the user folders of the
// objects tree in section "Folders".
namespace OptionsFile {

// The settings file, by its bare name in the configuration folder.
inline constexpr char kSettingsFile[] = "Vyr32.ini";

void ApplyOptionDefaults(ScanOptions& options);

// Reads a settings file or profile into `options`. `addFolder` is offered each folder of the
// file in order; the tree decides about duplicates. A missing file reads as empty.
void LoadOptions(const std::string& fileName, ScanOptions& options,
                 const std::function<void(const QByteArray&)>& addFolder);

// Writes `options` and the folders as the file's whole new content, replacing it at once.
// Throws ProfileWriteError naming the file when it cannot be written.
void SaveOptions(const std::string& fileName, const ScanOptions& options,
                 const QList<QByteArray>& folders);

// A profile name typed without an extension gets ".prf".
QString WithProfileExtension(const QString& path);

}  // namespace OptionsFile

}  // namespace scanner
