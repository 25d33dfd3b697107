/*
 * Answers each search by copying the settings it was given into the global script, then writes the
 * scripted number of results, stopping early at maxSymbols, so callers' result handling runs
 * without any image analysis.
 */
#include "fake_qr_stage.h"

#include "codes/qr/qr_stage.h"

namespace velk::codes {

namespace testing {
QrStageScript qrStage;
}

struct QrWork {};

QrWork* createQrWork() { return new QrWork(); }
void destroyQrWork(QrWork* work) { delete work; }

void runQrSearch(TQR_Decoder& d) {
  auto& script = testing::qrStage;
  ++script.calls;
  script.rows = d.rows;
  script.cols = d.cols;
  script.mirrorFirst = d.mirrorFirst;
  script.mirrorLast = d.mirrorLast;
  script.options = d.options;
  for (int32_t i = 0; i < script.results && d.resultCount < d.options.maxSymbols; ++i) {
    TQR_Info& r = d.results[d.resultCount];
    r = TQR_Info{};
    const char text[] = {']', 'Q', '1', 'T', char('0' + i)};
    uint16_t* at = d.textStore + d.textFill;
    for (int k = 0; k < 5; ++k) at[k] = uint16_t(text[k]);
    at[5] = 0;
    // Three identifier units, two text units and the closing zero fill six places per result.
    d.textFill += 6;
    r.text = at + 3;  // the identifier stays just before the text
    r.length = 2;
    r.corners[0] = float(10 * i);
    r.version = 1;
    r.pass = 1;
    ++d.resultCount;
    d.runStatus = 0;
  }
}

}  // namespace velk::codes
