// zxing-read IMAGE...: the peer's reader process beside velk-read, for timing whole processes
// in turn on the same image (start-up, image load and one read of every symbology).
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <opencv2/imgcodecs.hpp>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zxing-read IMAGE...\n");
    return 1;
  }
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    const cv::Mat grey = cv::imread(argv[i], cv::IMREAD_GRAYSCALE);
    if (grey.empty()) {
      std::fprintf(stderr, "zxing-read: cannot open %s\n", argv[i]);
      rc = 2;
      continue;
    }
    const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.step));
    for (const auto& r : ZXing::ReadBarcodes(view))
      if (r.isValid()) {
        std::fwrite(r.bytes().data(), 1, r.bytes().size(), stdout);
        std::printf("\t%s\n", ZXing::ToString(r.format()));
      }
  }
  return rc;
}
