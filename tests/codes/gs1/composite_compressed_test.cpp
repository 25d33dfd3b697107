#include <gtest/gtest.h>
#include <zint.h>

#include "codes/gs1/gs1.h"
#include "pdf417_symbols.h"

using namespace velk::test;
using namespace velk::codes;

namespace {

std::string printable(const std::string& s) {
  std::string r;
  for (char c : s) r += c == 0x0F ? std::string("<F>") : std::string(1, c);
  return r;
}

TEST(CompositeExplore, Print) {
  for (const char* data :
       {"[90]ABC[10]12", "[90]ABC", "[90]ABCDEF", "[90]1B23[21]AB", "[90]12abc[21]X", "[90]12abc",
        "[90]ABC12[21]12", "[90]1234567[8004]1", "[90]003Z", "[90]31Z12", "[90]ABC1A[10]1",
        "[11]991231", "[11]991231[10]1"}) {
    ZintRequest rq;
    rq.symbology = BARCODE_GS1_128_CC;
    rq.option1 = 3;
    rq.primary = "[01]12345678901231";
    rq.data = data;
    rq.inputMode = GS1_MODE;
    auto m = encodeWithZint(rq);
    auto d = decodeSymbol(m);
    std::string bits;
    for (int i = 0; i < d.record->bitLength; ++i)
      bits += char('0' + ((d.record->data[i / 8] >> (7 - i % 8)) & 1));

    char out[256];
    int32_t len = 0;
    CC_DecodeCompressedData(d.record.get(), out, len, sizeof out);
    std::printf("%s -> err'%s' link %d bits %d : %s\n", data, d.error.c_str(),
                d.record->linkageFlag, d.record->bitLength,
                printable(std::string(out, len)).c_str());
  }
}

}  // namespace
