/*
 * Tests SystemVolumes, which lists drives and their free space, and the Volumes base class's
 * OnNetworkVolume. The live tests use this machine's own mounts. The fixture instead points a
 * VolumeSources at three things it builds in a temporary folder: a mount table in the kernel's
 * mountinfo line format, a fake sysfs block tree and a folder of label links. Each case writes a
 * table and compares the whole Drives() result, field by field, in byte order of the mount point.
 * A small subclass returning a fixed list isolates OnNetworkVolume.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Volumes.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

// Lets gtest print Drive values in failure messages. The mount point is percent-encoded except for
// '/' and space, so tabs, newlines and non-UTF-8 bytes show readably. A kind value of 5 or more
// prints as "?".
void PrintTo(const Drive& d, std::ostream* os) {
  static const char* const kKinds[] = {"?", "Removable", "Fixed", "Network", "CdRom"};
  *os << "{" << d.mountPoint.toPercentEncoding("/ ").toStdString() << ", "
      << kKinds[static_cast<int>(d.kind) < 5 ? static_cast<int>(d.kind) : 0] << ", \""
      << d.label.toStdString() << "\", " << d.device.toStdString() << ", " << d.fsType.toStdString() << "}";
}

TEST(SystemVolumes, AnswersForAMountedFilesystemAndNotForAMissingOne) {
  const SystemVolumes volumes;
  // The root filesystem must report space, with free bytes never above the total. A path that is
  // not mounted gives no answer at all.
  const auto root = volumes.Space("/");
  ASSERT_TRUE(root.has_value());
  EXPECT_GT(root->totalBytes, 0);
  EXPECT_LE(root->freeBytes, root->totalBytes);
  EXPECT_FALSE(volumes.Space("/no/such/mount/point").has_value());
}

TEST(SystemVolumes, ListsThisMachinesDrivesEachOfWhichAnswersForItsSpace) {
  const std::vector<Drive> drives = SystemVolumes().Drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front().mountPoint, "/");
  for (std::size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(drives[i].mountPoint.toStdString());
    EXPECT_TRUE(SystemVolumes().Space(drives[i].mountPoint).has_value());
    if (i > 0) {
      // Strictly increasing, so the list is sorted and holds no mount point twice.
      EXPECT_LT(drives[i - 1].mountPoint, drives[i].mountPoint);
    }
  }
}

// A fake sysfs and label folder beside a mount table the test writes:
//   sda (fixed) with sda1, sda2; sdb (removable) with sdb1; sr0; sdc (removable) with sdc1,
//   and dm-0 mapped over sdc1; loop2; vda.
//   Labels: ROOT → /dev/sda1, "MY STICK" → /dev/sdb1 (a relative link, as udev makes them),
//   "Backup/2024" → /dev/sr0, ELSEWHERE → dev/sda2 in the label folder (not /dev/sda2).
class SystemVolumesDrives : public ::testing::Test {
 protected:
  // Each disk gets a removable flag of "0" or "1", and each partition gets a folder inside its
  // disk's plus a top-level link.
  void SetUp() override {
    const std::string dir = vyrtest::MakeTempDir();
    sources_.mountInfo = QByteArray::fromStdString(dir + "/mountinfo");
    sources_.sysBlock = QByteArray::fromStdString(dir + "/block");
    sources_.labelsDir = QByteArray::fromStdString(dir + "/by-label");
    folder_ = dir;

    Disk("sda", "0\n");
    Partition("sda", "sda1");
    Partition("sda", "sda2");
    Disk("sdb", "1\n");
    Partition("sdb", "sdb1");
    Disk("sr0", "1\n");
    Disk("sdc", "1\n");
    Partition("sdc", "sdc1");
    Disk("dm-0", "0\n");
    // dm-0's slaves entry points at sdc1, whose disk sdc is removable; the mapped-device case
    // expects Removable through this link.
    fs::create_directory(Block() + "/dm-0/slaves");
    fs::create_directory_symlink("../../sdc1", Block() + "/dm-0/slaves/sdc1");
    Disk("loop2", "0\n");
    Disk("vda", "0\n");

    const std::string labels = sources_.labelsDir.toStdString();
    fs::create_directory(labels);
    fs::create_symlink("/dev/sda1", labels + "/ROOT");
    // Adds one "../" per slash in the absolute labels path, so the link climbs to the root. For
    // "/tmp/x/by-label" that is "../../../", and "../../../dev/sdb1" resolves to /dev/sdb1.
    std::string up;
    for (char c : labels) {
      if (c == '/') up += "../";
    }
    // Label names are escaped as udev writes them: \x20 must come back as a space, and \x2f as '/'
    // in "Backup/2024".
    fs::create_symlink(up + "dev/sdb1", labels + "/MY\\x20STICK");
    fs::create_symlink("/dev/sr0", labels + "/Backup\\x2f2024");
    // This relative target resolves inside the label folder, not to /dev/sda2, so sda2 is expected
    // to carry no label.
    fs::create_symlink("dev/sda2", labels + "/ELSEWHERE");
  }

  // Writes the table, then builds a new SystemVolumes over the same sources.
  std::vector<Drive> DrivesOf(const std::string& table) const {
    vyrtest::WriteFile(sources_.mountInfo.toStdString(), table);
    return SystemVolumes(sources_).Drives();
  }

  std::string Block() const { return sources_.sysBlock.toStdString(); }

  void Disk(const std::string& name, const std::string& removable) const {
    fs::create_directories(Block() + "/" + name);
    vyrtest::WriteFile(Block() + "/" + name + "/removable", removable);
  }

  // As in sysfs: the partition's folder sits inside its disk's, and the class link points there.
  void Partition(const std::string& disk, const std::string& name) const {
    fs::create_directory(Block() + "/" + disk + "/" + name);
    vyrtest::WriteFile(Block() + "/" + disk + "/" + name + "/partition", "1\n");
    // The top-level entry is a relative link, e.g. block/sda1 -> sda/sda1, like the real class
    // links.
    fs::create_directory_symlink(disk + "/" + name, Block() + "/" + name);
  }

  VolumeSources sources_;
  std::string folder_;
};

TEST_F(SystemVolumesDrives, KindLabelAndWhichMountsCount) {
  // A plain file and a folder that the container case mounts over. A bind of the file is expected
  // to be dropped, while a bind of the folder is kept.
  const std::string hostsFile = folder_ + "/h";
  vyrtest::WriteFile(hostsFile, "127.0.0.1 localhost\n");
  const std::string dataDir = folder_ + "/volume";
  fs::create_directory(dataDir);

  const Drive root{"/", DriveKind::Fixed, "ROOT", "/dev/sda1", "ext4"};
  // Fields: mount id, parent id, major:minor, root within the filesystem, mount point, options,
  // optional fields, "-", filesystem type, source, super options.
  const std::string rootLine = "27 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  struct Case {
    const char* what;
    std::string table;
    std::vector<Drive> expected;
  };
  // Beyond the case titles: sr1 has no sysfs entry and still counts as CdRom by its name. A bind
  // mount has a root other than "/", and "/srv/bind" is dropped because the same device is mounted
  // whole. loop2, with rw at the end of its line, is listed, while loop0, loop1 and loop3, each
  // ending in ro, are not. In the octal case, \011, \134 and \012 decode to tab, backslash and
  // newline, and the raw 0xE9 byte is kept as is.
  const std::vector<Case> cases = {
      {"fixed root with its label", rootLine, {root}},
      {"partition of a removable disk; escaped space in the mount point and the label",
       "40 27 8:17 / /media/u/MY\\040STICK rw,nosuid,nodev shared:5 - vfat /dev/sdb1 rw,fmask=0022\n",
       {{"/media/u/MY STICK", DriveKind::Removable, "MY STICK", "/dev/sdb1", "vfat"}}},
      {"CD by filesystem type or by an sr device",
       "41 27 11:0 / /media/u/DVD ro,nosuid - iso9660 /dev/sr0 ro\n"
       "42 27 8:2 / /mnt/udf rw - udf /dev/sda2 rw\n"
       "43 27 11:1 / /mnt/sr1 ro - vfat /dev/sr1 ro\n",
       {{"/media/u/DVD", DriveKind::CdRom, "Backup/2024", "/dev/sr0", "iso9660"},
        {"/mnt/sr1", DriveKind::CdRom, "", "/dev/sr1", "vfat"},
        {"/mnt/udf", DriveKind::CdRom, "", "/dev/sda2", "udf"}}},
      {"network filesystems",
       "50 27 0:50 / /mnt/nfs rw,relatime shared:9 - nfs4 server:/export rw,vers=4.2\n"
       "51 27 0:51 / /mnt/smb rw - cifs //host/share rw,vers=3.1.1\n"
       "52 27 0:52 / /mnt/ssh rw - fuse.sshfs u@host:/home rw,user_id=0\n",
       {{"/mnt/nfs", DriveKind::Network, "", "server:/export", "nfs4"},
        {"/mnt/smb", DriveKind::Network, "", "//host/share", "cifs"},
        {"/mnt/ssh", DriveKind::Network, "", "u@host:/home", "fuse.sshfs"}}},
      {"bind mounts of the root device, even one met first, are not listed again",
       "26 1 8:1 /var/www /w rw - ext4 /dev/sda1 rw\n" + rootLine +
           "60 27 8:1 /srv /srv/bind rw - ext4 /dev/sda1 rw\n",
       {root}},
      {"the whole filesystem before a bind mount of a folder in it, whatever the lengths",
       "61 27 8:2 /pics /p rw - ext4 /dev/sda2 rw\n"
       "62 27 8:2 / /mnt/data rw - ext4 /dev/sda2 rw\n",
       {{"/mnt/data", DriveKind::Fixed, "", "/dev/sda2", "ext4"}}},
      {"one device mounted whole twice: the shorter mount point",
       "63 27 8:17 / /media/u/MY\\040STICK rw - vfat /dev/sdb1 rw\n"
       "64 27 8:17 / /mnt/s rw - vfat /dev/sdb1 rw\n",
       {{"/mnt/s", DriveKind::Removable, "MY STICK", "/dev/sdb1", "vfat"}}},
      {"subvolumes of one device: the root is kept over the top-level mount",
       "27 1 0:31 /@ / rw - btrfs /dev/sda1 rw,subvol=/@\n"
       "65 27 0:31 /@home /home rw - btrfs /dev/sda1 rw,subvol=/@home\n"
       "66 27 0:31 / /mnt/top rw - btrfs /dev/sda1 rw,subvol=/\n",
       {{"/", DriveKind::Fixed, "ROOT", "/dev/sda1", "btrfs"}}},
      {"pseudo filesystems, tmpfs, images and unparsable lines are left out",
       rootLine +
           "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
           "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
           "23 27 0:6 / /dev rw - devtmpfs udev rw,size=100k\n"
           "24 23 0:24 / /dev/pts rw - devpts devpts rw\n"
           "25 27 0:23 / /run rw - tmpfs tmpfs rw,size=1k\n"
           "26 22 0:38 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
           "28 22 0:29 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
           "29 27 0:40 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw,lowerdir=/a\n"
           "30 27 7:0 / /snap/core/17200 ro,nodev shared:7 - squashfs /dev/loop0 ro\n"
           "31 27 7:1 / /mnt/image ro - ext4 /dev/loop1 ro\n"
           "32 27 7:3 / /mnt/image2 rw - ext4 /dev/loop3 ro\n"
           "33 27 0:41 / /mnt/auto rw - autofs systemd-1 rw,fd=1\n"
           "34 27 0:42 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
           "garbage\n"
           "35 27 8:2 / /mnt/cut rw\n"
           "36 27 8:2 / /mnt/cut2 rw - ext4\n"
           "37 27 8:2 / relative rw - ext4 /dev/sda2 rw\n"
           "\n",
       {root}},
      {"a writable loop image is a drive",
       "70 27 7:2 / /mnt/disk rw,relatime - ext4 /dev/loop2 rw\n",
       {{"/mnt/disk", DriveKind::Fixed, "", "/dev/loop2", "ext4"}}},
      {"a mapped device over a removable partition is removable",
       "71 27 253:0 / /media/u/secret rw - ext4 /dev/dm-0 rw\n",
       {{"/media/u/secret", DriveKind::Removable, "", "/dev/dm-0", "ext4"}}},
      {"container: overlay root kept; a file bound from the host disk is not, however short; a folder is",
       "400 300 0:45 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
       "401 400 254:0 /var/lib/docker/containers/abc/hosts " + hostsFile +
           " rw - ext4 /dev/vda rw\n"
           "402 400 254:0 /var/lib/docker/volumes/v/_data " + dataDir + " rw - ext4 /dev/vda rw\n",
       {{"/", DriveKind::Fixed, "", "overlay", "overlay"},
        {QByteArray::fromStdString(dataDir), DriveKind::Fixed, "", "/dev/vda", "ext4"}}},
      {"a later mount on the same point hides the earlier",
       "80 27 8:2 / /mnt/stack rw - ext4 /dev/sda2 rw\n"
       "81 80 8:17 / /mnt/stack rw - vfat /dev/sdb1 rw\n",
       {{"/mnt/stack", DriveKind::Removable, "MY STICK", "/dev/sdb1", "vfat"}}},
      {"octal escapes and a byte that is not UTF-8 come back as the exact bytes",
       "90 27 8:2 / /mnt/caf\xe9\\011tab\\134x\\012nl rw - ext4 /dev/sda2 rw\n",
       {{QByteArray("/mnt/caf\xe9\ttab\\x\nnl"), DriveKind::Fixed, "", "/dev/sda2", "ext4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SCOPED_TRACE names the case, since every case shares this one comparison.
    EXPECT_EQ(DrivesOf(c.table), c.expected);
  }
}

TEST_F(SystemVolumesDrives, ComeInByteOrderOfTheMountPoint) {
  // Sorted by raw byte value: "/mnt/B" (0x42) comes before "/mnt/a b", and the space (0x20) puts
  // that before "/mnt/ab". 0xFF sorts last, so bytes compare as unsigned.
  const std::vector<Drive> drives = DrivesOf(
      "1 0 8:1 / /mnt/b rw - ext4 /dev/sdx1 rw\n"
      "2 0 8:2 / /mnt/\xff rw - ext4 /dev/sdx2 rw\n"
      "3 0 8:3 / /mnt/ab rw - ext4 /dev/sdx3 rw\n"
      "4 0 8:4 / / rw - ext4 /dev/sdx4 rw\n"
      "5 0 8:5 / /mnt/a\\040b rw - ext4 /dev/sdx5 rw\n"
      "6 0 8:6 / /mnt/B rw - ext4 /dev/sdx6 rw\n"
      "7 0 8:7 / /boot rw - ext4 /dev/sdx7 rw\n");
  std::vector<QByteArray> points;
  for (const Drive& d : drives) points.push_back(d.mountPoint);
  const std::vector<QByteArray> expected = {"/",      "/boot",  "/mnt/B",   "/mnt/a b",
                                            "/mnt/ab", "/mnt/b", "/mnt/\xff"};
  EXPECT_EQ(points, expected);
}

TEST_F(SystemVolumesDrives, ReadTheTableAfreshOnEveryCallAndGiveNothingWithoutOne) {
  // One object is reused, so a changed table must show on the next call without any caching.
  const SystemVolumes volumes(sources_);
  vyrtest::WriteFile(sources_.mountInfo.toStdString(), "1 0 8:2 / /a rw - ext4 /dev/sda2 rw\n");
  ASSERT_EQ(volumes.Drives().size(), 1u);
  vyrtest::WriteFile(sources_.mountInfo.toStdString(), "1 0 8:2 / /b rw - ext4 /dev/sda2 rw\n");
  ASSERT_EQ(volumes.Drives().size(), 1u);
  EXPECT_EQ(volumes.Drives().front().mountPoint, "/b");

  ::unlink(sources_.mountInfo.constData());
  EXPECT_TRUE(volumes.Drives().empty());
  // A folder at the table's path can be opened but not read, and it must give an empty list just
  // as a missing file does.
  fs::create_directory(sources_.mountInfo.toStdString());  // opens, but cannot be read
  EXPECT_TRUE(volumes.Drives().empty());
}

namespace {
// Returns a fixed drive list so that the base class's OnNetworkVolume can be tested apart from the
// system; Space is never consulted here.
class ListedVolumes : public Volumes {
 public:
  explicit ListedVolumes(std::vector<Drive> drives) : drives_(std::move(drives)) {}
  std::vector<Drive> Drives() const override { return drives_; }
  std::optional<VolumeSpace> Space(const QByteArray&) const override { return std::nullopt; }

 private:
  std::vector<Drive> drives_;
};
}  // namespace

TEST(Volumes, APathIsOnTheNetworkWhenTheDeepestMountAboveItIs) {
  // "/media/share/" keeps a trailing slash, and paths under it must still match.
  const ListedVolumes volumes({{"/", DriveKind::Fixed, {}, "/dev/sda1", "ext4"},
                               {"/mnt/nas", DriveKind::Network, {}, "nas:/export", "nfs4"},
                               {"/mnt/nas/local", DriveKind::Fixed, {}, "/dev/sdb1", "ext4"},
                               {"/media/share/", DriveKind::Network, {}, "//host/share", "cifs"}});
  // "/mnt/nasty" is not under "/mnt/nas", so matching goes by whole path components.
  // "/mnt/nas/local/x" is ruled by the deeper Fixed mount, not by the network mount above it.
  const struct {
    const char* path;
    bool network;
  } cases[] = {
      {"/mnt/nas", true},         {"/mnt/nas/docs", true},   {"/mnt/nasty", false},
      {"/mnt/nas/local/x", false}, {"/media/share/a", true}, {"/home/user", false},
  };
  for (const auto& c : cases) EXPECT_EQ(volumes.OnNetworkVolume(c.path), c.network) << c.path;
}
