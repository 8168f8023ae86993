#pragma once

#include <QString>

class QIODevice;

// Where a base set is published: a folder or a web address holding bases.manifest, its
// signature and the base files side by side.
class UpdateSource {
 public:
  virtual ~UpdateSource() = default;
  // Copies the source's file `name` into `sink`. Returns an empty text on success, otherwise
  // what went wrong; a file larger than `maxBytes` is an error, and no more than that is copied.
  virtual QString Fetch(const QString& name, qint64 maxBytes, QIODevice& sink) = 0;
  // The source as the log names it.
  virtual QString Describe() const = 0;
};
