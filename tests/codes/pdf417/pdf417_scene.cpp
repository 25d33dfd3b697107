/*
 * Encodes one fixed text per symbol kind, once per process, and renders the chosen symbol on
 * request, returning the image with its outer corners in pixels.
 */
#include "pdf417_scene.h"

#include <zint.h>

namespace velk::codes::testing {

const char* pdf417Text(bool compact) {
  return compact ? "Velk64 compact PDF417 0123456789" : "Velk64 PDF417 detection 0123456789";
}

const velk::test::ModuleMatrix& pdf417Matrix(bool compact) {
  // The first call encodes both symbols, whichever is asked for; later calls return references
  // into this array.
  static const velk::test::ModuleMatrix matrices[2] = {
      [] {
        velk::test::ZintRequest r;
        r.symbology = BARCODE_PDF417;
        r.data = pdf417Text(false);
        r.option2 = 3;
        return velk::test::encodeWithZint(r);
      }(),
      [] {
        velk::test::ZintRequest r;
        r.symbology = BARCODE_PDF417COMP;
        r.data = pdf417Text(true);
        r.option2 = 3;
        return velk::test::encodeWithZint(r);
      }()};
  return matrices[compact ? 1 : 0];
}

Pdf417Scene renderPdf417(bool compact, const velk::test::RenderOptions& options) {
  velk::test::RenderOptions o = options;
  // Set before both calls below, so that image and height follow the same row heights whatever the
  // caller passed.
  o.rowHeights = true;
  const velk::test::ModuleMatrix& m = pdf417Matrix(compact);
  const velk::test::RenderedModules r = velk::test::renderModules(m, o);
  const double h = velk::test::renderedHeight(m, o);
  Pdf417Scene scene;
  scene.image = r.image;
  scene.corners = {r.pixelAt(0, 0), r.pixelAt(m.cols, 0), r.pixelAt(m.cols, h), r.pixelAt(0, h)};
  scene.modulePx = o.modulePx;
  return scene;
}

RowTable::RowTable(const cv::Mat& image) {
  // Only pointers into the image's pixels are kept, so that buffer must outlive the table.
  for (int r = 0; r < image.rows; ++r) rows.push_back(image.ptr<uint8_t>(r));
}

}  // namespace velk::codes::testing
