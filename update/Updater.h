#pragma once

#include <QByteArray>
#include <optional>
#include <QString>

#include "platform/ProgramFolder.h"
#include "update/Manifest.h"
#include "update/UpdateLog.h"

class UpdateSource;

// Brings the program folder's bases/ up to date from a published base set. The set's manifest
// must carry a valid signature by the key in update.pub beside the program; every file must
// match its size and digest and compile as the engine compiles it. Then the whole set replaces
// bases/ in one step; on any failure nothing changes. Every run leaves its outcome in the log.
class Updater {
 public:
  enum class Outcome { UpToDate, Updated, Failed };
  static constexpr char kPublicKeyFile[] = "update.pub";

  Updater(ProgramFolder folder, UpdateLog& log) : folder_(std::move(folder)), log_(log) {}
  Outcome Run(UpdateSource& source);

 private:
  // The verified manifest, or nothing (the reason is in `error`).
  std::optional<Manifest> FetchManifest(UpdateSource& source, QString& error);
  QString Install(UpdateSource& source, const Manifest& manifest);
  Outcome Fail(const QString& why);

  ProgramFolder folder_;
  UpdateLog& log_;
};
