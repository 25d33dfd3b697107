// What the host sees of code reading: searches on a given image, the host-side result set
// that stays stable between two FoundCodeValue calls, and the records handed out.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codes/codes.h"
#include "codes/driver.h"
#include "core/core.h"

using namespace velk::codes;
using velk::platform::ScopedLock;

// Runs a one-off search on a caller's image and gives the host its own copy of the latest results.
// The search fills the _Show set; FoundCodeValue copies that into the _Prim set, and the array and
// text getters read only _Prim, so the host calls FoundCodeValue first and then fetches records.
// Protect_foundCodes_Prim guards the _Prim set. The remaining functions switch display flags and
// read, change, save or load the scan settings.
std::atomic<int32_t> depthOfSearch{1};
std::atomic<bool> isCodesNow{false};
std::vector<_CODEDATA> foundCodes_Prim;
int32_t codeValue_Prim = 0;
// Sized once and not resized here, so loops over it must stop at kVerificationRecords even when
// more codes were found.
std::vector<_VerificatorDATA> verfoundCodes_Prim(kVerificationRecords);

// Hands a search frame to the search: only the one that owns isCodesNow writes it.
void setSearchImage(cv::Mat image) {
  ScopedLock search(Protect_SearchAllCodes);
  ImageForSearchTempCode = std::move(image);
}

namespace velk::codes {

// An empty result can mean that nothing was found, that the library did not load, or that another
// search holds isCodesNow.
std::vector<FoundCode> searchImage(const cv::Mat& image, int depth) {
  std::vector<FoundCode> out;
  if (!loadSucces.load() && ReloadLibraryDM() != ReturnCode::Ok) return out;
  bool expected = false;
  // The exchange tests and claims the flag in one step, so two callers cannot both start a search.
  if (!isCodesNow.compare_exchange_strong(expected, true)) return out;
  // Declared before the show lock, so it is destroyed after it: the flag stays claimed until the
  // results are copied, and is released on exceptions too.
  struct Clear {
    ~Clear() { isCodesNow.store(false); }
  } clear;
  // A cv::Mat copy shares its pixels; the clone keeps the search independent of later changes to
  // the caller's image.
  setSearchImage(image.clone());
  SearchALLDM_Show(depth);
  ScopedLock show(Protect_foundCodes_Show);
  for (int32_t i = 0; i < codeValue_Show; ++i)
    out.push_back({foundCodes_Show.codes[i], foundCodes_Show.identifiers[i]});
  return out;
}

}  // namespace velk::codes

int32_t FoundCodeValue() {
  try {
    // Where both locks are needed, prim is taken before show; taking them in the opposite order
    // elsewhere could deadlock.
    ScopedLock prim(Protect_foundCodes_Prim);
    ScopedLock show(Protect_foundCodes_Show);
    try {
      // The published count is the number of records actually copied.
      CopyAllData(foundCodes_Show.codes, foundCodes_Prim, codeValue_Show);
      codeValue_Prim = static_cast<int32_t>(foundCodes_Prim.size());
      const int32_t n = std::min<int32_t>(codeValue_Prim, kVerificationRecords);
      for (int32_t i = 0; i < n; ++i) verfoundCodes_Prim[i] = verfoundCodes_Show[i];
    } catch (...) {
      std::printf("CopyAllDataError\n");
      // After a failed copy the count still follows the vector's real size, which keeps the bounds
      // check in SearchArrayOfCodesC_v2 valid.
      codeValue_Prim = static_cast<int32_t>(foundCodes_Prim.size());
    }
    return codeValue_Prim;
  } catch (...) {
    velk::core::printException(std::current_exception());
    return 0;
  }
}

ReturnCode SearchArrayOfCodes(_CODEDATA*& pCodesArray, int32_t& sizeT) {
  try {
    ScopedLock prim(Protect_foundCodes_Prim);
    // The host borrows this pointer into foundCodes_Prim and must not free it; the next
    // FoundCodeValue may change what it points to.
    pCodesArray = foundCodes_Prim.empty() ? nullptr : foundCodes_Prim.data();
    sizeT = codeValue_Prim;
    return ReturnCode::Ok;
  } catch (...) {
    sizeT = 0;
    return ReturnCode::Error;
  }
}

ReturnCode SearchArrayOfCodesC_v2(int32_t pos, char* str, int32_t len) {
  try {
    // str needs room for len + 1 bytes: with len 4, "ABCDEF" gives "ABCD" and the zero goes to
    // str[4].
    if (!str || len < 0) return ReturnCode::Error;
    ScopedLock prim(Protect_foundCodes_Prim);
    if (pos < 0 || pos >= codeValue_Prim) return ReturnCode::Error;
    const _CODEDATA& code = foundCodes_Prim[pos];
    // Never more than the caller's len bytes and a zero, whatever the record's length says.
    const size_t n = std::min(code.text.size(), static_cast<size_t>(len));
    std::memcpy(str, code.text.data(), n);
    str[n] = '\0';
    return ReturnCode::Ok;
  } catch (...) {
    return ReturnCode::Error;
  }
}

ReturnCode VerificationCodes(_VerificatorDATA*& pCodesArray, int32_t& sizeT) {
  try {
    ScopedLock prim(Protect_foundCodes_Prim);
    // Here the caller supplies the array, with room for up to kVerificationRecords elements; sizeT
    // is output only.
    if (!pCodesArray) {
      sizeT = 0;
      return ReturnCode::Error;
    }
    const int32_t n = std::min<int32_t>(codeValue_Prim, kVerificationRecords);
    for (int32_t i = 0; i < n; ++i) pCodesArray[i] = verfoundCodes_Prim[i];
    sizeT = n;
    return ReturnCode::Ok;
  } catch (...) {
    sizeT = 0;
    return ReturnCode::Error;
  }
}

ReturnCode ShowCodesInStream(bool Enable) {
  try {
    if (Enable && !loadSucces.load()) {
      const ReturnCode rc = ReloadLibraryDM();
      if (rc != ReturnCode::Ok) {
        // Printed only when the request would have changed ShowCodes, which keeps its old value on
        // failure.
        if (ShowCodes.load() != Enable) std::printf("InitDMR Error\n");
        return rc;
      }
    }
    ShowCodes.store(Enable);
    return ReturnCode::Ok;
  } catch (...) {
    return ReturnCode::Error;
  }
}

ReturnCode ShowStatisticofCodes(bool Enable) {
  StatisticCode.store(Enable);
  return ReturnCode::Ok;
}

ReturnCode ShowTargetOfCodes(bool Enable) {
  ShowTarget.store(Enable);
  return ReturnCode::Ok;
}

int32_t GetDepthScan() {
  int32_t d = depthOfSearch.load();
  // The range 1 to 3 is enforced on reading: a stored 7 is returned as 1 and replaced by 1.
  if (d < 1 || d > 3) {
    d = 1;
    depthOfSearch.store(d);
  }
  return d;
}

ReturnCode SetDepthScan(int32_t Param) {
  depthOfSearch.store(Param);
  velk::core::guarded(0, [] {
    SaveCodeSet();
    return 0;
  });
  return ReturnCode::Ok;
}

bool GetScanSetting(int32_t Param) {
  switch (Param) {
    case 0:
      // Answers for the whole linear group, whose three flags SetScanSetting writes together.
      return OptCodeOn[toIndex(CodeOn::LinearAll)].load();
    case 1:
      return OptCodeOn[toIndex(CodeOn::DataMatrix)].load();
    case 2:
      return OptCodeOn[toIndex(CodeOn::QR)].load();
    case 3:
      return OptCodeOn[toIndex(CodeOn::PDF417)].load();
    case 4:
      return OptCodeOn[toIndex(CodeOn::Aztec)].load();
    default:
      return false;
  }
}

ReturnCode SetScanSetting(int32_t Param, bool value) {
  ReturnCode rc = ReturnCode::Ok;
  switch (Param) {
    case 0:
      OptCodeOn[toIndex(CodeOn::LinearAll)] = value;
      OptCodeOn[toIndex(CodeOn::DataBar)] = value;
      OptCodeOn[toIndex(CodeOn::Pharmacode)] = value;
      break;
    case 1:
      OptCodeOn[toIndex(CodeOn::DataMatrix)] = value;
      break;
    case 2:
      OptCodeOn[toIndex(CodeOn::QR)] = value;
      break;
    case 3:
      OptCodeOn[toIndex(CodeOn::PDF417)] = value;
      break;
    case 4:
      OptCodeOn[toIndex(CodeOn::Aztec)] = value;
      break;
    default:
      // An unknown Param changes no flag, yet the settings are still saved before Error is
      // returned.
      rc = ReturnCode::Error;
      break;
  }
  try {
    SaveCodeSet();
  } catch (...) {
    // The flag keeps its new value in memory even when saving throws.
    return ReturnCode::Error;
  }
  return rc;
}

void CPS_() {
  try {
    SaveCodeSet();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}

void CPL_() {
  try {
    LoadCodeSet();
  } catch (...) {
    velk::core::printException(std::current_exception());
  }
}
