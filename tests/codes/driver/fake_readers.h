// Scripted readers behind the driver's reader table: every instance reports the results a
// test gives it for its n-th decode and logs the order of the decodes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "codes/driver.h"

namespace velk::test {

// One scripted result; corners are the reader's own pairs (row/y first).
struct FakeResult {
  std::string text;
  std::array<float, 8> corners{};
  int32_t length = -1;  // -1: the text's size
  float grade = 3;
  int32_t decodeStatus = 2;
};

struct FakeScript {
  // results[slot][n]: what the slot's (n + 1)-th decode reports; later decodes report none.
  std::array<std::vector<std::vector<FakeResult>>, velk::codes::kDecOptSlots> results;
  std::array<int32_t, velk::codes::kDecOptSlots> decodeAnswer{};  // the decode's return value
  std::array<bool, velk::codes::kDecOptSlots> decodeThrows{};
  int32_t qrStatus = 0;  // the QR summary's status (0 decoded)
  // The DataMatrix summary's status of a decode that found nothing (the furthest stage of its
  // best failed candidate): 3 by default, a candidate the retry sets take up.
  int32_t dmStatus = 3;
  int failingCreate = -1;  // reader (0 linear, 1 DM, 2 QR, 3 PDF417, 4 Aztec) whose create fails
  // Log.
  std::vector<int> decodes;                 // slot of each decode
  std::vector<int> centrePixel;             // pass image pixel at the centre at each decode
  std::array<int, 5> creates{}, deletes{};  // per reader
  std::array<int, velk::codes::kDecOptSlots> decodeCount{};
  std::vector<int> optionFirst;  // first option value of each created instance, in order
};

// The script the fakes follow; reset and installed by installFakeReaders.
FakeScript& fakeScript();
// Puts the fakes in the reader table with a fresh script.
void installFakeReaders();
// Result helper: a code with corners (y, x) pairs 0..7 offset by base.
FakeResult fakeResult(const std::string& text, float base = 0);

}  // namespace velk::test
