// One pass of every enabled decoder instance over the pass image, and the result sets the
// passes fill: the codes in reader order and the DataMatrix verification records.
#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "codes/driver.h"

using namespace velk::codes;

CodeSet foundCodes;
int32_t codeValue = 0;
bool foundDM = false;
std::vector<_VerificatorDATA> verFoundCodes(kVerificationRecords);
CodeSet foundCodes_Show;
int32_t codeValue_Show = 0;
std::vector<_VerificatorDATA> verfoundCodes_Show(kVerificationRecords);

namespace {

constexpr int kIdLength = 3;  // "]d1", "]Q1", "]E0": kept by the readers just before the text

// A zero-terminated reader text; the kept length is what the host may read.
std::string zeroTerminated(const char* text) { return text ? std::string(text) : std::string(); }

// The reader's length bytes of its text: byte runs may hold zero bytes, which belong to it.
std::string byLength(const char* text, int32_t length) {
  return text && length > 0 ? std::string(text, size_t(length)) : std::string();
}

// The identifier the reader keeps just before its text, when it keeps one.
std::string identifierBefore(const char* text) {
  if (!text) return {};
  const char* id = text - kIdLength;
  if (id[0] != ']') return {};
  return std::string(id, kIdLength);
}

std::string identifierBefore(const uint16_t* text) {
  if (!text) return {};
  const uint16_t* id = text - kIdLength;
  if (id[0] != ']') return {};
  std::string out;
  for (int i = 0; i < kIdLength; ++i) out += static_cast<char>(id[i] & 0xFF);
  return out;
}

// (y, x) pairs into x, y corners.
template <class T>
void cornersFromYX(const T* pairs, double corners[8]) {
  for (int k = 0; k < 4; ++k) {
    corners[2 * k] = static_cast<double>(pairs[2 * k + 1]);
    corners[2 * k + 1] = static_cast<double>(pairs[2 * k]);
  }
}

// Every code that is not the first DataMatrix instance's carries its text and corners but no
// grade, so no host reads a grade left from an earlier search.
void ungradedRecord(int index, const double corners[8], const std::string& text) {
  AddVerificationData(verFoundCodes, index, corners, text, static_cast<int32_t>(text.size()), 0, 0,
                      0, 0, 0, -1.0, -1);
}

void addCode(const double corners[8], const std::string& text, const std::string& id) {
  if (text.empty()) return;
  ungradedRecord(codeValue, corners, text);
  AddFoundCode(foundCodes, codeValue, corners, text, static_cast<int32_t>(text.size()), id);
}

// The corners as a convex outline in pixels.
std::vector<cv::Point2f> outline(const double corners[8]) {
  std::vector<cv::Point2f> points, hull;
  for (int k = 0; k < 4; ++k)
    points.emplace_back(static_cast<float>(corners[2 * k]), static_cast<float>(corners[2 * k + 1]));
  cv::convexHull(points, hull);
  return hull;
}

cv::Point2f centreOf(const double corners[8]) {
  cv::Point2f c(0, 0);
  for (int k = 0; k < 4; ++k)
    c += cv::Point2f(static_cast<float>(corners[2 * k]), static_cast<float>(corners[2 * k + 1]));
  return c * 0.25f;
}

// Two outlines on one symbol: they share area, or the centre of either lies on the other
// (outlines of no area, a line across the bars, share none).
bool onOneSymbol(const double first[8], const double second[8]) {
  const std::vector<cv::Point2f> a = outline(first), b = outline(second);
  std::vector<cv::Point2f> common;
  if (a.size() >= 3 && b.size() >= 3 && cv::intersectConvexConvex(a, b, common) > 0) return true;
  return cv::pointPolygonTest(a, centreOf(second), false) >= 0 ||
         cv::pointPolygonTest(b, centreOf(first), false) >= 0;
}

// Two reads of one symbol: the same text on one outline. Two symbols of the same text side by
// side stay two codes.
bool sameSymbol(const _CODEDATA& code, const double corners[8], const std::string& text) {
  return code.text == text && onOneSymbol(code.corners, corners);
}

// Pharmacode carries no check character: a Pharmacode read on a symbol already found, read
// with its checks, is a run of that symbol's bars.
bool onAFoundSymbol(const double corners[8]) {
  for (const _CODEDATA& known : foundCodes.codes)
    if (onOneSymbol(known.corners, corners)) return true;
  return false;
}

void runLinear(TL_DecOpt* instance) {
  const LinearCalls& r = readers().linear;
  if (SearchLinear(instance) < 0) return;
  const TL_ImageInfo* info = r.getImageInfo(instance);
  if (!info) return;
  for (int32_t i = 0; i < info->count; ++i) {
    const TL_Info* res = r.getInfo(instance, i);
    if (!res || res->length <= 0) continue;
    double corners[8];
    for (int k = 0; k < 4; ++k) {
      corners[2 * k] = res->corners[2 * k + 1];
      corners[2 * k + 1] = res->corners[2 * k];
    }
    if (res->symbology == static_cast<uint16_t>(LinearSymbology::Pharmacode) &&
        onAFoundSymbol(corners))
      continue;
    addCode(corners, zeroTerminated(res->text), identifierBefore(res->text));
  }
}

// Host strings are UTF-8: units up to 0xFF stay single bytes (byte segments as read), larger
// ones (Kanji) become their UTF-8 sequence.
void appendQrUnit(std::string& out, uint16_t unit) {
  if (unit <= 0xFF) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

void runQr() {
  auto* instance = static_cast<TQR_DecOpt*>(pDecOpts[toIndex(DecOptSlot::QR)]);
  const QrCalls& r = readers().qr;
  if (SearchQR() < 0) return;
  const TQR_ImageInfo* info = r.getImageInfo(instance);
  // A run that decoded nothing keeps at most a failure record: no partial text for the host.
  if (!info || info->status != 0) return;
  for (int32_t i = 0; i < info->count; ++i) {
    const TQR_Info* res = r.getInfo(instance, i);
    if (!res || res->length <= 0 || !res->text) continue;
    double corners[8];
    cornersFromYX(res->corners, corners);
    std::string text;  // zero units included: the text is length units long
    for (int32_t k = 0; k < res->length; ++k) appendQrUnit(text, res->text[k]);
    addCode(corners, text, identifierBefore(res->text));
  }
}

void runPdf417() {
  auto* instance = static_cast<TPDF417_DecOpt*>(pDecOpts[toIndex(DecOptSlot::PDF417)]);
  const Pdf417Calls& r = readers().pdf;
  if (SearchPDF() < 0) return;
  const TPDF417_ImageInfo* info = r.getImageInfo(instance);
  if (!info) return;
  for (int32_t i = 0; i < info->count; ++i) {
    const TPDF417_Info* res = r.getInfo(instance, i);
    if (!res || res->length <= 0) continue;
    double corners[8];
    cornersFromYX(res->corners, corners);
    addCode(corners, byLength(res->text, res->length), {});
  }
}

void runAztec() {
  auto* instance = static_cast<TAZ_DecOpt*>(pDecOpts[toIndex(DecOptSlot::Aztec)]);
  const AztecCalls& r = readers().az;
  if (SearchAZ() < 0) return;
  const TAZ_ImageInfo* info = r.getImageInfo(instance);
  if (!info) return;
  for (int32_t i = 0; i < info->count; ++i) {
    const TAZ_Info* res = r.getInfo(instance, i);
    if (!res || res->length <= 0) continue;
    double corners[8];
    cornersFromYX(res->corners, corners);
    addCode(corners, byLength(res->text, res->length), {});
  }
}

// One DataMatrix instance; the first one (slot 3) also writes the verification records.
void runDataMatrix(int slot, int32_t (*search)()) {
  auto* instance = static_cast<TDM_DecOpt*>(pDecOpts[slot]);
  const DataMatrixCalls& r = readers().dm;
  if (search() < 0) return;
  const TDM_ImageInfo* info = r.getImageInfo(instance);
  if (!info) return;
  for (int32_t i = 0; i < info->count; ++i) {
    const TDM_Info* res = r.getInfo(instance, i);
    if (!res || res->length <= 0) continue;
    double corners[8];
    cornersFromYX(res->corners, corners);
    const std::string text = byLength(res->data, res->length);
    if (text.empty()) continue;
    const int index = codeValue;
    if (slot == toIndex(DecOptSlot::DataMatrix)) {
      AddVerificationData(verFoundCodes, index, corners, text, static_cast<int32_t>(text.size()),
                          res->halfResolution, res->symbolCols, res->symbolRows, res->polarity,
                          res->mirrored, res->grade, res->decodeStatus);
    } else {
      ungradedRecord(index, corners, text);
    }
    AddFoundCode(foundCodes, codeValue, corners, text, static_cast<int32_t>(text.size()),
                 identifierBefore(res->data));
    foundDM = true;
  }
}

// The deep and add-on sets retry what the first set found and could not finish: a candidate
// that got as far as its sides or its sampling (the run's status, the furthest stage of its best
// failure, 2 or more). A run that found no such candidate leaves them nothing to retry.
constexpr int32_t kUnfinishedCandidateStage = 2;

bool firstSetLeftACandidate() {
  auto* instance = static_cast<TDM_DecOpt*>(pDecOpts[toIndex(DecOptSlot::DataMatrix)]);
  const TDM_ImageInfo* info = readers().dm.getImageInfo(instance);
  return info && info->status >= kUnfinishedCandidateStage;
}

}  // namespace

void AddFoundCode(CodeSet& set, int32_t& count, const double corners[8], const std::string& text,
                  int32_t length, const std::string& identifier) {
  if (text.empty()) return;
  // A symbol already in the set (read again by another instance or on another path) keeps
  // its first record.
  for (const _CODEDATA& known : set.codes)
    if (sameSymbol(known, corners, text)) return;
  _CODEDATA code;
  code.text = text;
  code.length = length;
  std::memcpy(code.corners, corners, sizeof code.corners);
  set.codes.push_back(std::move(code));
  set.identifiers.push_back(identifier);
  count = static_cast<int32_t>(set.codes.size());
}

void AddVerificationData(std::vector<_VerificatorDATA>& records, int index, const double corners[8],
                         const std::string& text, int32_t length, int32_t halfResolution,
                         int32_t symbolCols, int32_t symbolRows, int32_t polarity, int32_t mirrored,
                         double grade, int32_t decodeStatus) {
  if (index < 0 || index >= static_cast<int>(records.size())) return;
  _VerificatorDATA& v = records[index];
  v.text = text;
  v.length = length;
  std::memcpy(v.corners, corners, sizeof v.corners);
  v.halfResolution = halfResolution;
  v.symbolCols = symbolCols;
  v.symbolRows = symbolRows;
  v.polarity = polarity;
  v.mirrored = mirrored;
  v.grade = grade;
  v.decodeStatus = decodeStatus;
}

void CopyAllData(const std::vector<_CODEDATA>& source, std::vector<_CODEDATA>& destination,
                 int32_t count) {
  destination.clear();
  const size_t n = count < 1 ? 0 : std::min(static_cast<size_t>(count), source.size());
  destination.assign(source.begin(), source.begin() + n);
}

void CopyAllData(const CodeSet& source, CodeSet& destination, int32_t count) {
  CopyAllData(source.codes, destination.codes, count);
  const size_t n = destination.codes.size();
  destination.identifiers.assign(
      source.identifiers.begin(),
      source.identifiers.begin() + std::min(n, source.identifiers.size()));
  destination.identifiers.resize(n);
}

void SearchAllDecoders() {
  foundCodes = {};
  codeValue = 0;
  foundDM = false;
  if (A.empty()) return;
  if (OptCodeOn[toIndex(CodeOn::LinearAll)])
    runLinear(static_cast<TL_DecOpt*>(pDecOpts[toIndex(DecOptSlot::LinearAll)]));
  if (OptCodeOn[toIndex(CodeOn::DataBar)])
    runLinear(static_cast<TL_DecOpt*>(pDecOpts[toIndex(DecOptSlot::LinearDataBar)]));
  if (OptCodeOn[toIndex(CodeOn::Pharmacode)])
    runLinear(static_cast<TL_DecOpt*>(pDecOpts[toIndex(DecOptSlot::LinearPharmacode)]));
  if (OptCodeOn[toIndex(CodeOn::QR)]) runQr();
  if (OptCodeOn[toIndex(CodeOn::PDF417)]) runPdf417();
  if (OptCodeOn[toIndex(CodeOn::Aztec)]) runAztec();
  if (OptCodeOn[toIndex(CodeOn::DataMatrix)]) {
    runDataMatrix(toIndex(DecOptSlot::DataMatrix), SearchDM);
    const bool retry = !foundDM && firstSetLeftACandidate();
    if (retry) runDataMatrix(toIndex(DecOptSlot::DataMatrixDeep), SearchDMDeep);
    if (retry && !foundDM) runDataMatrix(toIndex(DecOptSlot::DataMatrixAdd), SearchDMAdd);
  }
}
