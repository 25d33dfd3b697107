// Chessboard views rendered through a lens model by inverse mapping.
#include "support/board_views.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <tuple>

namespace velk::test {

namespace {

constexpr int kSubsamples = 3;
constexpr int kRayStep = 4;  // rays are exact at every 4th pixel and interpolated between

cv::Mat rayNodes(const LensModel& lens) {
  // Undistorted normalised rays on a coarse grid; the distortion is smooth, so bilinear
  // interpolation between nodes is far below a hundredth of a pixel.
  const int nx = lens.imageSize.width / kRayStep + 3, ny = lens.imageSize.height / kRayStep + 3;
  std::vector<cv::Point2f> pixels;
  pixels.reserve(size_t(nx) * ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      pixels.emplace_back(float((x - 1) * kRayStep), float((y - 1) * kRayStep));
  std::vector<cv::Point2f> rays;
  cv::undistortPoints(
      pixels, rays, lens.cameraMatrix(), lens.distCoeffs(), cv::noArray(), cv::noArray(),
      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-12));
  return cv::Mat(rays, true).reshape(2, ny);
}

const cv::Mat& cachedRays(const LensModel& lens) {
  static std::mutex lock;
  static std::map<std::vector<double>, cv::Mat> cache;
  std::vector<double> key{double(lens.imageSize.width),
                          double(lens.imageSize.height),
                          lens.fx,
                          lens.fy,
                          lens.cx,
                          lens.cy};
  key.insert(key.end(), lens.dist.begin(), lens.dist.end());
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, rayNodes(lens)).first;
  return it->second;
}

cv::Point2d rayAt(const cv::Mat& nodes, double x, double y) {
  const double gx = x / kRayStep + 1, gy = y / kRayStep + 1;
  const int ix = std::clamp(int(std::floor(gx)), 0, nodes.cols - 2);
  const int iy = std::clamp(int(std::floor(gy)), 0, nodes.rows - 2);
  const double fx = gx - ix, fy = gy - iy;
  const auto p = [&](int r, int c) {
    return cv::Point2d(nodes.at<cv::Vec2f>(r, c)[0], nodes.at<cv::Vec2f>(r, c)[1]);
  };
  return p(iy, ix) * ((1 - fx) * (1 - fy)) + p(iy, ix + 1) * (fx * (1 - fy)) +
         p(iy + 1, ix) * ((1 - fx) * fy) + p(iy + 1, ix + 1) * (fx * fy);
}

// Board point (u along rows, v along a row) to a grey value: squares between -1 and the
// last corner + 1, a white margin of one square around them, grey paper beyond.
double boardGrey(double u, double v, cv::Size inner) {
  const int rows = inner.height, cols = inner.width;
  if (u < -2 || u > rows + 1 || v < -2 || v > cols + 1) return 150;
  if (u < -1 || u > rows || v < -1 || v > cols) return 235;
  const int parity = (int(std::floor(u)) + int(std::floor(v))) & 1;
  return parity ? 235 : 25;
}

std::vector<cv::Point3f> boardPoints(cv::Size inner) {
  std::vector<cv::Point3f> points;
  for (int r = 0; r < inner.height; ++r)
    for (int c = 0; c < inner.width; ++c) points.emplace_back(float(r), float(c), 0.f);
  return points;
}

}  // namespace

cv::Mat LensModel::cameraMatrix() const {
  return (cv::Mat_<double>(3, 3) << fx, 0, cx, 0, fy, cy, 0, 0, 1);
}

cv::Mat LensModel::distCoeffs() const { return cv::Mat(dist, true); }

std::vector<cv::Point2f> projectCorners(const LensModel& lens, cv::Size inner,
                                        const BoardPose& pose) {
  std::vector<cv::Point2f> corners;
  cv::projectPoints(boardPoints(inner), pose.rvec, pose.tvec, lens.cameraMatrix(),
                    lens.distCoeffs(), corners);
  return corners;
}

std::vector<BoardPose> seededPoses(const LensModel& lens, cv::Size inner, int count,
                                   uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> tilt(-0.6, 0.6), spin(-0.3, 0.3), unit(-1, 1),
      fill(0.45, 0.7);
  const double rows = inner.height, cols = inner.width;
  // The board with its margin, in board units, for the inside-the-image check.
  const std::vector<cv::Point3f> outline{{-2.f, -2.f, 0.f},
                                         {float(rows + 1), -2.f, 0.f},
                                         {-2.f, float(cols + 1), 0.f},
                                         {float(rows + 1), float(cols + 1), 0.f}};
  std::vector<BoardPose> poses;
  while (int(poses.size()) < count) {
    // Board centre at distance z so that the board spans a fraction of the image width.
    const double span = cols + 3;
    const double z = lens.fx * span / (fill(rng) * lens.imageSize.width);
    cv::Mat r;
    cv::Rodrigues(cv::Vec3d(tilt(rng), tilt(rng), spin(rng)), r);
    const cv::Vec3d centre((rows - 1) / 2, (cols - 1) / 2, 0);
    const cv::Vec3d target(unit(rng) * 0.15 * z, unit(rng) * 0.15 * z, z);
    const cv::Mat rc = r * cv::Mat(centre);
    BoardPose pose;
    cv::Rodrigues(r, pose.rvec);
    pose.tvec = target - cv::Vec3d(rc.at<double>(0), rc.at<double>(1), rc.at<double>(2));
    std::vector<cv::Point2f> projected;
    cv::projectPoints(outline, pose.rvec, pose.tvec, lens.cameraMatrix(), lens.distCoeffs(),
                      projected);
    bool inside = true;
    for (const auto& p : projected)
      inside = inside && p.x > 4 && p.y > 4 && p.x < lens.imageSize.width - 5 &&
               p.y < lens.imageSize.height - 5;
    if (inside) poses.push_back(pose);
  }
  return poses;
}

namespace {

// Renders the board plane by inverse mapping: each pixel's sub-samples are undistorted to rays
// and met with the plane; grey(u, v) gives the board's grey value at board point (u, v, 0).
template <class Grey>
cv::Mat renderPlane(const LensModel& lens, const BoardPose& pose, Grey&& grey) {
  const cv::Mat& nodes = cachedRays(lens);
  cv::Matx33d r;
  cv::Rodrigues(pose.rvec, r);
  // Board point Q = R^T (s * ray - t); the plane is Q.z = 0.
  const cv::Matx33d rt = r.t();
  const cv::Vec3d rtT = rt * pose.tvec;
  cv::Mat out(lens.imageSize, CV_8UC1);
  const double step = 1.0 / kSubsamples;
  for (int y = 0; y < out.rows; ++y) {
    auto* row = out.ptr<uint8_t>(y);
    for (int x = 0; x < out.cols; ++x) {
      double sum = 0;
      for (int sy = 0; sy < kSubsamples; ++sy)
        for (int sx = 0; sx < kSubsamples; ++sx) {
          const cv::Point2d ray =
              rayAt(nodes, x - 0.5 + (sx + 0.5) * step, y - 0.5 + (sy + 0.5) * step);
          const cv::Vec3d d = rt * cv::Vec3d(ray.x, ray.y, 1);
          if (std::abs(d[2]) < 1e-12) {
            sum += 150;
            continue;
          }
          const double s = rtT[2] / d[2];
          if (s <= 0) {
            sum += 150;
            continue;
          }
          sum += grey(s * d[0] - rtT[0], s * d[1] - rtT[1]);
        }
      row[x] = cv::saturate_cast<uint8_t>(sum / (kSubsamples * kSubsamples));
    }
  }
  cv::Mat bgr;
  cv::cvtColor(out, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

constexpr int kTexturePixelsPerSquare = 120;

// The board as this OpenCV draws it, and the affine map from its object points (x, y) to the
// drawing's pixels, found from the markers detected in the drawing itself: the drawing's
// orientation differs between OpenCV versions and row parities.
struct CharucoTexture {
  cv::Mat grey;
  cv::Matx23d objectToPixel;
};

CharucoTexture charucoTexture(const CharucoLayout& layout) {
  const auto board = layout.board();
  CharucoTexture t;
  board->draw(cv::Size(layout.squares.width * kTexturePixelsPerSquare,
                       layout.squares.height * kTexturePixelsPerSquare),
              t.grey, 0, 1);
  std::vector<std::vector<cv::Point2f>> corners;
  std::vector<int> ids;
  cv::Mat padded;
  cv::copyMakeBorder(t.grey, padded, 40, 40, 40, 40, cv::BORDER_CONSTANT, cv::Scalar(255));
  cv::aruco::detectMarkers(padded, board->dictionary, corners, ids);
  // The drawing spans the board exactly (pixel edges at the board's edges); which way each
  // axis runs is taken from where the markers were found.
  const double scale = kTexturePixelsPerSquare / layout.squareLength;
  double best = 1e30;
  for (bool flipX : {false, true})
    for (bool flipY : {false, true}) {
      const cv::Matx23d map(flipX ? -scale : scale, 0, flipX ? t.grey.cols - 0.5 : -0.5, 0,
                            flipY ? -scale : scale, flipY ? t.grey.rows - 0.5 : -0.5);
      double error = 0;
      for (size_t m = 0; m < ids.size(); ++m)
        for (int k = 0; k < 4; ++k) {
          const auto& object = board->objPoints[size_t(ids[m])][size_t(k)];
          const cv::Vec2d pixel = map * cv::Vec3d(object.x, object.y, 1);
          error += cv::norm(cv::Point2d(pixel[0], pixel[1]) -
                            cv::Point2d(corners[m][size_t(k)] - cv::Point2f(40, 40)));
        }
      if (!ids.empty() && error < best) {
        best = error;
        t.objectToPixel = map;
      }
    }
  if (ids.empty()) throw std::runtime_error("ChArUco drawing without markers");
  return t;
}

// Object point (x, y) of the board in the chessboard renderer's plane, in squares: a quarter
// turn (a swap of the axes would show the board mirrored), inner corners on 0..inner - 1.
cv::Point3f charucoPlanePoint(const CharucoLayout& layout, cv::Point3f object) {
  return {object.y / layout.squareLength - 1,
          float(layout.squares.width - 1) - object.x / layout.squareLength, 0.f};
}

}  // namespace

BoardView renderBoardView(const LensModel& lens, cv::Size inner, const BoardPose& pose) {
  BoardView view;
  view.image = renderPlane(lens, pose, [&](double u, double v) { return boardGrey(u, v, inner); });
  view.corners = projectCorners(lens, inner, pose);
  return view;
}

cv::Ptr<cv::aruco::CharucoBoard> CharucoLayout::board() const {
  return cv::aruco::CharucoBoard::create(squares.width, squares.height, squareLength, markerLength,
                                         cv::aruco::getPredefinedDictionary(dictionaryId));
}

std::vector<BoardPose> seededCharucoPoses(const LensModel& lens, const CharucoLayout& layout,
                                          int count, uint32_t seed) {
  return seededPoses(lens, {layout.squares.width - 1, layout.squares.height - 1}, count, seed);
}

CharucoView renderCharucoView(const LensModel& lens, const CharucoLayout& layout,
                              const BoardPose& pose) {
  const CharucoTexture texture = charucoTexture(layout);
  const double width = layout.squares.width, height = layout.squares.height;
  CharucoView view;
  view.image = renderPlane(lens, pose, [&](double u, double v) -> double {
    // Back to object units: x along the squares of a row, y across them.
    const double sx = width - 1 - v, sy = u + 1;
    if (sx < -1 || sx > width + 1 || sy < -1 || sy > height + 1) return 150;
    if (sx < 0 || sx > width || sy < 0 || sy > height) return 235;
    const cv::Vec3d object(sx * layout.squareLength, sy * layout.squareLength, 1);
    const cv::Vec2d pixel = texture.objectToPixel * object;
    const int px = std::clamp(int(std::lround(pixel[0])), 0, texture.grey.cols - 1);
    const int py = std::clamp(int(std::lround(pixel[1])), 0, texture.grey.rows - 1);
    return 25 + texture.grey.at<uint8_t>(py, px) * (210.0 / 255);
  });
  const auto board = layout.board();
  std::vector<cv::Point3f> plane;
  for (const auto& corner : board->chessboardCorners)
    plane.push_back(charucoPlanePoint(layout, corner));
  cv::projectPoints(plane, pose.rvec, pose.tvec, lens.cameraMatrix(), lens.distCoeffs(),
                    view.corners);
  for (int id = 0; id < int(plane.size()); ++id) view.ids.push_back(id);
  return view;
}

}  // namespace velk::test
