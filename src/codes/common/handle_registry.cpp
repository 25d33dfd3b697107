/*
 * Maps handle addresses to their kind and owner under one mutex. The public calls take the lock
 * and compare addresses only, so a handle is not dereferenced here.
 */
#include "codes/common/handle_registry.h"

#include <mutex>
#include <unordered_map>

namespace velk::codes {

namespace {

struct Entry {
  HandleKind kind;
  const void* owner;
};

std::mutex registryMutex;
std::unordered_map<const void*, Entry>& registry() {
  static auto* entries = new std::unordered_map<const void*, Entry>();  // lives for the process
  return *entries;
}

// The caller must hold registryMutex; locking it again here, or in the recursion, would be
// undefined for std::mutex.
void forgetLocked(const void* handle) {
  auto& entries = registry();
  if (entries.erase(handle) == 0) return;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->second.owner == handle) {
      const void* dependant = it->first;
      entries.erase(it);
      forgetLocked(dependant);
      // The recursive call may have erased further entries, so no saved iterator can be relied on
      // and the scan restarts.
      it = entries.begin();
    } else {
      ++it;
    }
  }
}

}  // namespace

void registerHandle(const void* handle, HandleKind kind, const void* owner) {
  if (!handle) return;
  std::lock_guard<std::mutex> guard(registryMutex);
  registry()[handle] = Entry{kind, owner};
}

void forgetHandle(const void* handle) {
  if (!handle) return;
  std::lock_guard<std::mutex> guard(registryMutex);
  forgetLocked(handle);
}

bool isLiveHandle(const void* handle, HandleKind kind) {
  if (!handle) return false;
  std::lock_guard<std::mutex> guard(registryMutex);
  auto it = registry().find(handle);
  return it != registry().end() && it->second.kind == kind;
}

}  // namespace velk::codes
