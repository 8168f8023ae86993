/*
 * Checks the corner that centres a frame on a screen area: the leftover space is halved and
 * rounded down, as in (1080-349)/2 = 365.
 */
#include "common/window/ScreenCentring.h"

#include <gtest/gtest.h>

namespace {
const QRect kScreen{0, 0, 1920, 1080};
const QRect kWorkArea{0, 28, 1920, 1052};  // a panel along the top
}  // namespace

TEST(ScreenCentring, TheFrameIsCentredWhateverTheFrame) {
  using windowkit::ScreenCentring;
  EXPECT_EQ(ScreenCentring::CentredCorner({456, 349}, {}, kScreen), QPoint(732, 365));
  // The margins add 2 to the width and 25 to the height, giving (1920-458)/2 = 731 and
  // (1080-374)/2 = 353.
  EXPECT_EQ(ScreenCentring::CentredCorner({456, 349}, {1, 24, 1, 1}, kScreen), QPoint(731, 353));
  EXPECT_EQ(ScreenCentring::CentredCorner({456, 349}, {}, kWorkArea), QPoint(732, 379));
}
