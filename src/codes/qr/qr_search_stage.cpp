// Search stage: the work area of the symbol codec; the whole-image search finds nothing yet.
#include "codes/qr/qr_codec.h"
#include "codes/qr/qr_stage.h"

namespace velk::codes {

QrWork* createQrWork() {
  auto* work = new QrWork();  // zeroed
  resetQrSymbol(*work);
  return work;
}

void destroyQrWork(QrWork* work) { delete work; }

void runQrSearch(TQR_Decoder& decoder) { decoder.resultCount = 0; }

}  // namespace velk::codes
