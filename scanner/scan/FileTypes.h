#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>

// The extension of a file name from its last '.', dot included, lower case; empty without one.
QByteArray FileExtension(const QByteArray& fileName);

// Whether the extension is one of the archive types (.rar, .arj, .ace, .zip, .tbb).
bool IsArchiveType(const QByteArray& extension);

// Whether the file-type choice passes files with this extension (as FileExtension gives it).
bool FileTypeSelected(const QByteArray& extension, std::int32_t fileMask, bool testArchives,
                      const QStringList& userExtensions);
