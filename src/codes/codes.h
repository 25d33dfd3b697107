// The code-reading driver as the rest of the library calls it.
#pragma once

// Reads the code-reading settings file "CPS.yml" of the data folder into the reader
// switches and the search depth.
void LoadCodeSet();
