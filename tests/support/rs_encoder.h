// Reed-Solomon encoding for test fixtures: the check codewords of a block, so that
// hand-written codeword streams can be made into valid symbols.
#pragma once

#include <vector>

#include "codes/common/galois.h"
#include "codes/common/gf929.h"

namespace velk::test {

// Check codewords of data for a generator with roots alpha^firstRoot .. (count of them).
std::vector<int> rsCheckWords(const velk::codes::GaloisField& field, const std::vector<int>& data,
                              int count, int firstRoot);

}  // namespace velk::test

namespace velk::test {

// PDF417 check codewords (GF(929), generator roots 3^1 .. 3^count) of data in symbol order,
// themselves in symbol order, so that data followed by them is a valid codeword array.
std::vector<int> gf929CheckWords(const std::vector<int>& data, int count);

}  // namespace velk::test
