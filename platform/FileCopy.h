#pragma once

#include <QByteArray>
#include <cstddef>

// Copies a file's bytes to a new file; an existing target is never overwritten. A failed copy
// leaves no partial target behind. Paths are bytes.
bool CopyFileNoOverwrite(const QByteArray& source, const QByteArray& target);
