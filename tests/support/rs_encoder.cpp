#include "support/rs_encoder.h"

#include <cstddef>

namespace velk::test {

std::vector<int> rsCheckWords(const velk::codes::GaloisField& field, const std::vector<int>& data,
                              int count, int firstRoot) {
  // generator g(x) = prod (x - alpha^(firstRoot + i)), highest coefficient first
  std::vector<int> g{1};
  for (int i = 0; i < count; ++i) {
    const int root = field.exp(firstRoot + i);
    std::vector<int> next(g.size() + 1, 0);
    for (std::size_t k = 0; k < g.size(); ++k) {
      next[k] ^= g[k];
      next[k + 1] ^= field.mul(g[k], root);
    }
    g = next;
  }
  // remainder of data(x) x^count divided by g(x)
  std::vector<int> rem(count, 0);
  for (int d : data) {
    const int factor = d ^ rem[0];
    for (int k = 0; k + 1 < count; ++k) rem[k] = rem[k + 1] ^ field.mul(factor, g[k + 1]);
    rem[count - 1] = field.mul(factor, g[count]);
  }
  return rem;
}

}  // namespace velk::test

namespace velk::test {

std::vector<int> gf929CheckWords(const std::vector<int>& data, int count) {
  using namespace velk::codes;
  // g(x) lowest degree first; the symbol-order array is the polynomial highest degree first.
  std::vector<int> g{1};
  for (int j = 1; j <= count; ++j) {
    const int root = GF929_Powers[j % 928];
    std::vector<int> next(g.size() + 1, 0);
    for (std::size_t i = 0; i < g.size(); ++i) {
      next[i + 1] = (next[i + 1] + g[i]) % 929;
      next[i] = (next[i] + 929 - g[i] * root % 929) % 929;
    }
    g = next;
  }
  // remainder of data(x) x^count modulo g(x), highest degree first in rem
  std::vector<int> rem(count, 0);
  for (int d : data) {
    const int factor = (d + rem[0]) % 929;
    for (int k = 0; k + 1 < count; ++k)
      rem[k] = (rem[k + 1] + 929 - factor * g[count - 1 - k] % 929) % 929;
    rem[count - 1] = (929 - factor * g[0] % 929) % 929;
  }
  // the check codewords are the negated remainder
  for (int& r : rem) r = (929 - r) % 929;
  return rem;
}

}  // namespace velk::test
