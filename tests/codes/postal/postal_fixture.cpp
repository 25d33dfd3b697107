/*
 * Builds four-state letter strings and the texts expected from them, as a reference that does not
 * pass through the reader. fields69 packs nine fields into letters and adds the Reed-Solomon check
 * triples, turnedLetters gives the same symbol as seen upside down, and the two imb functions turn
 * zint's modules and input into bar states and reader text.
 */
#include "postal_fixture.h"

#include <algorithm>

#include "codes/common/galois.h"
#include "support/rs_encoder.h"

namespace velk::codes::testing {

namespace {

constexpr char kLetters[4] = {'F', 'A', 'D', 'T'};

// The index doubles as the letter's two-bit value: F 0, A 1, D 2, T 3.
int value(char letter) {
  return static_cast<int>(std::find(kLetters, kLetters + 4, letter) - kLetters);
}

}  // namespace

std::string fields69(const std::array<uint32_t, 9>& fields) {
  // The widths add up to 78 bits; at two bits a letter they fill exactly the 39 letters of the 13
  // data triples.
  static constexpr int kBits[9] = {7, 7, 4, 5, 5, 17, 1, 2, 30};
  std::vector<int> bits;
  for (int i = 0; i < 9; ++i)
    for (int b = kBits[i] - 1; b >= 0; --b) bits.push_back((fields[i] >> b) & 1);
  std::string letters(69, '?');
  letters.replace(0, 3, "FAT");
  letters.replace(66, 3, "TAF");
  static constexpr int kDataTriples[13] = {1, 2, 3, 4, 18, 19, 20, 21, 5, 6, 7, 8, 9};
  size_t bit = 0;
  for (int t : kDataTriples) {
    for (int i = 0; i < 3; ++i, bit += 2)
      letters[3 * t + i] = kLetters[2 * bits[bit] + bits[bit + 1]];
  }
  // Reads a triple as three base-4 digits: FAT is 0 + 4 + 3 = 7, TAF is 48 + 4 + 0 = 52.
  const auto symbol = [&](int t) {
    return 16 * value(letters[3 * t]) + 4 * value(letters[3 * t + 1]) + value(letters[3 * t + 2]);
  };
  std::vector<int> data;
  // Codeword order, not position order: both frame triples count as data, and triples 10 to 17 are
  // left for the eight check words.
  for (int t : {0, 1, 2, 3, 4, 18, 19, 20, 21, 22, 5, 6, 7, 8, 9}) data.push_back(symbol(t));
  const velk::codes::GaloisField gf64(6, 0x43);
  const std::vector<int> check = velk::test::rsCheckWords(gf64, data, 8, 1);
  for (int i = 0; i < 8; ++i) {
    const int v = check[i];
    letters[3 * (10 + i)] = kLetters[v / 16];
    letters[3 * (10 + i) + 1] = kLetters[(v / 4) % 4];
    letters[3 * (10 + i) + 2] = kLetters[v % 4];
  }
  return letters;
}

std::string turnedLetters(const std::string& letters) {
  std::string out(letters.rbegin(), letters.rend());
  for (char& c : out) c = c == 'A' ? 'D' : c == 'D' ? 'A' : c;
  return out;
}

std::array<uint8_t, 65> imbStates(const velk::test::ModuleMatrix& m) {
  std::array<uint8_t, 65> states{};
  // Bars beyond the matrix width stay 0, the same state as a tracker.
  for (int b = 0; b < 65 && 2 * b < m.cols; ++b)
    states[b] = static_cast<uint8_t>((m.at(0, 2 * b) ? 1 : 0) | (m.at(m.rows - 1, 2 * b) ? 2 : 0));
  return states;
}

std::string imbText(const std::string& data) {
  const std::string tracking = data.substr(0, 20);
  const size_t dash = data.find('-');
  const std::string routing = dash == std::string::npos ? "" : data.substr(dash + 1);
  // Without routing digits the text still ends in a dash.
  return tracking.substr(0, 2) + "-" + tracking.substr(2, 3) + "-" + tracking.substr(5, 6) + "-" +
         tracking.substr(11, 9) + "-" + routing;
}

}  // namespace velk::codes::testing
