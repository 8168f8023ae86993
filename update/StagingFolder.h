#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A folder beside bases/ in the program folder where a new base set is put together. Swapping
// it in exchanges the two folders in one rename, so the engine finds either the old set or the
// new one, never a mixture; the old set is then removed. A staging folder that is never swapped
// in is removed with everything in it.
class StagingFolder {
 public:
  static constexpr char kPrefix[] = ".update-";

  // Creates a fresh staging folder in `programFolder`; IsValid() is false when that failed.
  explicit StagingFolder(const QByteArray& programFolder);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool IsValid() const { return !path_.isEmpty(); }
  const QByteArray& Path() const { return path_; }
  QString Error() const { return error_; }

  // Writes what lies in the folder to disk, gives it the mode of `target` (0755 when there is
  // none) and exchanges it with `target` (or renames it there when `target` does not exist).
  // Returns an empty text on success, otherwise what failed; then `target` is as it was.
  QString SwapInto(const QByteArray& target);

  // Removes the folder and what it holds now (after a swap: the previous set), first making
  // its folders writable to their owner. Empty on success, otherwise why it stays.
  QString Remove();

  // Removes staging folders that an earlier run left in `programFolder`: a run that did not
  // finish, or a previous set that could not be removed. Returns each that stays, with why.
  static QStringList RemoveLeftovers(const QByteArray& programFolder);

 private:
  QByteArray programFolder_;
  QByteArray path_;
  QString error_;
};
