// Stand-ins for the MicroQR single-finder path and the print-quality grades, with their real
// interfaces: no single candidate yields a MicroQR geometry yet, and grading leaves the cleared
// grade block as it is.
#include "codes/qr/qr_search.h"

namespace velk::codes {

int findMicroQrGeometry(const QrPixels&, const QrSegment&, QrGeometry&, QrWork&) { return 2; }

void setMicroQrFunctions(QrWork& w) {
  w.micro = 1;
  w.functionCount = 0;
}

void removeMicroQrMask(QrWork&) {}

void gradeQrSymbol(const QrPixels&, const QrWork&, float[14]) {}

}  // namespace velk::codes
