// Tight crops: a symbol that fills a small image leaves the finder's cells and border tests no
// room and the tile grid no whole tile around it. Such an image is read once more inside a
// uniform frame, on a context of its own, and what that reads goes back to the caller's
// instance with the corners moved into the caller's image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codes/datamatrix/context.h"

namespace velk::codes::datamatrix {

namespace {

// Images up to this size on both sides are framed; the frame context is sized for them.
constexpr int32_t kFramedSideMax = 320;
// Frame width on the top and left; the bottom and right frames round the image up to whole
// tiles of the framed image (25 pixels at these sizes).
constexpr int32_t kFrame = 16;
constexpr int32_t kFrameTile = 25;
constexpr int32_t kFrameContextSide =
    (kFramedSideMax + 2 * kFrame + kFrameTile - 1) / kFrameTile * kFrameTile;

int32_t framedSide(int32_t side) {
  return (side + 2 * kFrame + kFrameTile - 1) / kFrameTile * kFrameTile;
}

bool decodedAny(const TDM_DecOpt& o) {
  for (int32_t i = 0; i < o.info.count && i < o.options.maxSymbols; ++i)
    if (o.results[i].decodeStatus >= 0) return true;
  return false;
}

}  // namespace

struct FrameReading {
  TDM_Decoder context;
  std::vector<uint8_t> pixels;
  std::vector<const uint8_t*> rows;
  HeapArray<uint8_t> half;
  std::vector<TDM_Info> results;
  std::vector<char> text;
};

void FrameReadingDeleter::operator()(FrameReading* f) const { delete f; }

int32_t DM_ReadFramed(TDM_DecOpt* o, int32_t rows, int32_t cols,
                      const uint8_t* const* rowPointers) {
  TDM_Decoder* d = o->decoder;
  if (!d || d->frameContext || !o->results || !o->text || !rowPointers) return -1;
  if (rows <= 0 || cols <= 0 || rows > kFramedSideMax || cols > kFramedSideMax) return -1;
  if (rows > d->maxRows || cols > d->maxCols || decodedAny(*o)) return -1;
  for (int32_t r = 0; r < rows; ++r)
    if (!rowPointers[r]) return -1;

  if (!d->frameReading) {
    d->frameReading.reset(new FrameReading);
    DM_SetupDecoder(d->frameReading->context, kFrameContextSide, kFrameContextSide);
    d->frameReading->context.frameContext = true;
  }
  FrameReading& f = *d->frameReading;
  f.context.candidateProbe = d->candidateProbe;
  f.context.candidateProbeContext = d->candidateProbeContext;
  const bool half = o->options.resolutionMode == 1 || o->options.resolutionMode == 3;
  if (half && !f.half)
    f.half =
        allocateZeroed<uint8_t>(static_cast<size_t>(kFrameContextSide) * kFrameContextSide / 4);
  f.results.assign(static_cast<size_t>(o->options.maxSymbols), TDM_Info{});
  f.text.assign(static_cast<size_t>(o->textSize), 0);

  // The lightest and the darkest grey of the image's outermost rows and columns: the quiet zone
  // of a dark symbol, or of a light one.
  int32_t light = 0, dark = 255;
  auto look = [&](uint8_t v) {
    light = std::max<int32_t>(light, v);
    dark = std::min<int32_t>(dark, v);
  };
  for (int32_t c = 0; c < cols; ++c) {
    look(rowPointers[0][c]);
    look(rowPointers[rows - 1][c]);
  }
  for (int32_t r = 0; r < rows; ++r) {
    look(rowPointers[r][0]);
    look(rowPointers[r][cols - 1]);
  }

  const int32_t R = framedSide(rows), C = framedSide(cols);
  f.pixels.resize(static_cast<size_t>(R) * C);
  f.rows.resize(static_cast<size_t>(R));
  for (int32_t r = 0; r < R; ++r) f.rows[r] = f.pixels.data() + static_cast<size_t>(r) * C;
  const int32_t greys[2] = {light, dark};
  for (int32_t g = 0; g < (dark == light ? 1 : 2); ++g) {
    const int32_t grey = greys[g];
    std::fill(f.pixels.begin(), f.pixels.end(), static_cast<uint8_t>(grey));
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(f.pixels.data() + static_cast<size_t>(r + kFrame) * C + kFrame, rowPointers[r],
                  static_cast<size_t>(cols));
    for (TDM_Info& rec : f.results) DM_ClearResult(rec);
    TDM_DecOpt framed{};
    framed.text = f.text.data();
    framed.halfResolution = half ? f.half.get() : nullptr;
    framed.options = o->options;
    framed.info = TDM_ImageInfo{0, 1, 0, 0, 0};
    framed.results = f.results.data();
    framed.decoder = &f.context;
    framed.textSize = o->textSize;
    const int32_t result = DM_DecodeImage(&framed, R, C, f.rows.data());
    if (!decodedAny(framed)) {
      // The run's status is the furthest stage any candidate reached, framed or not.
      if (o->info.status != 0) o->info.status = std::max(o->info.status, framed.info.status);
      continue;
    }

    std::memcpy(o->text, f.text.data(), static_cast<size_t>(o->textSize));
    const char* const from = f.text.data();
    for (int32_t i = 0; i < o->options.maxSymbols; ++i) {
      TDM_Info rec = f.results[static_cast<size_t>(i)];
      if (rec.data >= from && rec.data < from + o->textSize) rec.data = o->text + (rec.data - from);
      if (rec.symbolRows > 0)
        for (float& v : rec.corners) v -= kFrame;
      o->results[i] = rec;
    }
    o->info = framed.info;
    return result;
  }
  return -1;
}

}  // namespace velk::codes::datamatrix
