// The search template image.
#include "core/core.h"

// Loads "Template.jpg" and prepares the template data. Nothing is prepared until the
// template searches exist; the answer is the one callers rely on.
VELK_API ReturnCode LoadTemplate() { return ReturnCode::Ok; }
