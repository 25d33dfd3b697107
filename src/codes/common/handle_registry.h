// Registry of live reader handles. Every reader call checks its handle here before it reads
// anything through it, so a freed or foreign pointer is refused instead of dereferenced.
#pragma once

#include <cstdint>

namespace velk::codes {

// Kinds of handles the readers hand out.
enum class HandleKind : int32_t {
  DataMatrixDecoder = 1,
  DataMatrixInstance,
  LinearDecoder,
  LinearInstance,
  QrDecoder,
  QrInstance,
  Pdf417Decoder,
  Pdf417Instance,
  AztecDecoder,
  AztecInstance,
};

// Records a live handle of a kind; owner (may be null) is the handle it belongs to, so that
// forgetting the owner also forgets its dependants.
void registerHandle(const void* handle, HandleKind kind, const void* owner = nullptr);
// Forgets a handle and every handle registered with it as owner.
void forgetHandle(const void* handle);
// True when handle is live and of the given kind.
bool isLiveHandle(const void* handle, HandleKind kind);

}  // namespace velk::codes
