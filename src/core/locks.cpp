// The thirteen process-wide locks and their creation and deletion.
#include "core/core.h"

CriticalSection Protect_frame;
CriticalSection All_Pello;
CriticalSection Protect_Distframe;
CriticalSection Protect_TemplImg;
CriticalSection Protect_foundCodes_Show;
CriticalSection Protect_foundCodes_Prim;
CriticalSection Protect_SearchAllCodes;
CriticalSection Protect_SearchObject_Show;
CriticalSection Protect_SearchObject_Prim;
CriticalSection Protect_KeyPoints1_search;
CriticalSection CS_CoinsData;
CriticalSection CS_ContoursData;
CriticalSection CS_ContoursTemplate;
// True only while the locks exist. Code that may run earlier, such as the template contour
// replacement, tests it before locking.
std::atomic<bool> criticalsectionInit{false};

namespace velk::core {

CriticalSection* const* globalLocks() {
  // Creation and deletion both walk this table by kGlobalLockCount, so a new lock needs an entry
  // and a higher count. A count above the entries would leave null pointers at the end.
  static CriticalSection* const locks[kGlobalLockCount] = {
      &Protect_frame,           &All_Pello,          &Protect_Distframe,
      &Protect_TemplImg,        &Protect_foundCodes_Show,
      &Protect_foundCodes_Prim, &Protect_SearchAllCodes,
      &Protect_SearchObject_Show, &Protect_SearchObject_Prim,
      &Protect_KeyPoints1_search, &CS_CoinsData,   &CS_ContoursData,
      &CS_ContoursTemplate};
  return locks;
}

}  // namespace velk::core

void InitAllCriticalSection() {
  // The flag goes down first and up only after the last create, so it never announces a half-built
  // set.
  criticalsectionInit = false;
  CriticalSection* const* locks = velk::core::globalLocks();
  for (int i = 0; i < velk::core::kGlobalLockCount; ++i) locks[i]->create();
  criticalsectionInit = true;
}

void DeleteAllCriticalSection() {
  // A call before creation, or a second one, ends here. Below, each destroy has its own guard so
  // that one failure does not keep the others alive.
  if (!criticalsectionInit) return;
  CriticalSection* const* locks = velk::core::globalLocks();
  for (int i = 0; i < velk::core::kGlobalLockCount; ++i) {
    try {
      locks[i]->destroy();
    } catch (...) {
    }
  }
  criticalsectionInit = false;
}
