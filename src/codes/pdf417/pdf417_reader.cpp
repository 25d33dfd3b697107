// The six calls of the PDF417 reader: readers, instances, handles, run summary and results.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"
#include "codes/pdf417/pdf417.h"
#include "codes/pdf417/pdf417_context.h"
#include "codes/pdf417/pdf417_stage.h"

namespace velk::codes {

namespace {

// Manages readers and the instances callers hold as handles, and runs images through them. A
// reader owns the work area and a linked list of instances; each instance owns its settings,
// summary and result array. PDF417_Decode lends that array to the reader for one run, takes it
// back and writes the summary, which PDF417_GetImageInfo and PDF417_GetInfo then expose. Instances
// of one reader share its run state, and deleting through one of them ends them all.
constexpr int32_t kMinRows = 6;
constexpr int32_t kMinCols = 53;

// Asked of the registry before anything is read through the pointer.
bool liveInstance(const TPDF417_DecOpt* instance) {
  return isLiveHandle(instance, HandleKind::Pdf417Instance) &&
         instance->tag == kPdf417InstanceTag && instance->decoder != nullptr;
}

void printFailure(const char* call, const std::exception& e) {
  std::printf("%s: %s\n", call, e.what());
}

void freeInstance(TPDF417_DecOpt* instance) {
  // Clearing the tag first makes the instance fail the tag test in liveInstance from here on.
  instance->tag = 0;
  delete[] instance->results;
  delete instance;
}

void freeDecoder(TPDF417_Decoder* decoder) {
  forgetHandle(decoder);  // and with it every instance made on this reader
  for (TPDF417_DecOpt* instance = decoder->instances; instance;) {
    // The link must be read before the instance holding it is freed.
    TPDF417_DecOpt* next = instance->next;
    freeInstance(instance);
    instance = next;
  }
  destroyPdf417Work(decoder->work);
  delete decoder;
}

void resetSummary(TPDF417_ImageInfo& info) {
  info.count = 0;
  info.rejectCode = 0;
  info.message = pdf417StatusText(0);
  info.breakReason = 0;
  info.statusText = "ALL_INSPECTED";
}

// A new instance on decoder with the default settings; null without memory.
TPDF417_DecOpt* buildInstance(TPDF417_Decoder* decoder) {
  auto* instance = new (std::nothrow) TPDF417_DecOpt{};
  if (!instance) return nullptr;
  instance->results = new (std::nothrow) Pdf417Result[1];
  if (!instance->results) {
    delete instance;
    return nullptr;
  }
  resetPdf417Record(instance->results[0]);
  instance->capacity = 1;
  instance->bestFailure = decoder->bestFailure.info;
  resetSummary(instance->info);
  instance->decoder = decoder;
  instance->tag = kPdf417InstanceTag;
  // Registration can throw, so it comes before linking: an instance freed here is not yet in the
  // reader's list, and freeDecoder cannot free it a second time.
  try {
    registerHandle(instance, HandleKind::Pdf417Instance, decoder);
  } catch (...) {
    freeInstance(instance);
    throw;
  }
  instance->next = decoder->instances;
  decoder->instances = instance;
  return instance;
}

bool usableRows(int32_t rows, int32_t cols, int32_t side, const uint8_t* const* rowPointers) {
  // Such an image is accepted without looking at its pointers, even null ones, because
  // PDF417_Decode skips the run for it.
  if (rows < kMinRows || cols < kMinCols) return true;  // not searched, nothing read
  if (!rowPointers) return false;
  // The image store keeps side - 1 rows; the pre-filter reads one more below them.
  const int32_t read = std::min(rows, side);
  for (int32_t r = 0; r < read; ++r)
    if (!rowPointers[r]) return false;
  return true;
}

// Makes room for maxSymbols results; false without memory.
bool growResults(TPDF417_DecOpt& instance) {
  const int32_t wanted = instance.settings.maxSymbols;
  if (wanted <= instance.capacity) return true;
  // The new array is allocated before the old one goes, so a failure leaves the instance usable.
  // Old results are not carried over, and pointers handed out by PDF417_GetInfo into the old array
  // end here.
  auto* grown = new (std::nothrow) Pdf417Result[wanted];
  if (!grown) return false;
  for (int32_t k = 0; k < wanted; ++k) resetPdf417Record(grown[k]);
  delete[] instance.results;
  instance.results = grown;
  instance.capacity = wanted;
  return true;
}

}  // namespace

TPDF417_DecOpt* PDF417_CreateDecoder(int32_t maxRows, int32_t maxCols) {
  if (!isCodeEngineStarted()) return nullptr;
  TPDF417_Decoder* decoder = nullptr;
  try {
    decoder = new TPDF417_Decoder{};
    decoder->maxRows = maxRows < 1 ? 5000 : maxRows;
    decoder->maxCols = maxCols < 1 ? 5000 : maxCols;
    // The work buffers are sized by the longer side alone, so 3000 by 5000 gives a side of 5000.
    decoder->side = std::max(decoder->maxRows, decoder->maxCols);
    decoder->currentCode = -1;
    resetPdf417Record(decoder->scratch);
    resetPdf417Record(decoder->bestFailure);
    decoder->work = createPdf417Work(decoder->side);
    // The reader is registered before its first instance, which names it as its parent in the
    // registry.
    registerHandle(decoder, HandleKind::Pdf417Decoder);
    if (TPDF417_DecOpt* handle = buildInstance(decoder)) return handle;
  } catch (const std::exception& e) {
    printFailure("PDF417_CreateDecoder", e);
  }
  // Reached after an exception or when buildInstance had no memory; decoder is still null if its
  // own allocation failed.
  if (decoder) freeDecoder(decoder);
  return nullptr;
}

void PDF417_DeleteDecoder(TPDF417_DecOpt** handle) {
  if (!handle || !liveInstance(*handle)) return;
  // Any instance of the reader will do here. Just the caller's pointer is nulled; other handles to
  // the same reader stay set but are dead.
  freeDecoder((*handle)->decoder);
  *handle = nullptr;
}

TPDF417_DecOpt* PDF417_CreateDecOpt(TPDF417_DecOpt* handle, const TPDF417_OptMode* options) {
  if (!liveInstance(handle) || !options) return nullptr;
  try {
    TPDF417_DecOpt* instance = buildInstance(handle->decoder);
    // The instance starts with room for one result; PDF417_Decode enlarges the array once it sees
    // the new maxSymbols.
    if (instance) instance->settings = applyPdf417Options(*options);
    return instance;
  } catch (const std::exception& e) {
    printFailure("PDF417_CreateDecOpt", e);
    return nullptr;
  }
}

int32_t PDF417_Decode(TPDF417_DecOpt* instance, int32_t rows, int32_t cols,
                      const uint8_t* const* rowPointers) {
  if (!liveInstance(instance)) return kPdf417BadHandle;
  TPDF417_Decoder& d = *instance->decoder;
  if (!usableRows(rows, cols, d.side, rowPointers)) return kPdf417BadHandle;

  // Refresh.
  resetSummary(instance->info);
  instance->storedCount = 0;
  // The reader works on a copy, so switching option2 off when time runs out lasts for this run and
  // leaves the instance's settings as they were.
  d.settings = instance->settings;
  if (instance->settings.maxSymbols < 1) instance->settings.maxSymbols = 1;
  if (!growResults(*instance)) {
    instance->info.rejectCode = kPdf417BadHandle;
    instance->info.message = pdf417StatusText(kPdf417BadHandle);
    return kPdf417BadHandle;
  }

  // Run.
  d.currentCode = -1;
  if (rows >= kMinRows && cols >= kMinCols) {
    d.runResults = instance->results;
    d.runCapacity = instance->capacity;
    d.runCount = 0;
    try {
      runPdf417Image(d, rows, cols, rowPointers);
    } catch (const std::bad_alloc& e) {
      // The candidate list of a huge maxSymbols: refused as the result store is.
      printFailure("PDF417_Decode", e);
      d.runResults = nullptr;
      d.runCapacity = d.runCount = 0;
      instance->info.rejectCode = kPdf417BadHandle;
      instance->info.message = pdf417StatusText(kPdf417BadHandle);
      return kPdf417BadHandle;
    } catch (const std::exception& e) {
      // Unlike a lack of memory, any other exception drops the results and goes on to the summary.
      printFailure("PDF417_Decode", e);
      d.runCount = 0;
    }
    instance->storedCount = std::clamp(d.runCount, 0, instance->capacity);
    // The array is still the instance's own, so the reader must not keep a pointer to it beyond
    // the run.
    d.runResults = nullptr;
    d.runCapacity = d.runCount = 0;
  }

  // Summary.
  TPDF417_ImageInfo& info = instance->info;
  info.breakReason = d.breakReason;
  if (d.breakReason == 0) {
    info.statusText = pdf417BreakText(0);
    info.count = instance->storedCount;
    if (info.count > 0) {
      info.rejectCode = 0;
      info.message = pdf417StatusText(0);
      return info.count;
    }
  } else {
    // An interrupted run reports no symbols, even if some were stored before the limit struck.
    info.count = 0;
    info.statusText = pdf417BreakText(d.breakReason);
  }
  // Reached with no symbol to report. The text pointers in this copy lead into the reader's
  // bestFailure record, so the next run on the same reader overwrites that text.
  instance->bestFailure = d.bestFailure.info;
  info.rejectCode = instance->bestFailure.rejectCode;
  info.message = pdf417StatusText(info.rejectCode);
  return info.count;
}

TPDF417_ImageInfo* PDF417_GetImageInfo(TPDF417_DecOpt* instance) {
  if (!liveInstance(instance)) return nullptr;
  return &instance->info;
}

TPDF417_Info* PDF417_GetInfo(TPDF417_DecOpt* instance, int32_t i) {
  if (!liveInstance(instance)) return nullptr;
  // The smaller count hides results stored before an interruption.
  const int32_t count = std::min(instance->info.count, instance->storedCount);
  // Indexes start at 0, and negative ones are treated as 0. With three results, 0 to 2 give
  // records and 3 gives null; with none, 0 gives the best failure.
  if (i < 1) return count >= 1 ? &instance->results[0].info : &instance->bestFailure;
  if (i >= instance->settings.maxSymbols || i >= count) return nullptr;
  return &instance->results[i].info;
}

}  // namespace velk::codes
