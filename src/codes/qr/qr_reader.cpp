// The six calls of the QR reader: contexts, instances, handles and result hand-over.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"
#include "codes/qr/qr.h"
#include "codes/qr/qr_context.h"
#include "codes/qr/qr_stage.h"

namespace velk::codes {

namespace {

bool liveDecoder(const TQR_Decoder* decoder) {
  return isLiveHandle(decoder, HandleKind::QrDecoder);
}

// Asked of the registry before anything is read through the pointer.
bool liveInstance(const TQR_DecOpt* instance) {
  return isLiveHandle(instance, HandleKind::QrInstance) && instance->decoder != nullptr;
}

// Neither unregisters the handle nor unlinks the instance from its decoder, so it suits just two
// moments: the teardown of the whole decoder, and a creation that fails before the instance is
// linked.
void freeInstance(TQR_DecOpt* instance) {
  delete[] instance->results;
  delete instance;
}

// Handles are forgotten before any memory goes, so no instance can pass the live check while it is
// being freed. A half-built decoder from a failed QR_CreateDecoder also comes through here,
// possibly with no work area and not yet registered.
void freeDecoder(TQR_Decoder* decoder) {
  forgetHandle(decoder);  // and with it every instance of the context
  for (int32_t i = decoder->instanceCount - 1; i >= 0; --i) freeInstance(decoder->instances[i]);
  for (TQR_DecOpt* extra = decoder->extraInstances; extra;) {
    TQR_DecOpt* next = extra->next;
    freeInstance(extra);
    extra = next;
  }
  destroyQrWork(decoder->work);
  delete decoder;
}

void printFailure(const char* call, const std::exception& e) {
  std::printf("%s: %s\n", call, e.what());
}

bool usableImage(int32_t rows, int32_t cols, const uint8_t* const* rowPointers) {
  if (rows < 1 || cols < 1 || !rowPointers) return false;
  // Rows past kQrMaxRows may have null pointers: QR_Decode cuts the height to the same limit.
  const int32_t searched = std::min(rows, kQrMaxRows);
  for (int32_t r = 0; r < searched; ++r)
    if (!rowPointers[r]) return false;
  return true;
}

// Slot 0 of a run before the search stores anything.
void resetRun(TQR_Decoder& d) {
  d.textFill = 0;
  d.textStore[0] = 0;
  d.resultCount = 0;
  // Clears the whole record, so the text pointer and the status -1 must be set after it.
  d.results[0] = TQR_Info{};
  d.results[0].text = d.textStore;
  d.results[0].decodeStatus = -1;
}

}  // namespace

// Bad values are replaced, not rejected. maxSymbols goes to the nearest bound (0 becomes 1), while
// mirrorMode 7 falls back to 3. A positive option6 passes with no upper limit.
TQR_OptMode clampQrOptions(const TQR_OptMode& given) {
  TQR_OptMode o = given;
  o.maxSymbols = std::clamp(o.maxSymbols, 1, kQrMaxSymbols);
  if (o.option1 < 1 || o.option1 > 3) o.option1 = 1;
  if (o.mirrorMode < 1 || o.mirrorMode > 3) o.mirrorMode = 3;
  o.option3 = 0;
  if (o.gradeMask != 0) o.gradeMask = 65535;
  o.option5 = 0;
  if (o.option6 < 1) o.option6 = 0;
  if (o.prepare < 0 || o.prepare > 1) o.prepare = 0;
  if (o.option8 < 0 || o.option8 > 2) o.option8 = 0;
  if (o.option9 < 0 || o.option9 > 1) o.option9 = 0;
  return o;
}

TQR_Decoder* QR_CreateDecoder(int32_t, int32_t) {
  if (!isCodeEngineStarted()) return nullptr;
  // Declared outside the try so that the failure path can free whatever was built before the
  // throw.
  TQR_Decoder* decoder = nullptr;
  try {
    decoder = new TQR_Decoder{};
    decoder->work = createQrWork();
    resetRun(*decoder);
    registerHandle(decoder, HandleKind::QrDecoder);
    return decoder;
  } catch (const std::exception& e) {
    printFailure("QR_CreateDecoder", e);
  }
  if (decoder) freeDecoder(decoder);
  return nullptr;
}

void QR_DeleteDecoder(TQR_Decoder* decoder) {
  if (!liveDecoder(decoder)) return;
  freeDecoder(decoder);
}

TQR_DecOpt* QR_CreateDecOpt(TQR_Decoder* decoder, const TQR_OptMode* options) {
  if (!liveDecoder(decoder) || !options) return nullptr;
  auto* instance = new (std::nothrow) TQR_DecOpt{};
  if (!instance) return nullptr;
  instance->options = clampQrOptions(*options);
  // Sized from the clamped maxSymbols, so slot 0, which QR_GetInfo uses as its fallback, exists
  // even when the caller asked for none.
  instance->results = new (std::nothrow) TQR_Info[instance->options.maxSymbols]{};
  if (!instance->results) {
    delete instance;
    return nullptr;
  }
  instance->decoder = decoder;
  // Registration comes before linking: if it throws, the instance can be freed without the decoder
  // still pointing to it.
  try {
    registerHandle(instance, HandleKind::QrInstance, decoder);
  } catch (const std::exception& e) {
    printFailure("QR_CreateDecOpt", e);
    freeInstance(instance);
    return nullptr;
  }
  if (decoder->instanceCount < kQrMaxInstances) {
    decoder->instances[decoder->instanceCount++] = instance;
  } else {
    instance->next = decoder->extraInstances;
    decoder->extraInstances = instance;
  }
  return instance;
}

// Returns -1 for a dead handle or unusable image, leaving the previous info untouched. Otherwise
// it returns 1, even when nothing was found or the search threw, so callers must look at status
// and count.
int32_t QR_Decode(TQR_DecOpt* instance, int32_t rows, int32_t cols,
                  const uint8_t* const* rowPointers) {
  if (!liveInstance(instance) || !usableImage(rows, cols, rowPointers)) return -1;
  // The run's state and results belong to the decoder, shared by its instances, so a decode
  // through one instance replaces what another left there.
  TQR_Decoder& d = *instance->decoder;
  instance->info.count = 0;
  instance->info.status = 1;
  instance->info.error = 0;

  d.options = instance->options;
  d.runStatus = 1;
  std::fill(std::begin(d.gradeBlock), std::end(d.gradeBlock), 0.0f);
  std::fill(std::begin(d.statusBlock), std::end(d.statusBlock), 0);

  d.rowPointers = rowPointers;
  d.rows = std::min(rows, kQrMaxRows);
  d.cols = std::min(cols, kQrMaxCols);
  d.firstCol = 0;
  d.lastCol = d.cols - 1;
  d.firstRow = 0;
  d.lastRow = d.rows - 1;
  d.runStatus = 2;

  // First and last form an inclusive range: mode 1 gives 0 to 0, mode 2 gives 1 to 1, mode 3 gives
  // 0 to 1.
  d.mirrorFirst = d.options.mirrorMode == 2 ? 1 : 0;
  d.mirrorLast = d.options.mirrorMode == 1 ? 0 : 1;

  resetRun(d);
  try {
    runQrSearch(d);
  } catch (const std::exception& e) {
    printFailure("QR_Decode", e);
    // Drops results stored before the throw, so the count handed over below is 0.
    resetRun(d);
    d.runStatus = 2;
  }
  d.resultCount = std::clamp(d.resultCount, 0, instance->options.maxSymbols);
  instance->info.status = d.runStatus;
  instance->info.count = d.resultCount;
  instance->info.field3 = d.statusBlock[0];
  instance->info.field4 = d.statusBlock[1];
  instance->info.field5 = d.statusBlock[2];
  return 1;
}

TQR_ImageInfo* QR_GetImageInfo(TQR_DecOpt* instance) {
  if (!liveInstance(instance)) return nullptr;
  return &instance->info;
}

TQR_Info* QR_GetInfo(TQR_DecOpt* instance, int32_t index) {
  if (!liveInstance(instance)) return nullptr;
  const TQR_Decoder& d = *instance->decoder;
  // QR_GetImageInfo hands out a writable info, so count alone does not bound the index; maxSymbols
  // is the real length of the results array.
  if (index >= 0 && index < instance->info.count && index < instance->options.maxSymbols) {
    instance->results[index] = d.results[index];
    return &instance->results[index];
  }
  // Outside the results: the first record's fields with an empty text.
  TQR_Info& slot = instance->results[0];
  // Reuses slot 0, so a pointer obtained earlier for index 0 now shows an empty text.
  slot = d.results[0];
  slot.length = 0;
  slot.text = &instance->decoder->emptyText;
  return &slot;
}

}  // namespace velk::codes
