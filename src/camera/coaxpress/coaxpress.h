// The CoaXPress frame-grabber driver as the rest of the library calls it.
#pragma once

#include <cstdint>

// Loads the grabber library and opens the frame grabbers. -1 (and the CoaXPress kind
// switched off) when the library cannot be loaded or started; otherwise the number of
// grabbers opened.
int32_t InitFrameGrabber();
// Switches the grabbers' camera power off and closes them; -1 when a close failed.
int32_t DeInitFrameGrabber();
