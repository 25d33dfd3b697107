// Feature-point matching of the template: matched descriptors, a homography, a tilt check of
// the camera pose and a verification match of the rectified scene.
#include "search/template/features_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "core/core.h"
#include "search/search_common.h"
#ifdef HAVE_OPENCV_XFEATURES2D
#include <opencv2/xfeatures2d.hpp>
#endif

cv::Ptr<cv::Feature2D> FeatureDetect;
cv::Ptr<cv::Feature2D> FeatureSearch;
std::vector<cv::KeyPoint> kpts1;
cv::Mat desc1;
std::vector<cv::KeyPoint> kpts2;
cv::Mat desc2;
std::vector<cv::DMatch> matches;
std::vector<cv::Point2f> objCorners(4);
std::vector<cv::Point2f> sceneCorners(4);
std::vector<cv::Point2f> SearchFeaturesSquere(4);
std::vector<cv::Point2f> SearchFeaturesSquereShow(4);
std::vector<cv::Point2f> SearchFeaturesSquereDraw(4);

namespace {

void printException(const std::exception& e) { std::cout << "exception: " << e.what() << "\n"; }

// The first argument 0 keeps all features found, while ORB below stops at 500.
cv::Ptr<cv::Feature2D> makeSift() { return cv::SIFT::create(0, 3, 0.04, 10, 1.6); }
cv::Ptr<cv::Feature2D> makeOrb() {
  return cv::ORB::create(500, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 20);
}
cv::Ptr<cv::Feature2D> makeBrisk() { return cv::BRISK::create(30, 3, 1.0f); }
cv::Ptr<cv::Feature2D> makeKaze() {
  return cv::KAZE::create(false, false, 0.001f, 4, 4, cv::KAZE::DIFF_PM_G2);
}
cv::Ptr<cv::Feature2D> makeAkaze() {
  return cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 0.001f, 4, 4, cv::KAZE::DIFF_PM_G2);
}
cv::Ptr<cv::Feature2D> makeAgast(int threshold) {
  return cv::AgastFeatureDetector::create(threshold, true, cv::AgastFeatureDetector::OAST_9_16);
}
cv::Ptr<cv::Feature2D> makeMser(int delta) {
  return cv::MSER::create(delta, 60, 14400, 0.25, 0.2, 200, 1.01, 0.003, 5);
}
cv::Ptr<cv::Feature2D> makeSurf() {
#ifdef HAVE_OPENCV_XFEATURES2D
  return cv::xfeatures2d::SURF::create(400, 4, 3, false, false);
#else
  // detect catches this for "SURF" and prints it, so the search goes on without new keypoints.
  throw std::runtime_error("SURF is not available: OpenCV was built without xfeatures2d");
#endif
}

// The detector of that name, or null for a name that is not one.
cv::Ptr<cv::Feature2D> makeDetector(const std::string& name) {
  // Harris, SIFT and SURF are absent because detect handles them before it asks here.
  if (name == "Shi - Tomasi") return cv::GFTTDetector::create(500, 0.01, 10, 3, false, 0.04);
  if (name == "FAST")
    return cv::FastFeatureDetector::create(10, true, cv::FastFeatureDetector::TYPE_9_16);
  if (name == "BLOB") return cv::SimpleBlobDetector::create();
  if (name == "ORB") return makeOrb();
  if (name == "BRISK") return makeBrisk();
  if (name == "KAZE") return makeKaze();
  if (name == "AKAZE") return makeAkaze();
  if (name == "AGAST") return makeAgast(10);
  if (name == "MSER") return makeMser(5);
  return nullptr;
}

// Keeps the local maxima of the corner response. Dilating with an empty kernel gives the maximum
// of each 3 x 3 neighbourhood, so a pixel equal to it is a peak; it must also exceed 1% of the
// strongest response. A flat image has response 0 everywhere and yields no keypoints, since 0 > 0
// fails. kpts is replaced only at the end, so an exception leaves it as it was.
void harris(const cv::Mat& img, std::vector<cv::KeyPoint>& kpts) {
  try {
    cv::Mat response, dilated;
    cv::cornerHarris(img, response, 3, 3, 0.1);
    double maxV = 0;
    cv::minMaxLoc(response, nullptr, &maxV);
    cv::dilate(response, dilated, cv::Mat());
    std::vector<cv::KeyPoint> found;
    for (int y = 0; y < response.rows; ++y)
      for (int x = 0; x < response.cols; ++x) {
        const float r = response.at<float>(y, x);
        if (r == dilated.at<float>(y, x) && r > 0.01 * maxV)
          found.emplace_back(static_cast<float>(x), static_cast<float>(y), 1.f, -1.f, 0.f, 0, -1);
      }
    kpts = std::move(found);
  } catch (const std::exception& e) {
    printException(e);
  }
}

// The name chooses the detector only while FeatureDetect is null. After that the existing one is
// used whatever the name: created for "ORB", it also serves a later "FAST" until it is discarded.
// Harris bypasses the shared detector altogether.
void detect(const std::string& name, cv::Mat& img, std::vector<cv::KeyPoint>& kpts) {
  if (name == "Harris") return harris(img, kpts);
  const bool printed = name == "SIFT" || name == "SURF";
  try {
    if (!FeatureDetect) {
      if (name == "SIFT")
        FeatureDetect = makeSift();
      else if (name == "SURF")
        FeatureDetect = makeSurf();
      else
        FeatureDetect = makeDetector(name);
    } else if (!printed && !makeDetector(name)) {
      // The detector built for this test is thrown away; it only tells whether the name is known.
      return;
    }
    if (!FeatureDetect) return;
    FeatureDetect->detect(img, kpts);
  } catch (const std::exception& e) {
    // Failures of SIFT and SURF are printed and leave the search running; those of the other
    // detectors go on to the caller.
    if (!printed) throw;
    printException(e);
  }
}

void describe(const std::string& type, cv::Mat& img, std::vector<cv::KeyPoint>& kpts,
              cv::Mat& desc) {
  static const char* known[] = {"sift", "orb", "brisk", "kaze", "akaze", "agast", "mser"};
  if (std::find(std::begin(known), std::end(known), type) == std::end(known)) return;
  const bool printed = type == "kaze" || type == "akaze";
  try {
    if (!FeatureSearch) {
      if (type == "sift") FeatureSearch = makeSift();
      if (type == "orb") FeatureSearch = makeOrb();
      if (type == "brisk") FeatureSearch = makeBrisk();
      if (type == "kaze") FeatureSearch = makeKaze();
      if (type == "akaze") FeatureSearch = makeAkaze();
      // AGAST and MSER only detect, so the compute call below throws for them and the exception
      // reaches the caller.
      if (type == "agast") FeatureSearch = makeAgast(64);
      if (type == "mser") FeatureSearch = makeMser(64);
    }
    // SIFT and ORB read the keypoint octave as their own pyramid index, unchecked: another
    // detector's octave (ORB levels, SIFT's packed octaves) overruns their buffers or asks for
    // gigabytes. Such keypoints are described at full resolution instead.
    const std::string by = FeatureSearch->getDefaultName();
    const bool readsOctave = by == "Feature2D.SIFT" || by == "Feature2D.ORB";
    // Octaves are kept only when the same kind of object detected and describes, as with ORB for
    // both.
    if (readsOctave && !(FeatureDetect && FeatureDetect->getDefaultName() == by))
      for (auto& k : kpts) k.octave = 0;
    // compute may drop keypoints it cannot describe, so kpts is changed along with desc. This
    // keeps row i of desc belonging to kpts[i], which the match indices rely on.
    FeatureSearch->compute(img, kpts, desc);
  } catch (const std::exception& e) {
    if (!printed) throw;
    printException(e);
  }
}

// Where the diagonals 0-2 and 1-3 of the outline cross; the mean of the corners when they are
// parallel.
cv::Point2d outlineCentre(const std::vector<cv::Point2f>& c) {
  // Under perspective the crossing of the diagonals is the image of the template's centre, which
  // the mean of the corners is not. For corners (0,0), (100,0), (100,50), (0,50): r = (100,50), s
  // = (-100,50), cross = 10000, t = 0.5, giving (50,25).
  const cv::Point2d p(c[0]), r = cv::Point2d(c[2]) - p;
  const cv::Point2d q(c[1]), s = cv::Point2d(c[3]) - q;
  const double cross = r.x * s.y - r.y * s.x;
  if (std::abs(cross) < 1e-9)
    return (cv::Point2d(c[0]) + cv::Point2d(c[1]) + cv::Point2d(c[2]) + cv::Point2d(c[3])) / 4;
  const cv::Point2d qp = q - p;
  const double t = (qp.x * s.y - qp.y * s.x) / cross;
  return p + t * r;
}

// The camera matrix of the pose check: identity, focal length and centre for a GigE camera.
cv::Mat poseCameraMatrix() {
  cv::Mat k = cv::Mat::eye(3, 3, CV_64F);
  if (cameraSetting.cameraType == CameraType::GigE) {
    // Focal length divided by pixel size is the focal length in pixels: 8 and 0.004 give 2000.
    // With the identity matrix of other cameras, pixel coordinates enter the pose as they are.
    k.at<double>(0, 0) = k.at<double>(1, 1) = calibration.Focus_mm / calibration.PxsSize_mm;
    k.at<double>(0, 2) = cameraSetting.WidthFrame / 2;
    k.at<double>(1, 2) = cameraSetting.HeightFrame / 2;
  }
  return k;
}

// Tilt of the plane seen through H: false when it leans more than 3 degrees either way.
bool poseUntilted(const std::vector<cv::Point2f>& objPts, const std::vector<cv::Point2f>& scenePts,
                  float& z) {
  // Set first, so that a solve that throws reports angle 0.
  z = 0;
  try {
    std::vector<cv::Point3f> plane;
    // The template lies in the plane z = 0, so the solved rotation is directly its tilt and turn
    // against the camera.
    for (const auto& p : objPts) plane.emplace_back(p.x, p.y, 0.f);
    cv::Mat rvec, tvec, rot;
    cv::solvePnP(plane, scenePts, poseCameraMatrix(), cv::noArray(), rvec, tvec, false,
                 cv::SOLVEPNP_ITERATIVE);
    cv::Rodrigues(rvec, rot);
    // The angles are in degrees. The limit below is a negated <= test, so a NaN angle rejects as
    // well.
    const cv::Vec3f euler = rotationMatrixToEulerAngles(rot);
    z = euler[2];
    // A tilt either way beyond the limit rejects.
    if (!(std::abs(euler[0]) <= 3 && std::abs(euler[1]) <= 3)) {
      std::printf("Bad solvePnP\n");
      return false;
    }
  } catch (...) {
    std::printf("Error Decomopse\n");
  }
  return true;
}

}  // namespace

// The order matters: describe needs the keypoints of detect and may reset their octaves or drop
// some. Both use the shared FeatureDetect and FeatureSearch, so the caller must hold
// Protect_KeyPoints1_search.
void detect_and_compute(std::string Detector, std::string type, cv::Mat& img,
                        std::vector<cv::KeyPoint>& kpts, cv::Mat& desc) {
  detect(Detector, img, kpts);
  describe(type, img, kpts, desc);
}

bool match(std::string type, cv::Mat& desc1, cv::Mat& desc2, size_t& MaxSize,
           std::vector<cv::DMatch>& matches) {
  try {
    matches.clear();
    // L2 for every descriptor kind: binary descriptors are compared byte by byte as numbers.
    cv::BFMatcher matcher(cv::NORM_L2, true);
    if (type == "bf") {
      matcher.match(desc1, desc2, matches);
    } else if (type == "knn") {
      std::vector<std::vector<cv::DMatch>> lists;
      // Cross-checking permits only one neighbour per descriptor, so k is 1 and a list is empty
      // where the check failed. The pairs are therefore the same as with "bf".
      matcher.knnMatch(desc1, desc2, lists, 1);
      for (const auto& l : lists)
        if (!l.empty()) matches.push_back(l[0]);
    }
    // The pruning below reads the best distance from the front and removes from the back, so it
    // needs this order.
    std::stable_sort(matches.begin(), matches.end(), [](const cv::DMatch& a, const cv::DMatch& b) {
      return a.distance < b.distance;
    });
    if (!matches.empty()) {
      const double best = matches.front().distance;
      // Tightens the distance limit from twice the best distance down to the best itself, one
      // percent of the doubled value at a time, and stops once the list is short enough. With best
      // = 40 the limit goes from 80 at p = 100 to 40 at p = 50. A list that is short from the
      // start is not pruned, and one match stays in any case.
      for (int p = 100; p >= 50; --p) {
        if (matches.size() <= MaxSize && matches.size() <= 50) break;
        const double limit = best * 2 * p / 100;
        while (matches.size() > 1 && matches.back().distance > limit) matches.pop_back();
      }
    }
    // Four point pairs are the least a homography can be computed from.
    return matches.size() > 3;
  } catch (...) {
    return false;
  }
}

// Judges the upper-left 2 x 2 part: a negative determinant means mirroring, and the column lengths
// are the scales along the template's x and y. A turn of 30 degrees at scale 2 has h00 = 1.732 and
// h10 = 1, so sx = 2 and it passes. The tests are written so that NaN fails.
bool niceHomography(cv::Mat H) {
  const double h00 = H.at<double>(0, 0), h01 = H.at<double>(0, 1);
  const double h10 = H.at<double>(1, 0), h11 = H.at<double>(1, 1);
  const double h20 = H.at<double>(2, 0), h21 = H.at<double>(2, 1);
  const double det = h00 * h11 - h01 * h10;
  if (!(det >= 0)) return false;
  const double sx = std::sqrt(h00 * h00 + h10 * h10);
  if (!(sx >= 0.1 && sx <= 4)) return false;
  const double sy = std::sqrt(h01 * h01 + h11 * h11);
  if (!(sy >= 0.1 && sy <= 4)) return false;
  // The bottom row changes the divisor across the image: at 0.002 it shifts by 1 over 500 pixels.
  const double persp = std::sqrt(h20 * h20 + h21 * h21);
  return persp <= 0.002;
}

// Splits the matrix as turns about x, then y, then z. sy is the cosine of the y angle; near zero
// the x and z turns share one axis and cannot be told apart, so z is set to 0 and x takes the
// whole turn. A pure quarter turn about z has r(0,0) = 0 and r(1,0) = 1, hence z = 90.
cv::Vec3f rotationMatrixToEulerAngles(cv::Mat& R) {
  auto r = [&](int i, int j) { return R.at<double>(i, j); };
  const double sy = std::sqrt(r(0, 0) * r(0, 0) + r(1, 0) * r(1, 0));
  float x, y, z;
  if (sy >= 1e-6) {
    x = std::atan2(static_cast<float>(r(2, 1)), static_cast<float>(r(2, 2)));
    y = std::atan2(static_cast<float>(-r(2, 0)), static_cast<float>(sy));
    z = std::atan2(static_cast<float>(r(1, 0)), static_cast<float>(r(0, 0)));
  } else {
    x = std::atan2(static_cast<float>(-r(1, 2)), static_cast<float>(r(1, 1)));
    y = std::atan2(static_cast<float>(-r(2, 0)), static_cast<float>(sy));
    z = 0;
  }
  auto deg = [](float a) { return static_cast<float>(a * 180 / 3.1415926); };
  return {deg(x), deg(y), deg(z)};
}

// Runs from grey copies through keypoints, matches and homography to a verification score, and
// adds a record only when the score beats level. An empty scene or template returns an empty image
// and leaves the results alone. The two locks are taken one after the other, never nested.
cv::Mat FeaturesSearchAndDraw(cv::Mat Scene, cv::Mat Temple, int match_method, double level,
                              int& sizeOfArray, _MYSEARCHDATA*& Searchpoints,
                              std::string Detect_tyoe, std::string Decs_tyoe,
                              std::string match_tyoe) {
  if (Scene.empty() || Temple.empty()) return cv::Mat();
  cv::Mat result = Scene.clone();
  cv::Mat templ, scene;
  try {
    templ = Temple.clone();
    scene = Scene.clone();
    if (templ.channels() == 3) cv::cvtColor(templ, templ, cv::COLOR_BGR2GRAY);
    if (scene.channels() == 3) cv::cvtColor(scene, scene, cv::COLOR_BGR2GRAY);
  } catch (...) {
    std::printf("FeaturesSearchAndDraw() error 1");
  }
  bool found = false;
  int q = 0;
  float z = 0;
  std::vector<cv::Point2f> outline;
  {
    // Held through the whole matching, since the template's keypoints and the shared detector must
    // not change between detection and the use of the match indices.
    velk::platform::ScopedLock lock(Protect_KeyPoints1_search);
    try {
      // Clockwise from the top left; outlineCentre relies on corners 0 and 2 being opposite.
      objCorners = {{0, 0},
                    {static_cast<float>(templ.cols), 0},
                    {static_cast<float>(templ.cols), static_cast<float>(templ.rows)},
                    {0, static_cast<float>(templ.rows)}};
      // Cleared because an unknown detector or descriptor name leaves its output untouched, and
      // the previous scene's data would be matched again.
      kpts2.clear();
      desc2.release();
      detect_and_compute(Detect_tyoe, Decs_tyoe, scene, kpts2, desc2);
      bool matched = false;
      if (kpts1.size() > 3 && kpts2.size() > 3) {
        size_t maxSize = kpts1.size();
        matched = match(match_tyoe, desc1, desc2, maxSize, matches);
      } else {
        matches.clear();
      }
      std::cout << "Size T " << kpts1.size() << "  Size K " << kpts2.size() << "  Matched "
                << matches.size() << "\n";
      // Stricter than match, which is content with four, so that RANSAC has spare pairs to vote
      // with.
      if (matched && matches.size() > 10) {
        std::vector<cv::Point2f> objPts, scenePts;
        for (const auto& m : matches) {
          // desc1 was passed first, so queryIdx points into the template's keypoints and trainIdx
          // into the scene's.
          objPts.push_back(kpts1[m.queryIdx].pt);
          scenePts.push_back(kpts2[m.trainIdx].pt);
        }
        cv::Mat inlierMask;
        cv::Mat H = cv::findHomography(objPts, scenePts, cv::RANSAC, 3.0, inlierMask, 2000, 0.995);
        // The pose is solved from the matches RANSAC kept: a few wrong matches among them would
        // otherwise tilt the plane or turn the reported angle far from the true one.
        std::vector<cv::Point2f> objIn, sceneIn;
        // The mask has one byte per match, in the order of objPts.
        for (int i = 0; i < inlierMask.rows; ++i) {
          if (inlierMask.at<uchar>(i)) {
            objIn.push_back(objPts[i]);
            sceneIn.push_back(scenePts[i]);
          }
        }
        // The pose needs at least four points, so with fewer inliers all matches are used.
        if (objIn.size() < 4) {
          objIn = objPts;
          sceneIn = scenePts;
        }
        if (!H.empty() && niceHomography(H) && poseUntilted(objIn, sceneIn, z)) {
          cv::perspectiveTransform(objCorners, sceneCorners, H);
          // Estimated from scene to template, the direction warpPerspective expects for turning
          // the scene back into the template's view.
          cv::Mat back =
              cv::findHomography(scenePts, objPts, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
          cv::Mat rectified, verify;
          cv::warpPerspective(scene, rectified, back, templ.size(), cv::INTER_LINEAR,
                              cv::BORDER_CONSTANT, cv::Scalar::all(0));
          // Both images have the same size, so the result is a single score at (0, 0).
          cv::matchTemplate(rectified, templ, verify, match_method);
          // For the squared difference 0 is a perfect match, for the other two methods 1 is:
          // scores of 0.125 and 0.875 both give 87. With any other method q stays 0.
          const double v = verify.at<float>(0, 0);
          if (match_method == cv::TM_SQDIFF_NORMED)
            q = static_cast<int>(std::floor((1 - v) * 100));
          else if (match_method == cv::TM_CCORR_NORMED || match_method == cv::TM_CCOEFF_NORMED)
            q = static_cast<int>(std::floor(v * 100));
          outline = sceneCorners;
          // Set last, so an exception anywhere before leaves nothing to report.
          found = true;
        }
      }
    } catch (...) {
      std::printf("FeaturesSearchAndDraw() error 2");
      found = false;
    }
  }
  // Strictly above: quality 87 does not pass level 87.
  if (found && q > level) {
    const cv::Point2d centre = outlineCentre(outline);
    // The array grows but the count does not, so sizeOfArray is the index of the new record until
    // it is raised below.
    AddOneMoreObject(Searchpoints, sizeOfArray);
    // Image y points down, so a positive z is a clockwise turn; the record holds the opposite
    // sign, which drawFoundObject reverses again.
    Searchpoints[sizeOfArray] = {centre.x, centre.y, -static_cast<double>(z),
                                 static_cast<double>(q)};
    ++sizeOfArray;
    {
      velk::platform::ScopedLock lock(Protect_SearchObject_Show);
      SearchFeaturesSquere = outline;
    }
    std::cout << "Angle " << -z << "\n";
  }
  try {
    templ.release();
    scene.release();
  } catch (...) {
    std::printf("FeaturesSearchAndDraw() error 3");
  }
  std::cout << std::flush;
  return result;
}
