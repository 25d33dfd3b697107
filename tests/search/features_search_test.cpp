// Feature-point matching on a textured template warped by a known similarity onto noise.
#include "search/template/features_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <string>

#include "scenes.h"
#include "search_fixture.h"

namespace velk::test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class FeaturesSearchTest : public SearchTest {
 protected:
  cv::Mat templ = texture({120, 100}, 21, 2.0);

  // What the template load does: fresh objects, then the template's keypoints.
  void loadTemplate(const std::string& det, const std::string& desc) {
    velk::platform::ScopedLock lock(Protect_KeyPoints1_search);
    FeatureDetect.reset();
    FeatureSearch.reset();
    kpts1.clear();
    desc1.release();
    cv::Mat t = templ.clone();
    try {
      detect_and_compute(det, desc, t, kpts1, desc1);
    } catch (...) {
    }
  }
  cv::Mat similarityScene(double angle) {
    cv::Mat scene = texture({320, 240}, 77, 2.0);
    paste(scene, templ, {160, 120}, angle);
    return scene;
  }
};

struct Pair {
  const char* det;
  const char* desc;
  const char* matcher;
  bool finds;
  const char* printed;  // a text the search prints
};

class FeaturesPairTest : public FeaturesSearchTest, public testing::WithParamInterface<Pair> {};

TEST_P(FeaturesPairTest, FindsTheWarpedTemplateOrNothing) {
  const Pair p = GetParam();
  loadTemplate(p.det, p.desc);
  cv::Mat scene = similarityScene(20);
  int count = 0;
  _MYSEARCHDATA* found = new _MYSEARCHDATA[0];
  CaptureStdout();
  cv::Mat out = FeaturesSearchAndDraw(scene, templ, 5, 30, count, found, p.det, p.desc, p.matcher);
  const std::string text = GetCapturedStdout();
  EXPECT_EQ(cv::norm(out, scene, cv::NORM_INF), 0);
  EXPECT_NE(text.find(p.printed), std::string::npos) << text;
  if (p.finds) {
    ASSERT_EQ(count, 1) << text;
    EXPECT_NEAR(found[0].X, 160, 3);
    EXPECT_NEAR(found[0].Y, 120, 3);
    EXPECT_NEAR(found[0].Angle, 20, 2);
    EXPECT_GT(found[0].Quality, 30);
  } else {
    EXPECT_EQ(count, 0) << text;
  }
  delete[] found;
}

// Binary descriptors compared by L2, and detectors without scale or orientation, leave too
// few consistent matches on this scene: they run through every stage and find nothing.
INSTANTIATE_TEST_SUITE_P(
    Pairs, FeaturesPairTest,
    testing::Values(
        Pair{"SIFT", "sift", "bf", true, "Angle "}, Pair{"SIFT", "sift", "knn", true, "Angle "},
        Pair{"ORB", "orb", "bf", false, "Size T "}, Pair{"BRISK", "brisk", "bf", false, "Size T "},
        Pair{"KAZE", "kaze", "bf", false, "Size T "},
        Pair{"AKAZE", "akaze", "bf", false, "Size T "}, Pair{"FAST", "sift", "bf", true, "Angle "},
        Pair{"Shi - Tomasi", "sift", "bf", false, "Size T "},
        Pair{"Harris", "sift", "bf", false, "Size T "},
        Pair{"BLOB", "sift", "bf", false, "Size T "}, Pair{"MSER", "sift", "bf", false, "Size T "},
        Pair{"Shi-Tomasi", "sift", "bf", false, "Size T 0  Size K 0  Matched 0"},
        Pair{"SIFT", "surf", "bf", false, "Matched 0"},
        Pair{"SIFT", "sift", "flann", false, "Matched 0"},
        Pair{"SIFT", "agast", "bf", false, "FeaturesSearchAndDraw() error 2"},
        Pair{"SIFT", "mser", "bf", false, "FeaturesSearchAndDraw() error 2"},
        Pair{"SURF", "sift", "bf", false, "exception: "}));

TEST(FeaturesFunctions, NiceHomography) {
  struct Case {
    cv::Matx33d h;
    bool nice;
  } cases[] = {
      {cv::Matx33d::eye(), true},
      {{2, 0, 5, 0, 2, 7, 0, 0, 1}, true},
      {{-1, 0, 0, 0, 1, 0, 0, 0, 1}, false},        // mirrored
      {{5, 0, 0, 0, 5, 0, 0, 0, 1}, false},         // too large
      {{0.05, 0, 0, 0, 0.05, 0, 0, 0, 1}, false},   // too small
      {{1, 0, 0, 0, 1, 0, 0.003, 0, 1}, false},     // strong perspective
      {{1, 0, 0, 0, 1, 0, 0.001, 0.001, 1}, true},  // within the perspective limit
      {{NAN, 0, 0, 0, 1, 0, 0, 0, 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(niceHomography(cv::Mat(c.h)), c.nice) << cv::Mat(c.h);
}

TEST(FeaturesFunctions, EulerAngles) {
  struct Case {
    cv::Vec3d rvec;
    cv::Vec3f degrees;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},           {{0, 0, CV_PI / 6}, {0, 0, 30}},
      {{CV_PI / 18, 0, 0}, {10, 0, 0}}, {{-CV_PI / 18, 0, 0}, {-10, 0, 0}},
      {{0, CV_PI / 9, 0}, {0, 20, 0}},  {{0, 0, CV_PI}, {0, 0, 180}},
  };
  for (const auto& c : cases) {
    cv::Mat r;
    cv::Rodrigues(c.rvec, r);
    const cv::Vec3f e = rotationMatrixToEulerAngles(r);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::abs(e[i]), std::abs(c.degrees[i]), 1e-3);
    EXPECT_NEAR(e[0], c.degrees[0], 1e-3);
  }
  // Gimbal lock: y at 90 degrees, z taken as 0.
  cv::Mat r;
  cv::Rodrigues(cv::Vec3d(0, CV_PI / 2, 0), r);
  const cv::Vec3f e = rotationMatrixToEulerAngles(r);
  EXPECT_NEAR(e[1], 90, 1e-2);
  EXPECT_EQ(e[2], 0);
}

TEST(FeaturesFunctions, MatchPruning) {
  // Template descriptors at distances 1, 1.5, 2, 3 ... from their scene partners.
  auto build = [](const std::vector<float>& distances, cv::Mat& d1, cv::Mat& d2) {
    d1 = cv::Mat::zeros(static_cast<int>(distances.size()), 1, CV_32F);
    d2 = cv::Mat::zeros(static_cast<int>(distances.size()), 1, CV_32F);
    for (int i = 0; i < d1.rows; ++i) {
      d1.at<float>(i) = 1000.f * i;
      d2.at<float>(i) = 1000.f * i + distances[i];
    }
  };
  cv::Mat d1, d2;
  std::vector<cv::DMatch> m;
  {  // Within MaxSize nothing is dropped; sorted by distance.
    build({3, 1, 2, 1.5f, 2.5f}, d1, d2);
    size_t maxSize = 5;
    EXPECT_TRUE(match("bf", d1, d2, maxSize, m));
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].distance, 1);
    EXPECT_EQ(m[4].distance, 3);
  }
  {  // Above MaxSize the limit tightens from 2x the best until the count fits: 1.9x keeps 4.
    build({1, 1.5f, 1.8f, 1.85f, 1.95f, 3}, d1, d2);
    size_t maxSize = 4;
    EXPECT_TRUE(match("bf", d1, d2, maxSize, m));
    EXPECT_EQ(m.size(), 4u);
  }
  {  // More than 50 matches at the best distance all stay.
    build(std::vector<float>(60, 2.f), d1, d2);
    size_t maxSize = 60;
    EXPECT_TRUE(match("bf", d1, d2, maxSize, m));
    EXPECT_EQ(m.size(), 60u);
  }
  {  // Three matches are not enough; an unknown matcher matches nothing.
    build({1, 1, 1}, d1, d2);
    size_t maxSize = 3;
    EXPECT_FALSE(match("bf", d1, d2, maxSize, m));
    EXPECT_FALSE(match("flann", d1, d2, maxSize, m));
    EXPECT_TRUE(m.empty());
  }
}

// A GigE camera with its focal length: the scene shows the template's plane tilted about x.
class TiltTest : public FeaturesSearchTest, public testing::WithParamInterface<double> {};

TEST_P(TiltTest, TiltedPlaneRefusedEitherWay) {
  const double tilt = GetParam();
  cameraSetting.cameraType = CameraType::GigE;
  cameraSetting.WidthFrame = 320;
  cameraSetting.HeightFrame = 240;
  const double f = calibration.Focus_mm / calibration.PxsSize_mm;
  cv::Matx33d k(f, 0, 160, 0, f, 120, 0, 0, 1);
  cv::Mat r;
  cv::Rodrigues(cv::Vec3d(tilt * CV_PI / 180, 0, 0), r);
  cv::Matx33d rot(r);
  // Plane point (u, v, 0) relative to the template centre, at distance f in front.
  cv::Matx33d rt(rot(0, 0), rot(0, 1), 0, rot(1, 0), rot(1, 1), 0, rot(2, 0), rot(2, 1), f);
  cv::Matx33d centre(1, 0, -60, 0, 1, -50, 0, 0, 1);
  cv::Matx33d h = k * rt * centre;
  cv::Mat scene = texture({320, 240}, 77, 2.0), warped, mask;
  cv::warpPerspective(templ, warped, cv::Mat(h), scene.size());
  cv::warpPerspective(cv::Mat(templ.size(), CV_8UC1, cv::Scalar(255)), mask, cv::Mat(h),
                      scene.size(), cv::INTER_NEAREST);
  warped.copyTo(scene, mask);
  loadTemplate("SIFT", "sift");
  int count = 0;
  _MYSEARCHDATA* found = new _MYSEARCHDATA[0];
  CaptureStdout();
  FeaturesSearchAndDraw(scene, templ, 5, 30, count, found, "SIFT", "sift", "bf");
  const std::string text = GetCapturedStdout();
  if (tilt == 0) {
    EXPECT_EQ(count, 1) << text;
  } else {
    EXPECT_EQ(count, 0) << text;
    EXPECT_NE(text.find("Bad solvePnP\n"), std::string::npos) << text;
  }
  delete[] found;
}

INSTANTIATE_TEST_SUITE_P(Tilts, TiltTest, testing::Values(0.0, 25.0, -25.0));

}  // namespace
}  // namespace velk::test
