// Object search: the search generation and class, templates and results.
#pragma once

#include "api/velk_api.h"

// The class-based search that runs.
enum class searchAlg : int32_t {
  Templates = 0,
  Circle = 1,
  Contour = 2,
};

VELK_API ReturnCode LoadTemplate();
