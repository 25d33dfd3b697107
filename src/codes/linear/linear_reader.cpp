// The six calls of the linear reader: contexts, instances, handles and result hand-over.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"
#include "codes/linear/linear.h"
#include "codes/linear/linear_context.h"
#include "codes/linear/linear_setup.h"
#include "codes/linear/linear_stage.h"

namespace velk::codes {

namespace {

// Each call that takes a handle goes through this test before it reads any other field of the
// instance.
bool liveInstance(const TL_DecOpt* handle) {
  // The registry is asked first, so a freed or foreign pointer is never read.
  return isLiveHandle(handle, HandleKind::LinearInstance) && handle->tag == kLinearInstanceTag &&
         handle->decoder != nullptr;
}

// Does not unlink the instance from its decoder, so it is only for instances not yet linked or for
// tearing down the whole context. The scan texts its records point to belong to the decoder and
// stay.
void freeInstance(TL_DecOpt* instance) {
  instance->tag = 0;
  delete[] instance->results;
  delete instance;
}

// A new instance of decoder with a copy of options; null when its records cannot be had.
TL_DecOpt* newInstance(TL_Decoder* decoder, const TL_OptMode& options) {
  if (options.maxResults < 0) return nullptr;
  auto* instance = new (std::nothrow) TL_DecOpt{};
  if (!instance) return nullptr;
  instance->options = options;
  // With maxResults 0 the instance has no records, and this capacity makes L_GetInfo refuse every
  // index.
  instance->resultCapacity = options.maxResults;
  if (options.maxResults > 0) {
    instance->results = new (std::nothrow) TL_Info[options.maxResults]{};
    if (!instance->results) {
      delete instance;
      return nullptr;
    }
  }
  // Records beyond the context's result store are never filled, so they get no scan buffers.
  const int32_t withBuffers = std::min(options.maxResults, kLinearMaxResults);
  for (int32_t r = 0; r < withBuffers; ++r)
    for (int32_t s = 0; s < kLinearScans; ++s)
      instance->results[r].scanData[s].text = decoder->scanTexts[r][s];
  instance->decoder = decoder;
  instance->tag = kLinearInstanceTag;
  try {
    // Registered before it is linked: if this throws, the instance can be freed without leaving a
    // dangling pointer in the decoder's lists. The decoder is passed as owner, which lets
    // freeDecoder drop all handles at once.
    registerHandle(instance, HandleKind::LinearInstance, decoder);
  } catch (...) {
    freeInstance(instance);
    throw;
  }
  if (decoder->instanceCount < kLinearMaxInstances) {
    decoder->instances[decoder->instanceCount++] = instance;
  } else {
    // Once the fixed array is full, further instances go to the head of a linked list, so their
    // number has no limit here.
    instance->next = decoder->extraInstances;
    decoder->extraInstances = instance;
  }
  return instance;
}

// Handles are forgotten first, so none passes liveInstance while its memory is going. The work and
// the decoder go last, after the instances that point to them.
void freeDecoder(TL_Decoder* decoder) {
  forgetHandle(decoder);  // and with it every instance of the context
  for (int32_t i = decoder->instanceCount - 1; i >= 0; --i) freeInstance(decoder->instances[i]);
  for (TL_DecOpt* extra = decoder->extraInstances; extra;) {
    TL_DecOpt* next = extra->next;
    freeInstance(extra);
    extra = next;
  }
  destroyLinearWork(decoder->work);
  delete decoder;
}

// The texts and the postal detail in info are pointers into the decoder, not copies, so a later
// L_Decode on any instance of the same context can change them under the caller.
void fillInfo(TL_Decoder& decoder, int32_t index, TL_Info& info) {
  LinearResult& stored = decoder.resultSlots[index];
  stored.length = std::clamp(stored.length, 0, kLinearTextSize);
  stored.text()[stored.length] = 0;
  info.readStatus = static_cast<uint16_t>(stored.status);
  info.symbology = static_cast<uint16_t>(stored.symbology);
  info.length = static_cast<uint8_t>(stored.length);
  info.text = stored.text();
  for (int32_t k = 0; k < 8; ++k) info.corners[k] = static_cast<int16_t>(stored.corners[k]);
  info.scanIndex = static_cast<uint8_t>(stored.scanIndex);
  for (int32_t s = 0; s < kLinearScans; ++s) {
    const LinearScanRecord& slot = stored.scanRecord[s];
    TL_ScanData& out = info.scanData[s];
    std::memcpy(out.ends, slot.ends, sizeof out.ends);
    out.selected = stored.scanIndex == s ? 1 : 0;
    out.quietZoneOk = slot.quietZoneOk;
    out.checkOk = slot.checkOk;
    out.length = slot.length;
    out.text = decoder.scanTexts[index][s];  // re-pointed, whatever a caller did to the record
    std::memcpy(out.text, slot.text, slot.length);
    out.text[slot.length] = 0;
  }
  if (decoder.gradeOn && stored.scanIndex < 11) {
    // Entry 3 of the second and average grades is passed over, while the first grades are read
    // straight through: k = 3 takes firstGrade[3] but secondGrade[4].
    static constexpr int kPicked[9] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
    for (int k = 0; k < 9; ++k) {
      info.grades[0][k] = stored.firstGrade[k];
      info.grades[1][k] = stored.secondGrade[kPicked[k]];
      info.grades[2][k] = stored.averageGrade[kPicked[k]];
    }
  }
  info.shared = &decoder.postalDetail;
}

void printFailure(const char* call, const std::exception& e) {
  std::printf("%s: %s\n", call, e.what());
}

}  // namespace

// The handle returned is the context's first instance, not the decoder itself; more are added with
// L_CreateDecOpt.
TL_DecOpt* L_CreateDecoder(int32_t, int32_t) {
  if (!isCodeEngineStarted()) return nullptr;
  TL_Decoder* decoder = nullptr;
  try {
    decoder = new TL_Decoder{};
    decoder->intelligentMailParam = 1;
    decoder->work = createLinearWork();
    registerHandle(decoder, HandleKind::LinearDecoder);
    if (TL_DecOpt* first = newInstance(decoder, kLinearCreateDefaults)) return first;
  } catch (const std::exception& e) {
    printFailure("L_CreateDecoder", e);
  }
  // Reached after an exception or when newInstance returns null, possibly before the work exists
  // or the decoder is registered, so freeDecoder has to cope with a half-built context.
  if (decoder) freeDecoder(decoder);
  return nullptr;
}

// Any instance will do as the handle, and the whole context goes with it: handles from
// L_CreateDecOpt on the same decoder are dead afterwards.
void L_DeleteDecoder(TL_DecOpt* handle) {
  if (!liveInstance(handle)) return;
  freeDecoder(handle->decoder);
}

TL_DecOpt* L_CreateDecOpt(TL_DecOpt* handle, const TL_OptMode* options) {
  if (!liveInstance(handle) || !options) return nullptr;
  try {
    return newInstance(handle->decoder, *options);
  } catch (const std::exception& e) {
    printFailure("L_CreateDecOpt", e);
    return nullptr;
  }
}

// Options come from the handle, but results go to the decoder shared by its instances, so a decode
// through one replaces the results of another. Arguments refused with -1 leave the earlier results
// as they were.
int32_t L_Decode(TL_DecOpt* handle, int32_t rows, int32_t cols, const uint8_t* const* rowPointers) {
  if (!liveInstance(handle)) return -1;
  if (rows < 1 || cols < 1 || rows > kLinearMaxSide || cols > kLinearMaxSide || !rowPointers)
    return -1;
  for (int32_t r = 0; r < rows; ++r)
    if (!rowPointers[r]) return -1;
  TL_Decoder& decoder = *handle->decoder;
  selectLinearSymbology(handle->options, decoder);
  clampLinearOptions(handle->options, rows, cols, decoder);
  decoder.rows = rows;
  decoder.cols = cols;
  // Only the pointer is kept, so the rows must stay valid until the call returns.
  decoder.rowPointers = rowPointers;
  decoder.summary = TL_ImageInfo{0, 1, 0};
  decoder.resultCount = 0;
  std::memset(&decoder.postalDetail, 0, sizeof decoder.postalDetail);
  try {
    const int32_t value = runLinearDecodeStage(decoder);
    decoder.summary.count = decoder.resultCount;
    return value;
  } catch (const std::exception& e) {
    printFailure("L_Decode", e);
    // Results stored before the exception are dropped, so none can be fetched from a decode that
    // failed.
    decoder.resultCount = 0;
    decoder.summary.count = 0;
    return -1;
  }
}

TL_ImageInfo* L_GetImageInfo(TL_DecOpt* handle) {
  if (!liveInstance(handle)) return nullptr;
  const TL_Decoder& decoder = *handle->decoder;
  // Copied into the handle, where L_GetInfo reads the count. After a decode this call has to come
  // before L_GetInfo.
  handle->info = decoder.summary;
  return &handle->info;
}

TL_Info* L_GetInfo(TL_DecOpt* handle, int32_t index) {
  if (!liveInstance(handle)) return nullptr;
  TL_Decoder& decoder = *handle->decoder;
  // Both counts are needed, as the handle's copy can be out of date: if it says 3 and a later
  // decode through another instance found 1, index 2 passes the first test and fails the second.
  // The last two limits guard the instance's records and the decoder's slots.
  if (index < 0 || index >= handle->info.count || index >= decoder.resultCount ||
      index >= handle->resultCapacity || index >= kLinearMaxResults)
    return nullptr;
  TL_Info& info = handle->results[index];
  fillInfo(decoder, index, info);
  return &info;
}

}  // namespace velk::codes
