// Width-decoder read rate and median time per list: Velk64's dispatcher on width lists from
// zint (Code 39, Code 93, Codabar, Interleaved 2 of 5, Pharmacode, Code 128, EAN-13, EAN-8,
// UPC-E) at
// 1.5 and 2.5 px per
// module with seeded edge jitter and ink growth, beside zxing-cpp on each list rendered as a
// 16-row image (one pixel per sample, anti-aliased edges). Pharmacode has no peer.
#include <ZXing/ReadBarcode.h>
#include <zint.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/linear/linear_dispatch.h"
#include "support/linear_widths.h"

namespace {

using namespace velk::codes;
using velk::test::linearWidths;
using velk::test::WidthStyle;

// One row of the test table. maskBit is what Velk::read puts in the decoder's symbologyMask before
// a decode, and id is what the low byte of the decoder's result must equal for the read to count.
struct Symbology {
  const char* name;
  int zint;
  uint32_t maskBit;
  int32_t id;
  ZXing::BarcodeFormat peer;  // None: no peer
  std::vector<std::string> data;
  // How each reader reports the data: as encoded; with the GS1 check digit zint appends; UPC-E,
  // which Velk64 gives as its 12-digit UPC-A expansion and zxing-cpp as 8 digits.
  enum TextForm { AsEncoded, CheckDigitAdded, UpcE } form = AsEncoded;
};

// The braces fill the fields in the order of Symbology, and an entry that leaves out form is
// AsEncoded. EAN-13 and EAN-8 share BARCODE_EANX: the number of data digits, 12 or 7, decides
// which symbol zint builds, so the data must keep those lengths.
const Symbology kSymbologies[] = {
    {"Code 39", BARCODE_CODE39, 0x400, 2, ZXing::BarcodeFormat::Code39, {"CODE39", "A1B2C3D4"}},
    {"Code 93", BARCODE_CODE93, 0x1000000, 16, ZXing::BarcodeFormat::Code93, {"CODE 93", "X93Y1"}},
    {"Codabar", BARCODE_CODABAR, 0x800, 3, ZXing::BarcodeFormat::Codabar, {"A1234B", "C40156D"}},
    {"ITF", BARCODE_C25INTER, 0x1000, 4, ZXing::BarcodeFormat::ITF, {"12345670", "00123457"}},
    {"Pharmacode", BARCODE_PHARMA, 0x40000, 10, ZXing::BarcodeFormat::None, {"1234", "77777"}},
    {"Code 128",
     BARCODE_CODE128,
     0x200,
     1,
     ZXing::BarcodeFormat::Code128,
     {"Code 128", "A1-b2:C3"}},
    {"EAN-13",
     BARCODE_EANX,
     0x2000,
     5,
     ZXing::BarcodeFormat::EAN13,
     {"400638133393", "978020137962"},
     Symbology::CheckDigitAdded},
    {"EAN-8",
     BARCODE_EANX,
     0x4000,
     6,
     ZXing::BarcodeFormat::EAN8,
     {"9638507", "1234567"},
     Symbology::CheckDigitAdded},
    {"UPC-E",
     BARCODE_UPCE,
     0x8000,
     7,
     ZXing::BarcodeFormat::UPCE,
     {"123456", "654321"},
     Symbology::UpcE},
};

// The GS1 modulo-10 check digit of a digit string.
char gs1CheckDigit(const std::string& digits) {
  int sum = 0;
  // Weights run from the right, 3 on the last digit, then 1, 3 and so on, so the length of the
  // string does not matter. For 9638507 the sum is 21+0+15+8+9+6+27 = 86, which gives 4.
  for (size_t i = 0; i < digits.size(); ++i)
    sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
  // The outer % 10 turns 10 into 0 when the sum is already a multiple of ten.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The UPC-A digits (without check) that six UPC-E data digits of number system 0 stand for.
std::string upcEExpansion(const std::string& d) {
  // The sixth digit picks where the zeros go, so d must hold six digits. Each branch returns 11
  // digits: 654321 ends in 1 and becomes 06510000432, while 123456 ends in 6 and becomes
  // 01234500006.
  const char last = d[5];
  if (last <= '2') return "0" + d.substr(0, 2) + last + "0000" + d.substr(2, 3);
  if (last == '3') return "0" + d.substr(0, 3) + "00000" + d.substr(3, 2);
  if (last == '4') return "0" + d.substr(0, 4) + "00000" + d.substr(4, 1);
  return "0" + d.substr(0, 5) + "0000" + last;
}

// The texts Velk64 and zxing-cpp give for one encoded data string.
std::pair<std::string, std::string> expectedTexts(const Symbology& s, const std::string& data) {
  switch (s.form) {
    case Symbology::CheckDigitAdded: {
      const std::string text = data + gs1CheckDigit(data);
      return {text, text};
    }
    case Symbology::UpcE: {
      // The check digit is computed on the expanded number, and both forms carry it. 123456
      // expands to 01234500006 with check digit 5, so the pair is 012345000065 and 01234565.
      const std::string upcA = upcEExpansion(data);
      const char check = gs1CheckDigit(upcA);
      return {upcA + check, "0" + data + check};
    }
    default:
      return {data, data};
  }
}

// Light margin on each side in modules, used for both readers so that they get the same quiet
// zone: 18 px at 1.5 px per module, 30 px at 2.5.
constexpr float kQuietModules = 12.0f;
constexpr int kImageRows = 16;
constexpr int kSeeds = 25;

// The steady clock has no meaningful zero point, so only differences between two calls are of use.
double nowMicros() {
  using namespace std::chrono;
  return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, so sorting leaves the caller's list in its order. An even count gives the upper of
// the two middle values, and an empty list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Owns one decoder for the whole run. handle is released in the destructor and d only points into
// it, so an instance must not be copied.
struct Velk {
  TL_DecOpt* handle = nullptr;
  TL_Decoder* d = nullptr;
  Velk() {
    velk::codes::markCodeEngineStarted();
    handle = L_CreateDecoder(5000, 8000);
    d = handle->decoder;
    d->rows = 100;
    d->cols = 8000;
    d->gradeOn = true;
    d->option7 = 0;
    d->option6 = -1;
    d->direction = 0;
    d->windowLow = 0.0f;
    d->windowHigh = 16000.0f;
  }
  ~Velk() { L_DeleteDecoder(handle); }

  // Loads and decodes one list; answers whether it read the expected text, and its time.
  bool read(const Symbology& s, const std::vector<float>& widths, float module,
            const std::string& text, double* micros) {
    velk::test::LinearLineSpec line;
    line.widths = widths;
    line.quietBefore = line.quietAfter = kQuietModules * module;
    line.col = 10;
    // Just the one symbology under test is enabled, so the rate is that of a decoder told what to
    // look for.
    d->symbologyMask = s.maskBit;
    // Loading comes before the clock starts and must succeed before the decode. A list that does
    // not load counts as not read.
    if (velk::test::loadLinearLine(*d, line) <= 0) return false;
    const int32_t record[1] = {100000};
    float quality = 0;
    uint8_t quietZoneOk = 0, checkOk = 0;
    const double t0 = nowMicros();
    const int32_t r = L_DecodeWidths(d, record, 1000, &quality, &quietZoneOk, &checkOk);
    *micros = nowMicros() - t0;
    // Both the symbology and the exact text must match. The text is taken by its length, not up to
    // a terminator.
    return (r & 0xFF) == s.id && std::string(d->text, d->textLength) == text;
  }
};

// The list as a 16-row image: each pixel the dark share of its sample, edges anti-aliased.
std::vector<uint8_t> render(const std::vector<float>& widths, float module, int* cols) {
  const float quiet = kQuietModules * module;
  float total = 2 * quiet;
  for (float w : widths) total += w;
  *cols = static_cast<int>(std::ceil(total));
  std::vector<float> dark(*cols, 0.0f);
  float x = quiet;
  // Even entries are bars and odd ones spaces. The step adds widths[i] to x before i moves on;
  // swapped, it would add the next element's width and read past the end after the last.
  for (size_t i = 0; i < widths.size(); x += widths[i], ++i) {
    if (i % 2 == 1) continue;
    const float a = x, b = x + widths[i];
    // Adds the overlap of the bar a..b with the pixel p..p+1. A bar from 18.0 to 19.5 gives pixel
    // 18 a share of 1 and pixel 19 a share of 0.5. The shares add up because two bars can touch
    // the same pixel.
    for (int p = std::max(0, static_cast<int>(a)); p < *cols && p < b; ++p)
      dark[p] += std::max(0.0f, std::min(b, p + 1.0f) - std::max(a, float(p)));
  }
  std::vector<uint8_t> image(static_cast<size_t>(*cols) * kImageRows);
  for (int c = 0; c < *cols; ++c) {
    // Full light is 220, full dark 30 and a half-covered pixel 125. The clamp keeps rounding in
    // the sums from leaving that range.
    const uint8_t v =
        static_cast<uint8_t>(std::lround(220 - 190 * std::clamp(dark[c], 0.0f, 1.0f)));
    for (int r = 0; r < kImageRows; ++r) image[static_cast<size_t>(r) * *cols + c] = v;
  }
  return image;
}

bool readZXing(const Symbology& s, const std::vector<float>& widths, float module,
               const std::string& text, double* micros) {
  int cols = 0;
  const std::vector<uint8_t> image = render(widths, module, &cols);
  // The view refers to the pixels without copying them, so image must outlive the read. Rows are
  // packed with no padding, as render lays them out.
  const ZXing::ImageView view(image.data(), cols, kImageRows, ZXing::ImageFormat::Lum);
  // The Codabar start and stop letters are asked for because the expected texts, such as A1234B,
  // include them.
  const auto hints = ZXing::DecodeHints().setFormats(s.peer).setReturnCodabarStartEnd(true);
  // Rendering is done by now, so the time covers the read alone.
  const double t0 = nowMicros();
  const auto results = ZXing::ReadBarcodes(view, hints);
  *micros = nowMicros() - t0;
  // One matching valid result is enough; further results do not count against the reader.
  for (const auto& r : results)
    if (r.isValid()) {
      const auto& b = r.bytes();
      if (std::string(b.begin(), b.end()) == text) return true;
    }
  return false;
}

}  // namespace

int main() {
  Velk velk;
  std::printf("%-11s %4s %6s %6s | %9s %9s | %9s %9s\n", "symbology", "px", "jitter", "growth",
              "velk rate", "velk us", "zxing rate", "zxing us");
  for (const Symbology& s : kSymbologies)
    for (float module : {1.5f, 2.5f})
      for (float jitter : {0.0f, 0.1f, 0.2f, 0.3f})
        for (float growth : {-0.15f, 0.0f, 0.15f}) {
          int lists = 0, velkReads = 0, peerReads = 0;
          std::vector<double> velkTimes, peerTimes;
          for (const std::string& data : s.data)
            for (int seed = 1; seed <= kSeeds; ++seed) {
              WidthStyle style;
              style.pxPerModule = module;
              style.jitter = jitter;
              style.growth = growth;
              style.seed = static_cast<uint32_t>(seed);
              const std::vector<float> widths = linearWidths(s.zint, data, style);
              // A list that could not be made is left out for both readers and does not enter the
              // rates.
              if (widths.empty()) continue;
              const auto [velkText, peerText] = expectedTexts(s, data);
              ++lists;
              double t = 0;
              velkReads += velk.read(s, widths, module, velkText, &t);
              velkTimes.push_back(t);
              if (s.peer != ZXing::BarcodeFormat::None) {
                peerReads += readZXing(s, widths, module, peerText, &t);
                peerTimes.push_back(t);
              }
            }
          // As a double it makes the percentages fractional, and the floor of 1 avoids dividing by
          // zero when no list was made. Normally it is 50: two data strings with 25 seeds each.
          const double n = std::max(lists, 1);
          if (s.peer != ZXing::BarcodeFormat::None)
            std::printf("%-11s %4.1f %6.2f %6.2f | %8.1f%% %9.2f | %9.1f%% %9.2f\n", s.name, module,
                        jitter, growth, 100 * velkReads / n, median(velkTimes), 100 * peerReads / n,
                        median(peerTimes));
          else
            std::printf("%-11s %4.1f %6.2f %6.2f | %8.1f%% %9.2f | %10s %9s\n", s.name, module,
                        jitter, growth, 100 * velkReads / n, median(velkTimes), "-", "-");
        }
  return 0;
}
