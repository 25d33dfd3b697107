// The four-state code end to end: zint's Australia Post, Intelligent Mail, RM4SCC and KIX
// symbols, and 69-bar symbols built here and drawn through zint's DAFT code.
#include "postal_fixture.h"

namespace velk::codes::testing {
namespace {

class FourStateRead : public LinearImageTest {};

TEST_F(FourStateRead, ReadsZintLetters) {
  struct Case {
    int zint;
    const char* data;
    int32_t option18;
  };
  for (const Case& c : {Case{BARCODE_AUSPOST, "56439111", 37}, Case{BARCODE_AUSPOST, "56439111", 99},
                        Case{BARCODE_USPS_IMAIL, "01234567094987654321", 65},
                        Case{BARCODE_RM4SCC, "W1J0TR01", 99}, Case{BARCODE_KIX, "2500GG30250", 99}}) {
    const auto m = zintPostal(c.zint, c.data);
    const std::string letters = fourStateLetters(m);
    SCOPED_TRACE(letters);
    const auto reads = read(drawPostal(m), postalOptions(17, c.option18));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, letters);
  }
}

}  // namespace
}  // namespace velk::codes::testing
