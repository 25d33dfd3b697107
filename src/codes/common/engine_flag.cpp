/*
 * Keeps one process-wide atomic flag, false until set, shared by all callers.
 */
#include "codes/common/engine_flag.h"

#include <atomic>

namespace velk::codes {

namespace {
std::atomic<bool> engineFlag{false};
}

void setEngineInitialised(bool on) { engineFlag.store(on); }
bool engineInitialised() { return engineFlag.load(); }

}  // namespace velk::codes
