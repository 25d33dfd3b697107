// The six reader calls: context and instance life, handle checks and the run entry.
#include <algorithm>
#include <cstring>

#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"
#include "codes/datamatrix/context.h"

using velk::codes::forgetHandle;
using velk::codes::HandleKind;
using velk::codes::isLiveHandle;
using velk::codes::registerHandle;
using namespace velk::codes::datamatrix;

namespace {

// "N/A" followed by an empty text: what a record that was not decoded points at.
char kNotDecoded[] = "N/A";

// The calls below make this test before they read a member of the handle.
bool liveDecoder(const TDM_Decoder* d) { return isLiveHandle(d, HandleKind::DataMatrixDecoder); }
bool liveInstance(const TDM_DecOpt* o) { return isLiveHandle(o, HandleKind::DataMatrixInstance); }

// Only maxSymbols moves to the nearest bound, so 500 becomes 400. The other options fall back to a
// fixed value when out of range: polarity 7 becomes 3, imageMode 9 becomes 0. option6 and
// binarization have no upper bound here.
TDM_OptMode clampOptions(const TDM_OptMode& in) {
  TDM_OptMode o = in;
  o.maxSymbols = std::clamp(o.maxSymbols, 1, 400);
  if (o.polarity < 1 || o.polarity > 3) o.polarity = 3;
  if (o.hypotheses < 1 || o.hypotheses > 3) o.hypotheses = 1;
  if (o.imageMode < 0 || o.imageMode > 6) o.imageMode = 0;
  if (o.gradeMask < 0 || o.gradeMask > 65535) o.gradeMask = 0;
  if (o.resolutionMode < 0 || o.resolutionMode > 3) o.resolutionMode = 0;
  if (o.option6 < 1) o.option6 = 0;
  if (o.binarization < 1) o.binarization = 0;
  if (o.option8 < 0 || o.option8 > 1) o.option8 = 0;
  return o;
}

// Used for null options as well; these values pass clampOptions() unchanged.
constexpr TDM_OptMode kDefaultOptions = {1, 3, 1, 0, 0, 0, 0, 0, 0};

}  // namespace

// Negative sizes count as 0. The buffers are shared by the instances of the context, so they are
// sized for the largest image and not per instance.
void velk::codes::datamatrix::DM_SetupDecoder(TDM_Decoder& d, int32_t maxRows, int32_t maxCols) {
  d.maxRows = std::max(maxRows, 0);
  d.maxCols = std::max(maxCols, 0);
  const size_t rows = static_cast<size_t>(d.maxRows);
  const size_t cols = static_cast<size_t>(d.maxCols);
  d.image = allocateZeroed<uint8_t>(rows * cols);
  d.workRows = allocateZeroed<uint8_t*>(rows);
  d.deepRows = allocateZeroed<uint8_t*>(rows);
  // One cell covers three pixels; at least 16 spare cells are added and the sum is rounded up to a
  // multiple of 8. For 480 rows: 160 + 23 = 183, which gives 176.
  d.cellRows = (d.maxRows / 3 + 23) / 8 * 8;
  d.cellCols = (d.maxCols / 3 + 23) / 8 * 8;
  d.cellMap = allocateZeroed<uint8_t>(static_cast<size_t>(d.cellRows) * d.cellCols);
  d.cellMapRows = allocateZeroed<uint8_t*>(d.cellRows);
  for (int32_t r = 0; r < d.cellRows; ++r)
    d.cellMapRows[r] = d.cellMap.get() + static_cast<size_t>(r) * d.cellCols;
  d.secondPassSize = (rows / 12) * cols / 12;
  for (auto& a : d.secondPass) a = allocateZeroed<uint8_t>(d.secondPassSize);
  d.cellList = allocateZeroed<CellPoint>(kCellListEntries);
  d.tiles = allocateZeroed<TileTables>(1);
  d.regionRows = allocateZeroed<uint16_t>(kRegionStackEntries);
  d.regionCols = allocateZeroed<uint16_t>(kRegionStackEntries);
  // Placeholder until the first run: DM_DecodeImage copies the options of its instance over these.
  d.options = kDefaultOptions;
  d.runStatus = 1;
  d.instanceCount = 0;
  d.setUp = true;
}

namespace {

// The release calls must match DM_BuildDecOpt: text and results come from new[], the
// half-resolution buffer from allocateZeroed. Null members are fine.
void freeInstance(TDM_DecOpt* o) {
  delete[] o->text;
  std::free(o->halfResolution);
  delete[] o->results;
  delete o;
}

// Releases one registered instance and closes the gap in the registry.
void DM_DeleteDecOpt(TDM_Decoder& d, TDM_DecOpt* o) {
  // The handle is forgotten while the memory is still owned, so the address cannot be reused by a
  // new object before it leaves the registry.
  forgetHandle(o);
  auto* end = d.instances + d.instanceCount;
  auto* at = std::find(d.instances, end, o);
  if (at != end) {
    // The later instances move down one place and keep their order: A, B, C without B becomes A, C
    // and a null slot.
    std::move(at + 1, end, at);
    d.instances[--d.instanceCount] = nullptr;
  }
  freeInstance(o);
}

// Instances made without a context: no buffers, every run returns 0. One shared instance
// serves every such call, so none of them is ever leaked.
TDM_DecOpt* inertInstance() {
  // The static is initialised once, even with concurrent first calls. The instance is in no
  // context's list, so deleting a decoder leaves it alive.
  static TDM_DecOpt* inert = [] {
    auto* o = new TDM_DecOpt{};
    o->options = kDefaultOptions;
    registerHandle(o, HandleKind::DataMatrixInstance);
    return o;
  }();
  return inert;
}

// A new instance of clamped options on a context: status 1, no results yet, its result array,
// text buffer and, for the half-resolution modes, its half-resolution buffer.
TDM_DecOpt* DM_BuildDecOpt(TDM_Decoder& d, const TDM_OptMode& clamped) {
  auto o = std::make_unique<TDM_DecOpt>();
  o->options = clamped;
  o->info = TDM_ImageInfo{0, 1, 0, 0, 0};
  o->decoder = &d;
  // Text space is capped at kTextSymbolsMax symbols, so with a larger maxSymbols there can be more
  // records than this rule gives text for.
  o->textSize = std::min(clamped.maxSymbols, kTextSymbolsMax) * kTextPerSymbol;
  std::unique_ptr<char[]> text(new char[o->textSize]());
  std::unique_ptr<TDM_Info[]> results(new TDM_Info[clamped.maxSymbols]);
  for (int32_t i = 0; i < clamped.maxSymbols; ++i) DM_ClearResult(results[i]);
  HeapArray<uint8_t> half;  // a quarter of the largest image, zero pages until used
  // In the other modes the pointer stays null, and DM_DecodeImage skips the dot pass on null.
  if (clamped.resolutionMode == 1 || clamped.resolutionMode == 3)
    half = allocateZeroed<uint8_t>(static_cast<size_t>(d.maxRows) * static_cast<size_t>(d.maxCols) /
                                   4);
  // Ownership passes to the instance only after the last allocation, so a throw before this point
  // frees everything.
  o->text = text.release();
  o->results = results.release();
  o->halfResolution = half.release();
  return o.release();
}

}  // namespace

namespace velk::codes::datamatrix {

void DM_ClearResult(TDM_Info& r) {
  std::memset(&r, 0, sizeof(r));
  // The data pointer sits on the terminating zero, so the text is empty and the three bytes before
  // it read "N/A". The buffer is shared by all such records and must not be freed through them.
  r.data = kNotDecoded + kIdentifierLength;
  r.decodeStatus = -1;
  r.polarity = 127;
  // -1 marks a measure as not computed, since 0 is a real grade. A float measure missing from this
  // list would keep the 0 of the memset.
  float* grades[] = {&r.symbolContrast,      &r.axialNonUniformity,    &r.gridNonUniformity,
                     &r.fixedPatternAverage, &r.unusedErrorCorrection, &r.printGrowthColumn,
                     &r.printGrowthRow,      &r.contrastGrade,         &r.axialGrade,
                     &r.gridGrade,           &r.fixedPatternGrade,     &r.uecGrade,
                     &r.modulationGrade,     &r.decodeGrade,           &r.grade};
  for (float* g : grades) *g = -1.0f;
}

}  // namespace velk::codes::datamatrix

TDM_Decoder* DM_CreateDecoder(int32_t maxRows, int32_t maxCols) {
  if (!velk::codes::isCodeEngineStarted()) return nullptr;
  auto d = std::make_unique<TDM_Decoder>();
  DM_SetupDecoder(*d, maxRows, maxCols);
  registerHandle(d.get(), HandleKind::DataMatrixDecoder);
  return d.release();
}

// A null or dead handle is left as it is. Instances go from the last to the first, so closing the
// gap in the list moves nothing.
void DM_DeleteDecoder(TDM_Decoder** handle) {
  if (!handle || !*handle || !liveDecoder(*handle)) return;
  TDM_Decoder* d = *handle;
  while (d->instanceCount > 0) DM_DeleteDecOpt(*d, d->instances[d->instanceCount - 1]);
  // Instances past the registry: their handles die with the context, so they go too.
  for (TDM_DecOpt* o : d->overflow) {
    forgetHandle(o);
    freeInstance(o);
  }
  d->overflow.clear();
  forgetHandle(d);
  delete d;
  *handle = nullptr;
}

// A bad decoder yields the shared inert instance rather than null, so callers cannot detect it by
// a null test.
TDM_DecOpt* DM_CreateDecOpt(TDM_Decoder* d, const TDM_OptMode* options) {
  if (!d || !liveDecoder(d)) return inertInstance();
  // Room is reserved before the instance exists; the later push_back then cannot throw and leak
  // it.
  if (d->instanceCount >= kMaxInstances) d->overflow.reserve(d->overflow.size() + 1);
  TDM_DecOpt* instance = DM_BuildDecOpt(*d, clampOptions(options ? *options : kDefaultOptions));
  if (d->instanceCount < kMaxInstances)
    d->instances[d->instanceCount++] = instance;
  else
    d->overflow.push_back(instance);
  registerHandle(instance, HandleKind::DataMatrixInstance, d);
  return instance;
}

// The framed read runs after every image run, even a successful one, and its result replaces the
// first unless it is negative.
int32_t DM_Decode(TDM_DecOpt* o, int32_t rows, int32_t cols, const uint8_t* const* rowPointers) {
  if (!o || !liveInstance(o)) return -1;
  const int32_t result = DM_DecodeImage(o, rows, cols, rowPointers);
  const int32_t framed = DM_ReadFramed(o, rows, cols, rowPointers);
  return framed >= 0 ? framed : result;
}

TDM_ImageInfo* DM_GetImageInfo(TDM_DecOpt* o) {
  if (!o || !liveInstance(o)) return nullptr;
  return &o->info;
}

// An index of 0 or less gives the first record even when the run stored none. Above that the index
// must be below the count: with 3 results, 2 is valid and 3 gives null. The record stays the
// property of the instance.
TDM_Info* DM_GetInfo(TDM_DecOpt* o, int32_t index) {
  if (!o || !liveInstance(o) || !o->results) return nullptr;
  if (index < 1) return &o->results[0];
  if (index >= o->info.count) return nullptr;
  return &o->results[index];
}
