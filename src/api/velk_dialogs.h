// Dialog exports. Modeless dialogs and their timers run while a Qt event loop runs on the
// thread that shows the dialogs: the host's own, a modal dialog's, or this call's.
#pragma once

#include <cstdint>

#include "api/velk_api.h"

// Runs the dialogs' events for up to maxMilliseconds (0: only those pending) on the thread that
// shows them, and answers how many dialog windows are open; -1 on any other thread or when no
// dialog was ever available.
VELK_API int32_t ProcessDialogEvents(int32_t maxMilliseconds);
