// One QR Code symbol from its four corners: the perspective, the version, and the two reading
// attempts (the second at the best sub-module offset), each over the mirror range.
#include <algorithm>

#include "codes/qr/qr_codec.h"

namespace velk::codes {

// A failure record is filled from these fields too, so a symbol that stops before its format is
// known reports level '?', mask -1 and decode status -1 instead of values from the previous
// symbol.
void resetQrSymbol(QrWork& w) {
  w.version = 0;
  w.size = 0;
  w.levelIndex = 0;
  w.level = '?';
  w.mask = -1;
  w.micro = 0;
  w.mirrored = 0;
  w.transposed = false;
  w.moduleSize = 0;
  w.sampleContrast = 0;
  w.meanGrey = 0;
  w.mismatches = 0;
  w.functionCount = 0;
  w.versionBlockUsed = 0;
  w.versionBlockCodeword[0] = w.versionBlockCodeword[1] = 0;
  w.formatCopyUsed = 0;
  w.format[0].result = w.format[1].result = -13;
  w.codewordCount = 0;
  w.dataCodewords = 0;
  w.blockCount = 0;
  w.blockCapacity = 0;
  w.largestCorrection = -1;
  w.correctedTotal = -1;
  w.textLength = 0;
  w.text[0] = 0;
  w.bitPosition = 0;
  w.eci = false;
  w.segments = 0;
}

int decodeSampledQr(QrWork& w, int mirrorFirst, int mirrorLast) {
  // The 3 stands only when mirrorFirst exceeds mirrorLast; otherwise the last orientation tried
  // decides the failure code.
  int code = 3;
  for (int m = mirrorFirst; m <= mirrorLast; ++m) {
    code = readQrFormat(w, m);
    if (code) continue;
    removeQrMask(w);
    readQrCodewords(w);
    code = correctQrBlocks(w);
    if (code) continue;
    // Both restart for each orientation, so nothing a failed one left can precede the new text.
    w.textLength = 0;
    w.bitPosition = 0;
    code = decodeQrBitStream(w);
    if (code == 0) {
      w.mirrored = m == 1;
      return 0;
    }
  }
  return code;
}

int decodeQrSymbol(QrWork& w, const QrImage& image, const QrPoint corners[4], QrPoint a, QrPoint c,
                   QrPoint b, int mirrorFirst, int mirrorLast) {
  resetQrSymbol(w);
  setQrCorners(w, corners);
  int code = findQrVersion(w, image, a, c, b);
  if (code) return code;
  const int first = decodeSampledQr(w, mirrorFirst, mirrorLast);
  if (first == 0) return 0;
  resampleQrAtBestOffset(w, image);
  const int second = decodeSampledQr(w, mirrorFirst, mirrorLast);
  if (second == 0) return 0;
  // The larger code wins, as storeFailure also ranks them: 4 and then 3 returns 4, although w
  // still holds the state of the second attempt.
  return std::max(first, second);
}

}  // namespace velk::codes
