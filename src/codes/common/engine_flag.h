// The code engine's started flag. The driver's engine start sets it once; every reader's create
// call refuses to build a context while it is off.
#pragma once

#include <atomic>

namespace velk::codes {

inline std::atomic<bool> codeEngineStarted{false};

inline void markCodeEngineStarted() { codeEngineStarted.store(true); }
inline bool isCodeEngineStarted() { return codeEngineStarted.load(); }

}  // namespace velk::codes
