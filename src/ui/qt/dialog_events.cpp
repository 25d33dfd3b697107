// The host's pumping of the dialogs' events.
#include <exception>

#include "api/velk_dialogs.h"
#include "core/core.h"
#include "platform/forms/forms.h"

VELK_API int32_t ProcessDialogEvents(int32_t maxMilliseconds) {
  try {
    return velk::platform::forms::processEvents(maxMilliseconds);
  } catch (...) {
    velk::core::printException(std::current_exception());
    return -1;
  }
}
