// Shift_JIS to Unicode for the Kanji segments of QR Code (JIS X 0208 rows).
#pragma once

#include <cstdint>

namespace velk::codes {

// One 16-bit unit; U+FFFD for a code outside the Kanji ranges or unassigned in them.
uint16_t kanjiToUnicode(uint32_t shiftJis);

}  // namespace velk::codes
