// Until the code-reading driver lands: there are no code settings to read.
#include "codes/codes.h"

void LoadCodeSet() {}
