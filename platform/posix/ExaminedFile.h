#pragma once

// Acting on the file a scan examined, and on nothing else. A scan runs as root over folders that
// other users own: between the moment a file is examined and the moment it is cured or deleted,
// the owner of a folder on its path can swap that folder for a link to any other folder. A path
// resolved again then leads there. So every action goes through a descriptor of the folder the
// file was found in, and only while the name still holds the file that was examined.
// Plain POSIX, no Qt: the engine, the scanners and runonce use it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace posix {

// Which file a name held: device, inode and status-change time. The kernel alone sets the
// status-change time, on every write, truncation, rename, link, owner or mode change, so a name
// that still shows all three holds the very file that was looked at, unchanged. A device of 0 is
// not known (it is not kept across restarts: it may differ after one) and is not compared.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t changedNs = 0;

  static FileStamp Of(const struct stat& st);
  bool known() const { return inode != 0; }
  // The same file in the same state; a device that either side does not know is not compared.
  bool Matches(const FileStamp& other) const;
  // The same file, whatever its state since: the device (when both know it) and the inode.
  bool SameInode(const FileStamp& other) const;
};

// What a scan examined: the file, and the folder it was found in.
struct ExaminedFile {
  FileStamp folder;
  FileStamp file;

  bool known() const { return folder.known() && file.known(); }
  // Without the devices, which may change at a restart: "folder INODE file INODE CHANGED_NS".
  std::string TextAcrossRestarts() const;
  // What TextAcrossRestarts wrote; nullopt for anything else.
  static std::optional<ExaminedFile> Parse(std::string_view text);
};

// The error left in errno when a name no longer holds the file that was examined. It is not a
// system error number; ErrorText (SafeOpen.h) knows its words.
inline constexpr int kChangedSinceExamined = 0x7f01;

// True when NAME in the folder open as FOLDER holds the file STAMP names, unchanged; a link is
// never followed. Otherwise false with errno: kChangedSinceExamined when the name holds something
// else (another file, a link, a folder), fstatat's error when it holds nothing.
bool NameHolds(int folder, const char* name, const FileStamp& stamp);

// Removes NAME from the folder FOLDER only when it holds STAMP's file (NameHolds). False with
// errno set; nothing is removed then.
bool RemoveHeldName(int folder, const char* name, const FileStamp& stamp);

// The last name of PATH, the name of the object in its folder; false when PATH has none ("dir/",
// ".", "..", "").
bool LastName(std::string_view path, std::string& name);

// Opens the folder part of PATH, following links in it as the caller gave it, and gives its last
// name in NAME. Returns an O_PATH descriptor (enough for the *at calls; open "." from it to list
// the folder), or -1 with errno: EISDIR when PATH has no last name ("dir/", ".", "..").
int OpenFolderOf(std::string_view path, std::string& name);

// The same, but no link is followed at any level of the folder part (ELOOP when one is there):
// for a path recorded earlier, whose folders may have been swapped for links since.
int OpenFolderOfWithoutLinks(std::string_view path, std::string& name);

// Removes the file at PATH that a scan examined. With a known EXAMINED, PATH's folder must still
// be the folder it was found in and the name must still hold the file (NameHolds), else errno is
// kChangedSinceExamined; without, no link is followed on the way (ELOOP). False with errno set.
bool RemoveExaminedFile(std::string_view path, const ExaminedFile& examined);

}  // namespace posix
