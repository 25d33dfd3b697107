// Library start and stop, the data and engine folders and the UI language.
#include <chrono>

#include "camera/coaxpress/coaxpress.h"
#include "core/core.h"
#include "core/startup_files.h"
#include "search/search.h"

namespace {

// How long CloseVelk waits for background work: a reconnection attempt in progress, a search
// or a grab pass finishing.
constexpr int kWorkerStopMs = 5000;

// A start-up file that cannot be read is reported once with its reason.
void reportStartupFailure(const char* step) {
  try {
    throw;
  } catch (const std::exception& e) {
    std::printf("%s: %s\n", step, e.what());
  } catch (...) {
    std::printf("%s: Unknown exception\n", step);
  }
}

}  // namespace

VELK_API ReturnCode InitVelk() {
  ReturnCode result = ReturnCode::Ok;
  try {
    try {
      DeleteAllCriticalSection();
      InitAllCriticalSection();
    } catch (...) {
      result = ReturnCode::Error;
    }
    try {
      LoadTemplate();
    } catch (...) {
      result = ReturnCode::Error;
    }
    try {
      checklistInitialization();
    } catch (...) {
      reportStartupFailure("initList.json");
      result = ReturnCode::Error;
    }
    // The grabber start's own result is not looked at; a throw in it still lets the search
    // settings load.
    try {
      if (CXP_Camera_enabled) InitFrameGrabber();
    } catch (...) {
      velk::core::printException(std::current_exception());
      result = ReturnCode::Error;
    }
    try {
      checkNewSearch();
    } catch (...) {
      reportStartupFailure("Search.yml");
      result = ReturnCode::Error;
    }
  } catch (...) {
    velk::core::printException(std::current_exception());
    result = ReturnCode::Error;
  }
  return result;
}

VELK_API ReturnCode CloseVelk() {
  try {
    // Background work ends first. The locks marked deleted tell a running reconnection that
    // the library closed (marking is bookkeeping only: a worker still inside one is safe);
    // every worker is waited for and its thread joined. A worker that outlasts the bound is
    // reported, since the host must not unload the library under it.
    DeleteAllCriticalSection();
    if (!velk::platform::waitWorkersIdle(std::chrono::milliseconds(kWorkerStopMs)))
      std::printf("CloseVelk: background work still running\n");
    try {
      ClearTemplateData(PathToSaveFiles);
    } catch (...) {
      // A rotated set that cannot be removed is only left behind.
    }
    if (CXP_Camera_enabled) DeInitFrameGrabber();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
  return ReturnCode::Ok;
}

VELK_API ReturnCode PathToSave(const char* pName) {
  if (!pName) return ReturnCode::NullArgument;
  try {
    PathToSaveFiles = pName;
    LoadTemplate();
    try {
      checklistInitialization();
    } catch (...) {
      reportStartupFailure("initList.json");
    }
    if (CXP_Camera_enabled) InitFrameGrabber();
    try {
      checkNewSearch();
    } catch (...) {
      reportStartupFailure("Search.yml");
    }
  } catch (...) {
    velk::core::printException(std::current_exception());
    PathToSaveFiles = velk::platform::kDefaultDataFolder;
    return ReturnCode::Error;
  }
  return ReturnCode::Ok;
}

VELK_API ReturnCode PathToAPITavin(const char* pName) {
  if (!pName) return ReturnCode::NullArgument;
  try {
    PathToAPIFiles = pName;
  } catch (...) {
    PathToAPIFiles = velk::platform::kDefaultEngineFolder;
    return ReturnCode::Error;
  }
  return ReturnCode::Ok;
}

VELK_API ReturnCode PathToAPITavinWorkOn(const char* pName) {
  if (!pName) return ReturnCode::NullArgument;
  try {
    PathToAPIFiles = pName;
    // Libraries are always loaded by absolute path here, so only the current directory
    // follows the engine folder.
    velk::platform::setCurrentDirectory(PathToAPIFiles);
  } catch (...) {
    PathToAPIFiles = velk::platform::kDefaultEngineFolder;
    return ReturnCode::Error;
  }
  return ReturnCode::Ok;
}

VELK_API void SetLcID(int32_t LCID) { LocalID = LCID; }
