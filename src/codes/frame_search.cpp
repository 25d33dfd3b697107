// SearchData: the code search on the camera's current frame (the one part of the host API
// that runs a frame pass).
#include <cstdio>

#include "api/velk_frame.h"
#include "codes/codes.h"
#include "codes/driver.h"
#include "core/core.h"
#include "frame/frame.h"

using namespace velk::codes;
using velk::platform::ScopedLock;

// Ok does not prove that a search ran: it is also returned when ShowCodes is set, the copy is
// empty, another search owns isCodesNow or the search throws.
ReturnCode SearchData(int32_t) {
  try {
    if (!loadSucces.load()) {
      velk::platform::sleepMs(100);
      const ReturnCode rc = ReloadLibraryDM();
      if (rc != ReturnCode::Ok) return rc;
    }
    if (ShowCodes.load()) return ReturnCode::Ok;

    Frame();
    cv::Mat copy;
    try {
      ScopedLock hold(Protect_frame);
      // A deep copy, so the lock is held only while cloning. If cloning throws, copy stays empty
      // and the search is skipped.
      copy = frame.clone();
    } catch (...) {
      std::printf("Frame copy error 3\n");
    }

    try {
      bool expected = false;
      // Emptiness is tested first, so an empty copy never takes the flag. Clear gives it back on
      // every way out.
      if (!copy.empty() && isCodesNow.compare_exchange_strong(expected, true)) {
        struct Clear {
          ~Clear() { isCodesNow.store(false); }
        } clear;
        setSearchImage(std::move(copy));
        try {
          SearchALLDM_Show(depthOfSearch.load());
        } catch (...) {
          velk::core::printException(std::current_exception());
        }
      }
    } catch (...) {
      std::printf("Error 12C\n");
    }
    return ReturnCode::Ok;
  } catch (...) {
    velk::core::printException(std::current_exception());
    return ReturnCode::Error;
  }
}
