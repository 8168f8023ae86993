// Which mounts the cache of clean files may trust for longer than one mount: told from a stand-in
// of /proc/self/mountinfo and /sys/dev/block, as a kernel without unique mount ids shows them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "morvex/cache/MountInstances.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;

namespace morvex {
namespace {

class MountInstancesTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = vyrtest::MakeTempDir();
    sources_.bootIdFile = root_ + "/boot_id";
    sources_.mountInfoFile = root_ + "/mountinfo";
    sources_.sysBlockFolder = root_ + "/dev-block";
    vyrtest::WriteFile(sources_.bootIdFile, "7f3c-boot\n");
    fs::create_directories(sources_.sysBlockFolder);
  }
  // A block device at DEVICE ("8:0") whose sysfs folder is DEVICES/PATH; a partition when
  // `partitionOf` names its disk's folder.
  void Device(const std::string& number, const std::string& path, const char* removable,
              bool partition = false) {
    const std::string folder = root_ + "/devices/" + path;
    fs::create_directories(folder);
    if (removable) vyrtest::WriteFile(folder + "/removable", std::string(removable) + "\n");
    if (partition) vyrtest::WriteFile(folder + "/partition", "1\n");
    fs::create_directory_symlink(folder, sources_.sysBlockFolder + "/" + number);
  }

  std::string root_;
  MountInstances::Sources sources_;
};

TEST_F(MountInstancesTest, OnlyAMediumNobodyChangesBehindTheKernelIsFixed) {
  Device("8:0", "pci0/ata1/block/sda", "0");
  Device("8:1", "pci0/ata1/block/sda/sda1", nullptr, true);
  Device("8:16", "pci0/ata2/block/sdb", "1");
  Device("8:17", "pci0/ata2/block/sdb/sdb1", nullptr, true);
  Device("8:32", "pci0/usb1/1-1/host6/block/sdc", "0");  // a USB disk that says it is fixed
  Device("8:33", "pci0/usb1/1-1/host6/block/sdc/sdc1", nullptr, true);
  Device("179:0", "platform/mmc_host/mmc0/block/mmcblk0", "0");
  Device("7:0", "virtual/block/loop0", "0");
  fs::create_directories(root_ + "/devices/virtual/block/loop0/loop");
  Device("253:0", "virtual/block/dm-0", "0");  // over sda1
  fs::create_directories(root_ + "/devices/virtual/block/dm-0/slaves/sda1");
  vyrtest::WriteFile(root_ + "/devices/virtual/block/dm-0/slaves/sda1/dev", "8:1\n");
  Device("253:1", "virtual/block/dm-1", "0");  // over loop0
  fs::create_directories(root_ + "/devices/virtual/block/dm-1/slaves/loop0");
  vyrtest::WriteFile(root_ + "/devices/virtual/block/dm-1/slaves/loop0/dev", "7:0\n");
  vyrtest::WriteFile(sources_.mountInfoFile,
                     "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                     "22 21 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
                     "23 21 8:33 / /media/usb\\040disk rw - ext4 /dev/sdc1 rw\n"
                     "24 21 179:0 / /media/card rw - exfat /dev/mmcblk0 rw\n"
                     "25 21 7:0 / /mnt/image rw - ext4 /dev/loop0 rw\n"
                     "26 21 0:40 / /run rw - tmpfs tmpfs rw\n"
                     "27 21 253:0 / /home rw - ext4 /dev/mapper/home rw\n"
                     "28 21 253:1 / /mnt/crypt rw - ext4 /dev/mapper/crypt rw\n"
                     "29 21 0:41 / /net rw - nfs4 server:/share rw\n"
                     "30 21 8:99 / /gone rw - ext4 /dev/sdz rw\n");
  MountInstances mounts(sources_);
  const struct {
    uint64_t mount;
    bool fixed;
  } cases[] = {{21, true},  {22, false}, {23, false}, {24, false}, {25, false},
               {26, true},  {27, true},  {28, false}, {29, false}, {30, false}, {99, false}};
  for (const auto& c : cases) EXPECT_EQ(mounts.OnFixedMedium(c.mount), c.fixed) << c.mount;
}

TEST_F(MountInstancesTest, AMountIsNamedByTheBootAndItsIdWhenItCanBeTrusted) {
  Device("7:0", "virtual/block/loop0", "0");
  fs::create_directories(root_ + "/devices/virtual/block/loop0/loop");
  Device("8:0", "pci0/ata1/block/sda", "0");
  vyrtest::WriteFile(sources_.mountInfoFile,
                     "21 1 8:0 / / rw - ext4 /dev/sda rw\n"
                     "25 21 7:0 / /mnt/image rw - ext4 /dev/loop0 rw\n");
  MountInstances mounts(sources_);
  struct statx stx {};
  stx.stx_mask = STATX_BASIC_STATS | STATX_MNT_ID;
  stx.stx_mnt_id = 21;
  EXPECT_EQ(mounts.Of(stx), "7f3c-boot mount-id 21");
  stx.stx_mnt_id = 25;
  EXPECT_EQ(mounts.Of(stx), std::nullopt) << "an id a later mount of the image may take again";
  // An id that is never given again names any mount (the kernel then sets its bit alone).
  stx.stx_mask = STATX_BASIC_STATS | MountInstances::kUniqueMountIdMask;
  stx.stx_mnt_id = 0x1000000007;
  EXPECT_EQ(mounts.Of(stx), "7f3c-boot mount 68719476743");
  // Without the boot's id, or without a mount id, nothing is trusted.
  stx.stx_mask = STATX_BASIC_STATS;
  EXPECT_EQ(mounts.Of(stx), std::nullopt);
  fs::remove(sources_.bootIdFile);
  stx.stx_mask = STATX_BASIC_STATS | STATX_MNT_ID | MountInstances::kUniqueMountIdMask;
  EXPECT_EQ(MountInstances(sources_).Of(stx), std::nullopt);
}

}  // namespace
}  // namespace morvex
