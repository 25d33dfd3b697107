// The linear reader's sweep stages on one line of an image, printed (velk-read --trace-linear).
#pragma once

#include <string>

namespace velk::tools {

// LINE: "row N", "col N" or "mid". 0 when traced, 1 for a bad LINE, 2 for an unreadable image.
int traceLinear(const std::string& line, const std::string& file);

}  // namespace velk::tools
