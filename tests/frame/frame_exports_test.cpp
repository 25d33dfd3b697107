// The orientation, inversion and quality exports.
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "support/temp_folder.h"

namespace {

// The setters save the settings file: keep it in a folder of the test's own.
class FrameExports : public ::testing::Test {
 protected:
  // The path is set before each test, so a setter called in the test body already writes into the
  // temporary folder.
  void SetUp() override { PathToSaveFiles = dir.path(); }
  velk::test::TempFolder dir;
};

TEST_F(FrameExports, RotationWraps) {
  // The result is brought back into 0 to 3 from any of these starts: 7 + 1 = 8 gives 0, and -4 - 1
  // = -5 gives 3.
  const struct {
    int from;
    ReturnCode (*call)();
    int to;
  } cases[] = {{0, Rotate_plus90, 1}, {3, Rotate_plus90, 0}, {7, Rotate_plus90, 0},
               {1, Rotate_minus90, 0}, {0, Rotate_minus90, 3}, {-4, Rotate_minus90, 3}};
  for (const auto& c : cases) {
    cameraSetting.rotateCam = c.from;
    EXPECT_EQ(c.call(), ReturnCode::Ok);
    EXPECT_EQ(cameraSetting.rotateCam, c.to) << c.from;
  }
  cameraSetting.rotateCam = 0;
}

TEST_F(FrameExports, TogglesFlipBackAndForth) {
  // Each flag pointer refers to the live setting, so the loop sees what the call changed.
  struct {
    ReturnCode (*call)();
    bool* flag;
  } cases[] = {{Reverse_X, &cameraSetting.ReverseX},
               {Reverse_Y, &cameraSetting.ReverseY},
               {InvertFrame, &cameraSetting.InvertFrame}};
  for (auto& c : cases) {
    // The starting value does not matter, and the second call puts it back for later tests.
    const bool before = *c.flag;
    EXPECT_EQ(c.call(), ReturnCode::Ok);
    EXPECT_NE(*c.flag, before);
    EXPECT_EQ(c.call(), ReturnCode::Ok);
    EXPECT_EQ(*c.flag, before);
  }
}

TEST_F(FrameExports, QualityIsClampedAndSizesFollow) {
  cameraSetting.WidthFrame = 1280;
  cameraSetting.HeightFrame = 1024;
  // Quality is held within 1 to 10. Sizes are cut down and not rounded: 1024 * 7 / 10 = 716.8
  // gives 716.
  const struct {
    int value, quality, width, height;
  } cases[] = {{0, 1, 128, 102}, {25, 10, 1280, 1024}, {5, 5, 640, 512}, {-3, 1, 128, 102},
               {7, 7, 896, 716}};
  for (const auto& c : cases) {
    EXPECT_EQ(SetQualityFrame(c.value), ReturnCode::Ok);
    EXPECT_EQ(GetQualityFrame(), c.quality) << c.value;
    EXPECT_EQ(GetSizeQFrame(true), c.width) << c.value;
    EXPECT_EQ(GetSizeQFrame(false), c.height) << c.value;
  }
  EXPECT_EQ(MaxSizeSearchFrame(), searchSetting.MaxSizeSearchFrame);
}

}  // namespace
