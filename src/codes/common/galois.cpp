/*
 * Fills the power and logarithm tables by repeated doubling, reducing by the polynomial when a bit
 * leaves the field.
 */
#include "codes/common/galois.h"

#include <stdexcept>

namespace velk::codes {

GaloisField::GaloisField(int bits, int primitive) : size_(1 << bits), primitive_(primitive) {
  if (bits < 2 || bits > 12 || (primitive >> bits) != 1)
    throw std::invalid_argument("unsupported Galois field");
  exp_.assign(2 * size_, 0);
  log_.assign(size_, 0);
  int x = 1;
  for (int i = 0; i < size_ - 1; ++i) {
    exp_[i] = x;
    log_[x] = i;
    x <<= 1;
    if (x & size_) x ^= primitive;
  }
  if (x != 1) throw std::invalid_argument("field polynomial is not primitive");
  // Two logarithms sum to at most 2 * size - 4, inside the doubled table.
  for (int i = size_ - 1; i < 2 * size_; ++i) exp_[i] = exp_[i - (size_ - 1)];
}

}  // namespace velk::codes
