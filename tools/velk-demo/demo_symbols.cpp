// Writes the two code symbols the demo's virtual camera shows: a DataMatrix and a QR Code
// symbol from libzint, rendered as the reader tests render them.
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "support/symbol_render.h"
#include "support/zint_symbols.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: demo_symbols DATAMATRIX.png QR.png\n");
    return 1;
  }
  velk::test::RenderOptions o;
  o.modulePx = 4;
  o.quiet = 3;
  const auto dm = velk::test::renderModules(velk::test::encodeDataMatrix("VELK64 DATAMATRIX"), o);
  velk::test::QrSymbolRequest q;
  q.data = "VELK64 QR DEMO";
  q.level = 2;
  const auto qr = velk::test::renderModules(velk::test::encodeQr(q), o);
  if (!cv::imwrite(argv[1], dm.image) || !cv::imwrite(argv[2], qr.image)) {
    std::fprintf(stderr, "demo_symbols: cannot write the images\n");
    return 1;
  }
  return 0;
}
