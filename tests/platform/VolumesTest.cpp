#include <gtest/gtest.h>

#include "platform/Volumes.h"

TEST(SystemVolumes, AnswersForAMountedFilesystemAndNotForAMissingOne) {
  const SystemVolumes volumes;
  const auto root = volumes.Space("/");
  ASSERT_TRUE(root.has_value());
  EXPECT_GT(root->totalBytes, 0);
  EXPECT_LE(root->freeBytes, root->totalBytes);
  EXPECT_FALSE(volumes.Space("/no/such/mount/point").has_value());
}
