/*
 * Renders symbols with a known map from modules to pixels, and runs the reader on an image from
 * creation to deletion. Every change to the rendered image is matched by a matrix in that map, so
 * pixelOf can say where any module landed and cornerError can measure a record against it. A read
 * copies its results out before the reader is deleted.
 */
#include "aztec_image_fixture.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <vector>

#include "codes/common/engine_flag.h"

namespace velk::codes::testing {

cv::Point2d RenderedSymbol::pixelOf(double u, double v) const {
  const cv::Vec3d p = moduleToReader * cv::Vec3d(u, v, 1.0);
  // The division matters for tilted renderings, where p[2] differs from 1.
  return {p[0] / p[2], p[1] / p[2]};
}

RenderedSymbol renderAztec(const velk::test::ModuleMatrix& matrix,
                           const velk::test::RenderOptions& options, bool mirrored) {
  const velk::test::RenderedModules r = velk::test::renderModules(matrix, options);
  RenderedSymbol out;
  const double centre = matrix.rows / 2 + 0.5;  // the centre module's middle, in modules
  const cv::Matx33d fromSymbol(1, 0, centre, 0, 1, centre, 0, 0, 1);
  const cv::Matx33d toReader(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
  cv::Matx33d flip = cv::Matx33d::eye();
  if (mirrored) {
    cv::flip(r.image, out.image, 1);
    // Mirroring acts on pixel edges, before the half-pixel shift: the middle of column 0 goes from
    // 0.5 to cols - 0.5, which is index cols - 1.
    flip = cv::Matx33d(-1, 0, r.image.cols, 0, 1, 0, 0, 0, 1);
  } else {
    out.image = r.image;
  }
  out.moduleToReader = toReader * flip * r.moduleToPixel * fromSymbol;
  return out;
}

std::string sizedText(int size) {
  std::string text;
  const int n = size <= 4 ? 3 + 4 * size : 4 + 6 * (size - 4);
  for (int i = 0; i < n; ++i) text += "Aztec 0123456789 reader -+ "[i % 27];
  return text;
}

ImageRead readAztec(const cv::Mat& image, int32_t rows, int32_t cols, const TAZ_OptMode& options) {
  markCodeEngineStarted();
  TAZ_Decoder* handle = AZ_CreateDecoder(rows ? rows : std::max(image.rows, 1),
                                         cols ? cols : std::max(image.cols, 1));
  TAZ_DecOpt* instance = AZ_CreateDecOpt(handle, &options);
  ImageRead read;
  // Without an instance the caller gets the defaults: result -1 and no record.
  if (!instance) {
    AZ_DeleteDecoder(&handle);
    return read;
  }
  std::vector<const uint8_t*> rowPointers(size_t(std::max(image.rows, 1)), nullptr);
  for (int r = 0; r < image.rows; ++r) rowPointers[size_t(r)] = image.ptr<uint8_t>(r);
  read.result = AZ_Decode(instance, image.rows, image.cols, rowPointers.data());
  if (const TAZ_ImageInfo* info = AZ_GetImageInfo(instance)) read.info = *info;
  if (const TAZ_Info* record = AZ_GetInfo(instance, 0)) {
    read.hasInfo = true;
    read.record = *record;
    // The length is passed on so that zero bytes in the text survive. The pointer is then cleared,
    // as the reader is about to go.
    if (record->text) read.text.assign(record->text, size_t(record->length));
    read.record.text = nullptr;
  }
  AZ_DeleteDecoder(&handle);
  return read;
}

double cornerError(const TAZ_Info& record, const RenderedSymbol& symbol, int radius) {
  const double r = radius;
  const double corners[4][2] = {{-r, -r}, {-r, r}, {r, r}, {r, -r}};
  double worst = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d p = symbol.pixelOf(corners[i][0], corners[i][1]);
    worst =
        std::max(worst, std::hypot(record.corners[2 * i] - p.y, record.corners[2 * i + 1] - p.x));
  }
  return worst;
}

}  // namespace velk::codes::testing
