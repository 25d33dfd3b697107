// Arithmetic in the binary extension fields GF(2^m) that the two-dimensional codes use
// (GF(16) to GF(4096)). The field is fixed by its primitive polynomial; the primitive
// element is 2 (the polynomial x).
#pragma once

#include <cstdint>
#include <vector>

namespace velk::codes {

class GaloisField {
 public:
  // bits: 2..12; primitive: the field polynomial including its x^bits term (e.g. 0x12D).
  GaloisField(int bits, int primitive);

  int size() const { return size_; }  // number of elements, 2^bits
  int primitive() const { return primitive_; }

  // alpha^i for any i >= 0 (reduced modulo size - 1).
  int exp(int i) const { return exp_[i % (size_ - 1)]; }
  // Discrete logarithm of a non-zero element, 0..size-2.
  int log(int a) const { return log_[a]; }

  static int add(int a, int b) { return a ^ b; }
  int mul(int a, int b) const {
    if (a == 0 || b == 0) return 0;
    return exp_[log_[a] + log_[b]];
  }
  // a / b for b != 0.
  int div(int a, int b) const {
    if (a == 0) return 0;
    return exp_[log_[a] + (size_ - 1) - log_[b]];
  }
  int inv(int a) const { return exp_[(size_ - 1) - log_[a]]; }

 private:
  int size_;
  int primitive_;
  std::vector<int> exp_;  // doubled so that sums of two logarithms need no reduction
  std::vector<int> log_;
};

}  // namespace velk::codes
