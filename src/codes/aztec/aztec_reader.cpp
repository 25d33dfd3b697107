// The six calls of the Aztec reader: handles, instances, the image copy and result hand-over.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "codes/aztec/aztec.h"
#include "codes/aztec/aztec_context.h"
#include "codes/aztec/aztec_plane.h"
#include "codes/aztec/aztec_stage.h"
#include "codes/common/engine_flag.h"
#include "codes/common/handle_registry.h"

namespace velk::codes {

namespace {

// Asked of the registry before anything is read through the pointer.
bool liveHandle(const TAZ_Decoder* handle) {
  return isLiveHandle(handle, HandleKind::AztecDecoder) && handle->tag == kAztecDecoderTag;
}

bool liveInstance(const TAZ_DecOpt* instance) {
  return isLiveHandle(instance, HandleKind::AztecInstance) && instance->tag == kAztecInstanceTag;
}

void printFailure(const char* call, const std::exception& e) {
  std::printf("%s: %s\n", call, e.what());
}

// Also takes an instance whose creation stopped halfway. It neither unregisters nor unlinks, so
// the caller must have dealt with the registry and the handle's list.
void freeInstance(TAZ_DecOpt* instance) {
  instance->tag = 0;
  releasePlane(instance->image);
  destroyAztecWork(instance->work);
  delete instance;
}

// Runs before AZ_Decode checks the image, so a refused call does not leave the previous image's
// result behind.
void resetResult(TAZ_DecOpt& instance) {
  instance.result = TAZ_Info{};
  instance.info = TAZ_ImageInfo{0, -1};
  instance.resultText.clear();
}

}  // namespace

// The size is only recorded here; each instance later allocates planes for it, and it becomes the
// limit for the images AZ_Decode accepts.
TAZ_Decoder* AZ_CreateDecoder(int32_t rows, int32_t cols) {
  if (!isCodeEngineStarted() || rows < 1 || cols < 1) return nullptr;
  auto* handle = new (std::nothrow) TAZ_Decoder{kAztecDecoderTag, rows, cols, nullptr};
  if (!handle) return nullptr;
  try {
    registerHandle(handle, HandleKind::AztecDecoder);
  } catch (const std::exception& e) {
    printFailure("AZ_CreateDecoder", e);
    delete handle;
    return nullptr;
  }
  return handle;
}

void AZ_DeleteDecoder(TAZ_Decoder** variable) {
  if (!variable || !liveHandle(*variable)) return;
  TAZ_Decoder* handle = *variable;
  *variable = nullptr;
  // Comes before any memory is freed, so the registry no longer vouches for pointers that are
  // about to dangle.
  forgetHandle(handle);  // and with it every instance made on it
  for (TAZ_DecOpt* instance = handle->instances; instance;) {
    // Read first, because freeInstance deletes the node that holds the link.
    TAZ_DecOpt* next = instance->next;
    freeInstance(instance);
    instance = next;
  }
  handle->tag = 0;
  delete handle;
}

TAZ_DecOpt* AZ_CreateDecOpt(TAZ_Decoder* handle, const TAZ_OptMode* options) {
  if (!liveHandle(handle) || !options) return nullptr;
  TAZ_DecOpt* instance = nullptr;
  try {
    instance = new TAZ_DecOpt{};
    allocatePlane(instance->image, handle->rows, handle->cols);
    instance->work = createAztecWork(handle->rows, handle->cols);
    instance->options = *options;
    instance->handle = handle;
    instance->tag = kAztecInstanceTag;
    // The last step that can throw: on failure the instance is not yet in the handle's list, so
    // the catch block frees it and AZ_DeleteDecoder cannot free it again.
    registerHandle(instance, HandleKind::AztecInstance, handle);
  } catch (const std::exception& e) {
    printFailure("AZ_CreateDecOpt", e);
    if (instance) freeInstance(instance);
    return nullptr;
  }
  instance->next = handle->instances;
  handle->instances = instance;
  return instance;
}

int32_t AZ_Decode(TAZ_DecOpt* instance, int32_t rows, int32_t cols,
                  const uint8_t* const* rowPointers) {
  if (!liveInstance(instance)) return kAztecBadHandle;
  instance->rows = rows;
  instance->cols = cols;
  resetResult(*instance);
  AztecPlane& image = instance->image;
  // An image the planes cannot hold is not decoded, so no plane is read beyond its size.
  if (rows < 1 || cols < 1 || rows > image.allocRows || cols > image.allocCols || !rowPointers)
    return -1;
  // Every row pointer is checked before the first copy, so a null one leaves the plane as it was.
  for (int32_t r = 0; r < rows; ++r)
    if (!rowPointers[r]) return -1;
  // Must precede the copy, since it sets where each row starts: a 3 x 4 image fills the plane's
  // first 12 bytes.
  usePlane(image, rows, cols);
  for (int32_t r = 0; r < rows; ++r) std::memcpy(image.rows[r], rowPointers[r], size_t(cols));
  try {
    // Works from the instance's own copy; the caller's row pointers are not passed on.
    return runAztecDecode(*instance);
  } catch (const std::exception& e) {
    printFailure("AZ_Decode", e);
    resetResult(*instance);
    return -1;
  }
}

TAZ_ImageInfo* AZ_GetImageInfo(TAZ_DecOpt* instance) {
  if (!liveInstance(instance)) return nullptr;
  // Points into the instance, so the next AZ_Decode overwrites it and deleting the decoder ends
  // its life.
  return &instance->info;
}

TAZ_Info* AZ_GetInfo(TAZ_DecOpt* instance, int32_t index) {
  if (!liveInstance(instance)) return nullptr;
  // Indexes 0 and 1 both give the one result, and only while the error field is 0.
  if (instance->info.error != 0 || (index != 0 && index != 1)) return nullptr;
  return &instance->result;
}

}  // namespace velk::codes
