#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "update/Manifest.h"

// The base files of a folder as the engine sees them: every *.yar / *.yara regular file.
namespace BaseFolder {

// Each base file with its size and SHA-256, sorted by name; empty for a missing folder.
QList<BaseFileEntry> Describe(const QByteArray& folder);

// SHA-256 (lower-case hex) and size of one file; false when it cannot be read.
bool Digest(const QByteArray& path, BaseFileEntry& entry);

// What is wrong with the first base file that does not load the way the engine loads it (each
// file alone, then all together): "name does not compile: line N: libyara's message"; empty
// when every file compiles.
QString FirstBaseProblem(const QByteArray& folder);

// Copies into `to` the folder's own settings — every regular file that is neither a base file
// nor something the engine or the updater rebuilds (the compiled cache, the installed manifest)
// — so that a new set keeps them. Returns an error text, empty on success.
QString CopySettingsFiles(const QByteArray& from, const QByteArray& to);

}  // namespace BaseFolder
