// Print-quality hooks of a PDF417 run. They measure nothing yet: the grades stay unmeasured.
#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

void resetPdf417Quality(TPDF417_Decoder&) {}
void addPdf417Attempt(TPDF417_Decoder&) {}
void choosePdf417BestAttempt(TPDF417_Decoder&) {}
void measurePdf417Quality(TPDF417_Decoder&) {}
void gradePdf417Quality(TPDF417_Decoder&, Pdf417Result&) {}

}  // namespace velk::codes
