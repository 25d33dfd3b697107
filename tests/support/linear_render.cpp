/*
 * Turns module matrices into 8-bit grey images, painting edge pixels by the share of them a dark
 * module covers. The render functions measure the symbol, add the quiet zone to that box and let
 * onLightImage make the ground. It calls back into drawLinear or drawStacked, which paint without
 * the quiet zone and can also be used directly on a caller's image. Both end in paintCoverage,
 * which does the geometry and asks a small callback which modules are dark; the corners it
 * computes are passed back unchanged.
 */
#include "support/linear_render.h"

#include <algorithm>
#include <cmath>

namespace velk::test {

// Trims the light modules at both ends of row 0, so a pattern starts and ends dark: 0 0 1 0 1 1 0
// gives 1 0 1 1. An all-light row pushes first past last and gives an empty pattern, just as a
// failed symbol does.
std::vector<uint8_t> linearPattern(const ModuleMatrix& symbol) {
  std::vector<uint8_t> pattern;
  if (!symbol.ok()) return pattern;
  int first = 0, last = symbol.cols - 1;
  while (first <= last && !symbol.at(0, first)) ++first;
  while (last >= first && !symbol.at(0, last)) --last;
  for (int c = first; c <= last; ++c) pattern.push_back(symbol.at(0, c));
  return pattern;
}

namespace {

// An explicit height wins; otherwise 150 modules at 3 px give 150 px, while 30 modules would give
// 30 and are raised to 40.
double heightOf(const std::vector<uint8_t>& pattern, const LinearRenderStyle& s) {
  return s.heightPx > 0 ? s.heightPx : std::max(40.0, pattern.size() * s.modulePx / 3.0);
}

// Paints a length x height symbol centred at centre, turned by style.angleDeg, onto image by
// supersampled coverage; dark(module, sv) tells whether module column `module` (0 at the
// start, mirroring applied) is dark at sv pixels from the top. Returns the bars' corners.
template <typename DarkAt>
LinearCorners paintCoverage(cv::Mat& image, const LinearRenderStyle& s, cv::Point2d centre,
                            double length, double height, int modules, DarkAt dark) {
  // The minus sign in u makes positive angles turn counter-clockwise on screen although y grows
  // downwards: at 90 degrees the bars' order runs up the image.
  const double a = s.angleDeg * CV_PI / 180.0;
  // Symbol axes in the image: u along the bars' order, v along the bars (y grows downwards).
  const cv::Point2d u(std::cos(a), -std::sin(a)), v(std::sin(a), std::cos(a));
  // Maps symbol coordinates, measured from the start's top corner, to the image; (length / 2,
  // height / 2) lands on centre.
  const auto toImage = [&](double su, double sv) {
    return centre + u * (su - length / 2) + v * (sv - height / 2);
  };
  LinearCorners corners = {cv::Point2f(toImage(0, 0)), cv::Point2f(toImage(0, height)),
                           cv::Point2f(toImage(length, height)), cv::Point2f(toImage(length, 0))};
  // Without modules the clamp below would yield index -1, so just the corners are returned.
  if (modules <= 0) return corners;
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (const auto& p : corners) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  // The symbol's bounding box, one pixel wider and clipped to the image: a symbol hanging over the
  // border is cut off, and one wholly outside leaves the loops empty.
  const int c0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
  const int c1 = std::min(image.cols - 1, static_cast<int>(std::ceil(x1)) + 1);
  const int r0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  const int r1 = std::min(image.rows - 1, static_cast<int>(std::ceil(y1)) + 1);
  // At least one sample, since the value is a divisor below.
  const int ss = std::max(1, s.supersample);
  for (int r = r0; r <= r1; ++r) {
    uint8_t* row = image.ptr<uint8_t>(r);
    for (int c = c0; c <= c1; ++c) {
      int darkCount = 0;
      for (int i = 0; i < ss; ++i)
        for (int j = 0; j < ss; ++j) {
          // Samples sit in the middle of their sub-cells, at 0.125, 0.375, 0.625 and 0.875 for
          // four per axis. Pixel c therefore spans c to c + 1, and the corners use the same
          // convention.
          const cv::Point2d p(c + (j + 0.5) / ss - centre.x, r + (i + 0.5) / ss - centre.y);
          // The inverse of toImage: u and v are perpendicular unit vectors, so dot products
          // recover the symbol coordinates.
          const double su = p.dot(u) + length / 2, sv = p.dot(v) + height / 2;
          if (su < 0 || su >= length || sv < 0 || sv >= height) continue;
          // Rounding in the division can reach modules for a sample just inside the end, hence the
          // clamp.
          int m = std::min(static_cast<int>(su / s.modulePx), modules - 1);
          // Mirroring changes the module looked up and not the geometry, so the corners stay in
          // unmirrored order.
          if (s.mirrored) m = modules - 1 - m;
          darkCount += dark(m, sv) ? 1 : 0;
        }
      if (darkCount == 0) continue;
      // Blends towards dark by coverage: 4 of 16 samples on a ground of 255 with dark 0 give 191.
      // Starting from the existing pixel keeps whatever was drawn around the symbol.
      const double f = static_cast<double>(darkCount) / (ss * ss);
      const double under = row[c];
      row[c] = cv::saturate_cast<uint8_t>(under + f * (s.dark - under));
    }
  }
  return corners;
}

// A light image of cols x rows, or, unless both are above 0, just large enough for a
// length x height box (quiet zone included) turned by style.angleDeg, with 2 px to spare on
// each side; draw(image, centre) paints the symbol at its centre and gives the corners.
template <typename Draw>
RenderedLinear onLightImage(double length, double height, const LinearRenderStyle& s, int cols,
                            int rows, Draw draw) {
  if (cols <= 0 || rows <= 0) {
    const double a = s.angleDeg * CV_PI / 180.0;
    // Width and height of the rotated box: 300 x 100 at 0 degrees gives an image of 304 x 104.
    cols = static_cast<int>(
               std::ceil(std::fabs(length * std::cos(a)) + std::fabs(height * std::sin(a)))) +
           4;
    rows = static_cast<int>(
               std::ceil(std::fabs(length * std::sin(a)) + std::fabs(height * std::cos(a)))) +
           4;
  }
  RenderedLinear out;
  out.image = cv::Mat(rows, cols, CV_8UC1, cv::Scalar(s.light));
  out.corners = draw(out.image, cv::Point2d(cols / 2.0, rows / 2.0));
  return out;
}

}  // namespace

LinearCorners drawLinear(cv::Mat& image, const std::vector<uint8_t>& pattern,
                         const LinearRenderStyle& s, cv::Point2d centre) {
  // The length excludes the quiet zone; the caller has to leave light ground around the bars.
  const int n = static_cast<int>(pattern.size());
  return paintCoverage(image, s, centre, n * s.modulePx, heightOf(pattern, s), n,
                       [&](int m, double) { return pattern[m] != 0; });
}

RenderedLinear renderLinear(const ModuleMatrix& symbol, const LinearRenderStyle& s, int cols,
                            int rows) {
  const std::vector<uint8_t> pattern = linearPattern(symbol);
  if (pattern.empty()) return {};
  // Quiet modules count on both ends: 95 modules with 20 quiet ones at 3 px give (95 + 40) * 3 =
  // 405 px. The same margin goes above and below the bars.
  const double length = (pattern.size() + 2.0 * s.quietModules) * s.modulePx;
  const double height = heightOf(pattern, s) + 2.0 * s.quietModules * s.modulePx;
  return onLightImage(length, height, s, cols, rows, [&](cv::Mat& image, cv::Point2d centre) {
    return drawLinear(image, pattern, s, centre);
  });
}

RenderedLinear renderLinear(int zintSymbology, const std::string& data,
                            const LinearRenderStyle& style, int cols, int rows) {
  ZintRequest request;
  request.symbology = zintSymbology;
  request.data = data;
  return renderLinear(encodeWithZint(request), style, cols, rows);
}

namespace {

// The dark columns' span of all rows, and the rows' lower edges in pixels.
struct StackedLayout {
  // These defaults, with last below first, mean that there is nothing to draw.
  int first = 0, last = -1;
  std::vector<double> rowEnds;
  double length = 0.0, height = 0.0;
};

StackedLayout stackedLayout(const ModuleMatrix& symbol, const LinearRenderStyle& s) {
  StackedLayout l;
  if (!symbol.ok()) return l;
  l.first = symbol.cols;
  // One span is shared by all rows, so rows that start at different columns keep their offset to
  // each other.
  for (int r = 0; r < symbol.rows; ++r)
    for (int c = 0; c < symbol.cols; ++c)
      if (symbol.at(r, c)) l.first = std::min(l.first, c), l.last = std::max(l.last, c);
  double y = 0.0;
  for (int r = 0; r < symbol.rows; ++r) {
    // A row with no height given, or one below 1, counts as one module: heights 2 and 0.5 at 3 px
    // end at 6 and 9.
    const float h = r < static_cast<int>(symbol.rowHeights.size()) ? symbol.rowHeights[r] : 1.0f;
    y += std::max(h, 1.0f) * s.modulePx;
    l.rowEnds.push_back(y);
  }
  l.length = (l.last - l.first + 1) * s.modulePx;
  l.height = y;
  return l;
}

}  // namespace

LinearCorners drawStacked(cv::Mat& image, const ModuleMatrix& symbol, const LinearRenderStyle& s,
                          cv::Point2d centre) {
  const StackedLayout l = stackedLayout(symbol, s);
  const int n = l.last >= l.first ? l.last - l.first + 1 : 0;
  return paintCoverage(image, s, centre, l.length, l.height, n, [&](int m, double sv) {
    // Finds the first row whose lower edge lies beyond sv. With ends 6 and 9, sv 5.9 is in row 0
    // and sv 6 already in row 1. Adding l.first turns the trimmed module index back into a matrix
    // column.
    const int sr = static_cast<int>(std::upper_bound(l.rowEnds.begin(), l.rowEnds.end(), sv) -
                                    l.rowEnds.begin());
    return symbol.at(std::min(sr, symbol.rows - 1), l.first + m) != 0;
  });
}

RenderedLinear renderStacked(const ModuleMatrix& symbol, const LinearRenderStyle& s, int cols,
                             int rows) {
  const StackedLayout l = stackedLayout(symbol, s);
  // No dark module, or a failed symbol: the empty image makes ok() false.
  if (l.last < l.first) return {};
  const double length = l.length + 2.0 * s.quietModules * s.modulePx;
  const double height = l.height + 2.0 * s.quietModules * s.modulePx;
  return onLightImage(length, height, s, cols, rows, [&](cv::Mat& image, cv::Point2d centre) {
    return drawStacked(image, symbol, s, centre);
  });
}

}  // namespace velk::test
