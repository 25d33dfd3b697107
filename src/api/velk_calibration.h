// Calibration: the size of the area that the perspective correction shows.
#pragma once

#include "api/velk_api.h"

// Width (X true) or height of the visible area in millimetres; -1 while not measured.
VELK_API double HomoSize(bool X);

// Opens the perspective wizard modeless while the camera streams (margins of the live record
// set to 45 pixels); otherwise does nothing.
VELK_API void PerspectiveSet();
// The same, modal, with the given margins (a value <= 0 becomes 0); returns when it closes.
VELK_API void PerspectiveSetF(int32_t over_size_x, int32_t over_size_y);

// The lens distortion dialogs, modeless, while the camera streams (otherwise they do nothing):
// the chessboard, the ChArUco board (its detector set up first) and the manual grid.
VELK_API void DistorsionSet();
VELK_API void DistorsionSet_Charuco();
VELK_API void DistorsionSet_Manual();
