/*
 * Wraps dlopen, dlsym and dlclose around one handle, which open sets, symbol searches and the
 * destructor closes unless keepLoaded was called.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

namespace velk::platform {

DynamicLibrary::~DynamicLibrary() {
  if (handle_ && !keep_) dlclose(handle_);
}

bool DynamicLibrary::open(const std::string& absolutePath) {
  // Once a library is loaded, further calls succeed without looking at their path.
  if (handle_) return true;
  if (absolutePath.empty() || absolutePath[0] != '/') {
    error_ = "not an absolute path: " + absolutePath;
    return false;
  }
  handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + absolutePath;
    return false;
  }
  return true;
}

void* DynamicLibrary::symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace velk::platform
