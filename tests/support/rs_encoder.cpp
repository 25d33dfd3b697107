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
