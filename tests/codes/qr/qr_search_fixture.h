// Helpers for the whole-image search suites: a started engine with one QR context, instances
// with chosen options, and images decoded through QR_Decode with their results as strings.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/qr/qr.h"
#include "support/symbol_render.h"
#include "support/zint_symbols.h"

namespace velk::codes::testing {

// The options the code-reading driver gives its QR instance.
inline TQR_OptMode driverOptions() { return TQR_OptMode{10, 3, 3, 0, 32767, 0, 0, 0, 2, 0}; }

struct QrRead {
  std::string text;  // units as bytes (UTF-8 for units above 0xFF)
  std::string id;    // the three units before the text
  TQR_Info info;
};

struct QrRun {
  int32_t returned = 0;
  TQR_ImageInfo summary{};
  std::vector<QrRead> reads;
};

class QrSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    markCodeEngineStarted();
    decoder_ = QR_CreateDecoder(5000, 8000);
  }
  static void TearDownTestSuite() {
    QR_DeleteDecoder(decoder_);
    decoder_ = nullptr;
  }

  static TQR_DecOpt* instance(const TQR_OptMode& o) { return QR_CreateDecOpt(decoder_, &o); }

  static QrRun run(TQR_DecOpt* inst, const cv::Mat& image) {
    std::vector<const uint8_t*> rows(size_t(image.rows));
    for (int y = 0; y < image.rows; ++y) rows[size_t(y)] = image.ptr<uint8_t>(y);
    QrRun out;
    out.returned = QR_Decode(inst, image.rows, image.cols, rows.data());
    out.summary = *QR_GetImageInfo(inst);
    for (int i = 0; i < out.summary.count; ++i) {
      const TQR_Info* r = QR_GetInfo(inst, i);
      QrRead read;
      read.info = *r;
      for (int k = 0; k < r->length; ++k) appendUnit(read.text, r->text[k]);
      for (int k = -3; k < 0; ++k) read.id.push_back(char(r->text[k] & 0xFF));
      out.reads.push_back(read);
    }
    return out;
  }

  static QrRun run(const TQR_OptMode& o, const cv::Mat& image) { return run(instance(o), image); }

  static bool decodedOnce(const QrRun& got, const std::string& text) {
    return got.returned == 1 && got.summary.status == 0 && got.summary.count == 1 &&
           got.reads[0].text == text;
  }

  // The image reads as data with each of the option's values in reading (with field of the
  // result at expected) and reads nothing with refused.
  static void expectReadOnlyWith(const cv::Mat& image, const std::string& data,
                                 int32_t TQR_OptMode::*option, std::vector<int32_t> reading,
                                 int32_t refused, int32_t TQR_Info::*field, int32_t expected) {
    for (int32_t value : reading) {
      TQR_OptMode o = driverOptions();
      o.*option = value;
      const QrRun got = run(o, image);
      ASSERT_TRUE(decodedOnce(got, data)) << "option value " << value;
      EXPECT_EQ(got.reads[0].info.*field, expected) << "option value " << value;
    }
    TQR_OptMode o = driverOptions();
    o.*option = refused;
    EXPECT_NE(run(o, image).summary.status, 0) << "option value " << refused;
  }

  static void appendUnit(std::string& s, uint16_t u) {
    if (u < 0x100) {
      s.push_back(char(u));
    } else if (u < 0x800) {
      s.push_back(char(0xC0 | (u >> 6)));
      s.push_back(char(0x80 | (u & 0x3F)));
    } else {
      s.push_back(char(0xE0 | (u >> 12)));
      s.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      s.push_back(char(0x80 | (u & 0x3F)));
    }
  }

  static inline TQR_Decoder* decoder_ = nullptr;
};

inline velk::test::ModuleMatrix qrOf(const std::string& data, int version = 0, int level = 2) {
  velk::test::QrSymbolRequest q;
  q.data = data;
  q.version = version;
  q.level = level;
  return velk::test::encodeQr(q);
}

using NamedImages = std::vector<std::pair<std::string, cv::Mat>>;

// Images with no symbol in them: blank, uniform noise and bar-like stripes of the given size.
inline NamedImages plainNegatives(int rows, int cols, cv::RNG& rng) {
  NamedImages images;
  images.push_back({"blank", cv::Mat(rows, cols, CV_8UC1, cv::Scalar(255))});
  cv::Mat noise(rows, cols, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  images.push_back({"noise", noise});
  cv::Mat stripes(rows, cols, CV_8UC1, cv::Scalar(255));
  for (int x = 10; x < cols - 10; x += 7 + (x % 5)) stripes(cv::Rect(x, 20, 3, rows - 40)).setTo(0);
  images.push_back({"stripes", stripes});
  return images;
}

// The largest distance of a result corner from the rendered symbol's true corner, in pixels:
// corner k (row, column) is the column-axis end, origin, row-axis end and opposite corner.
inline double cornerError(const TQR_Info& info, const velk::test::RenderedModules& r, int n) {
  const cv::Point2d truth[4] = {r.pixelAt(n, 0), r.pixelAt(0, 0), r.pixelAt(0, n), r.pixelAt(n, n)};
  double worst = 0;
  for (int k = 0; k < 4; ++k) {
    const double dy = info.corners[2 * k] - truth[k].y, dx = info.corners[2 * k + 1] - truth[k].x;
    worst = std::max(worst, std::hypot(dx, dy));
  }
  return worst;
}

}  // namespace velk::codes::testing
