// velk-read --trace-qr IMAGE...: the QR reader's stage dump. Runs one reader instance with the
// code engine's QR options on each image and prints what each stage kept: the segment lists of
// each pass, the finder candidates, every proposed triplet, and for every symbol tried its
// corners, version, format, block corrections and text or the stage that lost it.
#include <cstdio>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/qr/qr_context.h"
#include "codes/qr/qr_search.h"
#include "image_files.h"

namespace {

using namespace velk::codes;

// Each override prints straight from the records it is handed and keeps nothing between calls.
// They run while QR_Decode works on an image, so their lines land between the size line and the
// status line that traceQr prints for it.
struct Dump : QrTrace {
  void pass(int pass, const QrSegmentList& rows, const QrSegmentList& cols) override {
    std::printf("pass %d: %d row records, %d column records\n", pass, rows.count, cols.count);
  }
  void candidates(const QrCandidates& c) override {
    std::printf("  %d candidates\n", c.count);
    for (int i = 0; i < c.count; ++i) {
      const QrSegment& s = c.slots[i];
      std::printf("    #%d at %d,%d count %d width %d grey %d/%d/%d\n", i, s.x, s.y, s.count,
                  s.width, s.dark, s.threshold, s.light);
    }
  }
  // Positions and widths are both printed in the order A, C, B, so the second width belongs to C.
  // A false quiet adds the suffix to the line.
  void triplet(const QrTriplet& t, bool quiet) override {
    std::printf("  triplet A %d,%d C %d,%d B %d,%d widths %d %d %d%s\n", t.a.x, t.a.y, t.c.x, t.c.y,
                t.b.x, t.b.y, t.a.width, t.c.width, t.b.width, quiet ? "" : ": quiet zone fails");
  }
  void symbol(const QrStageWork& w, const char* stage, int code) override {
    const QrGeometry& g = w.geometry;
    std::printf("    %s: code %d", stage, code);
    // A micro symbol shows the single position points[1] and skips the estimates; the lines and
    // corners below are printed for both kinds.
    if (g.micro)
      std::printf(" (single at %.0f,%.0f)", double(g.points[1].x), double(g.points[1].y));
    if (!g.micro) {
      std::printf("\n      estimates");
      for (const QrGuidePoint& p : g.estimates) std::printf(" %d,%d", p.x, p.y);
    }
    std::printf("\n      lines");
    for (const auto& l : g.lines)
      std::printf(" (%.3f %.3f %.1f)", double(l[0]), double(l[1]), double(l[2]));
    std::printf("\n      corners");
    for (const QrPoint& p : g.corners) std::printf(" %.1f,%.1f", double(p.x), double(p.y));
    // The level is held as a character code, so 76 prints as L; zero or less prints as a question
    // mark.
    std::printf("\n      version %d size %d mismatches %d level %c mask %d", w.version, w.size,
                w.mismatches, w.level > 0 ? char(w.level) : '?', w.mask);
    std::printf(" format %d/%d used %d", w.format[0].result, w.format[1].result, w.formatCopyUsed);
    std::printf(" offset %.2f,%.2f corrected %d largest block %d of %d\n", double(w.offsetA),
                double(w.offsetB), w.correctedTotal, w.largestCorrection, w.blockCapacity);
    // At most 80 bytes are shown, and those outside 32 to 126 become dots, so a line break in the
    // text cannot split the dump line. With no text the line is left out.
    if (w.textLength > 0) {
      std::printf("      text ");
      for (int i = 0; i < w.textLength && i < 80; ++i)
        std::putchar(w.text[i] >= 32 && w.text[i] < 127 ? char(w.text[i]) : '.');
      std::printf("\n");
    }
  }
};

}  // namespace

int traceQr(const std::vector<std::string>& files) {
  markCodeEngineStarted();  // the QR reader alone
  TQR_Decoder* decoder = QR_CreateDecoder(0, 0);
  const TQR_OptMode options{10, 3, 3, 0, 0, 0, 0, 0, 2, 0};  // the engine's, ungraded
  TQR_DecOpt* instance = decoder ? QR_CreateDecOpt(decoder, &options) : nullptr;
  // A null instance covers both failures, since the options are applied only to a decoder that was
  // made.
  if (!instance) {
    std::fprintf(stderr, "velk-read: the QR reader could not be created\n");
    QR_DeleteDecoder(decoder);
    return 1;
  }
  Dump dump;
  // The decoder keeps a pointer to this local, so dump has to outlive every decode below. Setting
  // it once serves all the images.
  static_cast<QrStageWork*>(decoder->work)->trace = &dump;
  const int rc = forEachImage(files, [&](const std::string& file, const cv::Mat& image) {
    std::printf("%s: %d x %d\n", file.c_str(), image.cols, image.rows);
    // The reader takes one pointer per row, which also suits images whose rows are padded in
    // memory.
    std::vector<const uint8_t*> rows(image.rows);
    for (int r = 0; r < image.rows; ++r) rows[r] = image.ptr<uint8_t>(r);
    QR_Decode(instance, image.rows, image.cols, rows.data());
    const TQR_ImageInfo* info = QR_GetImageInfo(instance);
    // The outcome comes from the info record, not from QR_Decode's return value; without a record
    // it prints status -1 and 0 results.
    std::printf("status %d, %d results\n", info ? info->status : -1, info ? info->count : 0);
  });
  QR_DeleteDecoder(decoder);
  return rc;
}
