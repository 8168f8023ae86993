#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/ProgramFolder.h"
#include "update/UpdateSettings.h"
#include "update/UpdateSource.h"

// Where the base set is fetched from, as the settings say; nothing, and `error` saying why, for
// a source or proxy that cannot be used.
std::unique_ptr<UpdateSource> MakeUpdateSource(const UpdateSettings& settings, QString& error);

// The updater's run: `arguments` are those after the program name. "auto" (as the scanner's
// Start button passes it) works silently into the log; no argument also shows the log lines.
// Returns 0 when the bases are up to date or were updated, 1 when the update failed, 2 for
// arguments it does not know. Needs a Qt application object.
int UpdateMain(const QStringList& arguments, const ProgramFolder& folder);
