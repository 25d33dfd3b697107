// The DataBar region path's stage dump of velk-read --trace-databar.
#pragma once

#include <string>
#include <vector>

namespace velk::codes {

// Prints the regions, sweeps, scan lines and votes of the DataBar path for each image, then its
// results; 2 when a file could not be opened, 1 when the reader could not be made, else 0.
int traceDataBar(const std::vector<std::string>& files);

}  // namespace velk::codes
