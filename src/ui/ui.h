// The dialogs as the library calls them: the service interface lives in the core, where
// every subsystem reaches it; the Qt service (ui/qt) is installed by the library.
#pragma once

#include "core/dialogs.h"
