// The code engine's start flag: the readers' create calls refuse to build a context until the
// engine has been started.
#pragma once

namespace velk::codes {

void setEngineInitialised(bool on);
bool engineInitialised();

}  // namespace velk::codes
