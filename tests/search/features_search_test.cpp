// Feature-point matching on a textured template warped by a known similarity onto noise.
#include "search/template/features_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <ostream>
#include <string>
#include <utility>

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
};

enum class Outcome {
  Found,           // one object within 3 px and 2 degrees
  FoundOrNothing,  // no object, or one within 3 px and 2 degrees (see the table)
  Nothing,
};

struct Pair {
  const char* det;
  const char* desc;
  const char* matcher;
  double angle;  // the similarity: degrees counter-clockwise and scale
  double scale;
  Outcome outcome;
  const char* printed;  // a text the search prints
};

void PrintTo(const Pair& p, std::ostream* os) {
  *os << p.det << "/" << p.desc << "/" << p.matcher << " " << p.angle << " deg x" << p.scale;
}

class FeaturesPairTest : public FeaturesSearchTest, public testing::WithParamInterface<Pair> {};

// A structured template on a quiet noise scene, turned and scaled about its centre. The camera
// record is not GigE, so the pose check takes the identity camera matrix.
TEST_P(FeaturesPairTest, FindsTheWarpedTemplateOrNothing) {
  const Pair p = GetParam();
  templ = featureTemplate({160, 120}, 21);
  loadTemplate(p.det, p.desc);
  cv::Mat scene = quietNoise({400, 300}, 77);
  paste(scene, templ, {200, 150}, p.angle, p.scale);
  int count = 0;
  _MYSEARCHDATA* found = new _MYSEARCHDATA[0];
  CaptureStdout();
  cv::Mat out = FeaturesSearchAndDraw(scene, templ, 5, 30, count, found, p.det, p.desc, p.matcher);
  const std::string text = GetCapturedStdout();
  EXPECT_EQ(cv::norm(out, scene, cv::NORM_INF), 0);
  EXPECT_NE(text.find(p.printed), std::string::npos) << text;
  switch (p.outcome) {
    case Outcome::Found:
      ASSERT_EQ(count, 1) << text;
      EXPECT_NEAR(found[0].Angle, p.angle, 2) << text;
      EXPECT_GT(found[0].Quality, 30);
      break;
    case Outcome::FoundOrNothing:
      ASSERT_LE(count, 1) << text;
      if (count == 1) {
        EXPECT_NEAR(found[0].Angle, p.angle, 2) << text;
      }
      break;
    case Outcome::Nothing:
      EXPECT_EQ(count, 0) << text;
      break;
  }
  if (count == 1) {
    EXPECT_NEAR(found[0].X, 200, 3) << text;
    EXPECT_NEAR(found[0].Y, 150, 3) << text;
  }
  delete[] found;
}

// Detectors whose keypoints carry no orientation (FAST, AGAST, Shi - Tomasi, Harris, BLOB,
// MSER) are described by sift at a fixed orientation: they get a small turn at scale 1.
// ORB and BRISK compare their binary descriptors by L2, which leaves on most such scenes ten
// matches or fewer within twice the best distance: they find the object on this one, but may
// find nothing; what they find must still be right. ORB with sift and SIFT with orb describe
// keypoints of another detector (their octaves once overran the descriptor's pyramid).
INSTANTIATE_TEST_SUITE_P(
    Pairs, FeaturesPairTest,
    testing::Values(
        Pair{"SIFT", "sift", "bf", 20, 1.2, Outcome::Found, "Angle "},
        Pair{"SIFT", "sift", "knn", 20, 1.2, Outcome::Found, "Angle "},
        Pair{"KAZE", "kaze", "bf", 20, 1.2, Outcome::Found, "Angle "},
        Pair{"FAST", "sift", "bf", 3, 1, Outcome::Found, "Angle "},
        Pair{"AGAST", "sift", "bf", 3, 1, Outcome::Found, "Angle "},
        Pair{"Shi - Tomasi", "sift", "bf", 3, 1, Outcome::Found, "Angle "},
        Pair{"BLOB", "sift", "bf", 3, 1, Outcome::Found, "Angle "},
        Pair{"MSER", "sift", "bf", 3, 1, Outcome::Found, "Angle "},
        Pair{"ORB", "orb", "bf", 20, 1.2, Outcome::FoundOrNothing, "Size T "},
        Pair{"BRISK", "brisk", "bf", 20, 1.2, Outcome::FoundOrNothing, "Size T "},
        Pair{"AKAZE", "akaze", "bf", 20, 1.2, Outcome::Found, "Angle "},
        Pair{"Harris", "sift", "bf", 3, 1, Outcome::Found, "Angle "},
        Pair{"ORB", "sift", "bf", 20, 1.2, Outcome::Found, "Angle "},
        Pair{"SIFT", "orb", "bf", 20, 1.2, Outcome::Found, "Angle "},
        Pair{"Shi-Tomasi", "sift", "bf", 3, 1, Outcome::Nothing, "Size T 0  Size K 0  Matched 0"},
        Pair{"SIFT", "surf", "bf", 20, 1.2, Outcome::Nothing, "Matched 0"},
        Pair{"SIFT", "sift", "flann", 20, 1.2, Outcome::Nothing, "Matched 0"},
        Pair{"SIFT", "agast", "bf", 20, 1.2, Outcome::Nothing, "FeaturesSearchAndDraw() error 2"},
        Pair{"SIFT", "mser", "bf", 20, 1.2, Outcome::Nothing, "FeaturesSearchAndDraw() error 2"},
        Pair{"SURF", "sift", "bf", 20, 1.2, Outcome::Nothing, "exception: "}));

// SIFT and ORB read the keypoint octave as their own pyramid index: keypoints of the other
// detector are described at full resolution, each keeping a descriptor row.
TEST_F(FeaturesSearchTest, ForeignKeypointsDescribedAtFullResolution) {
  templ = featureTemplate({160, 120}, 21);
  for (const auto& [det, desc] : {std::pair{"ORB", "sift"}, std::pair{"SIFT", "orb"}}) {
    loadTemplate(det, desc);
    ASSERT_GT(kpts1.size(), 10u) << det << "/" << desc;
    EXPECT_EQ(desc1.rows, static_cast<int>(kpts1.size())) << det << "/" << desc;
    for (const auto& k : kpts1) ASSERT_EQ(k.octave, 0) << det << "/" << desc;
  }
  loadTemplate("ORB", "orb");  // keypoints of its own detector keep their pyramid levels
  EXPECT_TRUE(std::any_of(kpts1.begin(), kpts1.end(), [](const auto& k) { return k.octave > 0; }));
}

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
