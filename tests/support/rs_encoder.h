// Reed-Solomon encoding for test fixtures: the check codewords of a block, so that
// hand-written codeword streams can be made into valid symbols.
#pragma once

#include <vector>

#include "codes/common/galois.h"

namespace velk::test {

// Check codewords of data for a generator with roots alpha^firstRoot .. (count of them).
std::vector<int> rsCheckWords(const velk::codes::GaloisField& field, const std::vector<int>& data,
                              int count, int firstRoot);

}  // namespace velk::test
