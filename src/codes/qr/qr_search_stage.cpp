// Stand-in search stage: finds no symbol until the QR search is built.
#include "codes/qr/qr_stage.h"

namespace velk::codes {

struct QrWork {};

QrWork* createQrWork() { return new QrWork(); }

void destroyQrWork(QrWork* work) { delete work; }

void runQrSearch(TQR_Decoder& decoder) { decoder.resultCount = 0; }

}  // namespace velk::codes
