// The run timer of a PDF417 reader: ticks of the steady clock, or of a source a test sets.
#include <chrono>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

// Each elapsed-time query adds the ticks since the last one to a total, and the first test past
// the limit sets the break reason, so later tests stop without reading the clock.
int64_t ticksNow(const Pdf417Timer& t) {
  if (t.source) return t.source();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void setPdf417TickSource(TPDF417_Decoder& d, Pdf417TickSource source, double ticksPerMs) {
  Pdf417Timer& t = d.work->timer;
  t.source = source;
  // A null source, or a rate of zero or less, gives 1e6, which also keeps the later division
  // valid.
  t.ticksPerMs = source && ticksPerMs > 0 ? ticksPerMs : 1e6;
}

void startPdf417Timer(TPDF417_Decoder& d) {
  Pdf417Timer& t = d.work->timer;
  t.startTicks = t.lastTicks = ticksNow(t);
  t.accumulated = 0;
  t.running = true;
}

double pdf417ElapsedMs(TPDF417_Decoder& d) {
  Pdf417Timer& t = d.work->timer;
  const int64_t now = ticksNow(t);
  // Both readings must come from one source, so a source changed after the start would add a
  // meaningless difference.
  t.accumulated += now - t.lastTicks;
  t.lastTicks = now;
  return double(t.accumulated) / t.ticksPerMs;
}

bool pdf417TimeUp(TPDF417_Decoder& d) {
  if (d.breakReason != 0) return true;
  const double elapsed = pdf417ElapsedMs(d);
  // Zero means no limit; with 50, exactly 50.0 ms still runs on and 50.1 ms stops.
  if (d.settings.option5 != 0 && elapsed > double(d.settings.option5)) {
    d.breakReason = 1;
    d.currentCode = -1;
    return true;
  }
  return false;
}

}  // namespace velk::codes
