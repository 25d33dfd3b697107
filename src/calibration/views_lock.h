// The calibration module's own lock over the stored views and last detections of both boards.
// Never held while All_Pello is taken.
#pragma once

#include <mutex>

namespace velk::calibration {

std::mutex& viewsLock();

}  // namespace velk::calibration
