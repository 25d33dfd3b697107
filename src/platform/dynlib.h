// Loading a shared library by absolute path and looking its functions up by name.
#pragma once

#include <string>

namespace velk::platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads the library at an absolute path; a bare or relative name is refused so that
  // nothing is picked up through the search path. On failure error() says why.
  bool open(const std::string& absolutePath);
  bool isOpen() const { return handle_ != nullptr; }
  void* symbol(const char* name) const;
  const std::string& error() const { return error_; }
  // Keeps the library loaded for the rest of the process.
  void keepLoaded() { keep_ = true; }

 private:
  void* handle_ = nullptr;
  bool keep_ = false;
  std::string error_;
};

}  // namespace velk::platform
