// Calibration: the size of the area that the perspective correction shows.
#pragma once

#include "api/velk_api.h"

// Width (X true) or height of the visible area in millimetres; -1 while not measured.
VELK_API double HomoSize(bool X);
