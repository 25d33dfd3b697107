// DataMatrix read rate and median time per image, Velk64 (the search velk-read runs, and each
// of the driver's DataMatrix option sets on its own) beside libdmtx and zxing-cpp, on a
// generated set per condition and on real images when present.
#include <ZXing/ReadBarcode.h>
#include <dmtx.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "codes/codes.h"
#include "codes/datamatrix/datamatrix.h"
#include "codes/driver.h"
#include "harness.h"
#include "core/core.h"
#include "render_fixture.h"
#include "support/temp_folder.h"

namespace {

using namespace velk::test;
using velk::bench::NamedReader;
using velk::bench::Sample;
using velk::bench::Set;
using Texts = std::vector<std::string>;

Texts readVelk(const Sample& s) {
  Texts out;
  for (const auto& f : velk::codes::searchImage(s.image, depthOfSearch.load()))
    out.push_back(f.code.text);
  return out;
}

// One of the driver's DataMatrix instances on its own (the search above stops at the first
// instance that reads something).
Texts readInstance(const Sample& s, int slot) {
  auto* o = static_cast<TDM_DecOpt*>(pDecOpts[slot]);
  std::vector<const uint8_t*> rows(s.image.rows);
  for (int y = 0; y < s.image.rows; ++y) rows[y] = s.image.ptr<uint8_t>(y);
  DM_Decode(o, s.image.rows, s.image.cols, rows.data());
  Texts out;
  for (int32_t i = 0; i < DM_GetImageInfo(o)->count; ++i) {
    const TDM_Info* r = DM_GetInfo(o, i);
    if (r && r->decodeStatus >= 0) out.emplace_back(r->data, r->length);
  }
  return out;
}

Texts readDmtx(const Sample& s) {
  Texts out;
  DmtxImage* img = dmtxImageCreate(s.image.data, s.image.cols, s.image.rows, DmtxPack8bppK);
  if (!img) return out;
  DmtxDecode* dec = dmtxDecodeCreate(img, 1);
  // The peer searches until told to stop; a bound keeps images without a symbol finite.
  DmtxTime until = dmtxTimeAdd(dmtxTimeNow(), 1000);
  while (dec && out.empty()) {
    DmtxRegion* reg = dmtxRegionFindNext(dec, &until);
    if (!reg) break;
    if (DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined)) {
      out.emplace_back(reinterpret_cast<const char*>(msg->output), msg->outputIdx);
      dmtxMessageDestroy(&msg);
    }
    dmtxRegionDestroy(&reg);
  }
  if (dec) dmtxDecodeDestroy(&dec);
  dmtxImageDestroy(&img);
  return out;
}

void appendUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// ISO 8859-5: Latin-1 up to 0xA0, Cyrillic above but for three signs.
uint32_t iso8859_5(uint8_t b) {
  if (b <= 0xA0 || b == 0xAD) return b;
  if (b == 0xF0) return 0x2116;
  if (b == 0xFD) return 0xA7;
  return 0x360 + b;
}

// The corpus holds texts as UTF-8; the reader gives a symbol's bytes with each ECI as a
// backslash and six digits. A text with an ECI is turned into UTF-8 for the comparison: bytes
// before any ECI and under ECI 3 are Latin-1, under ECI 7 ISO 8859-5, under ECI 26 UTF-8
// already; under any other ECI they stay as read. Texts without an ECI are compared as read.
std::string eciAsUtf8(const std::string& text) {
  auto escapeAt = [&](size_t i) {
    if (text[i] != '\\' || i + 7 > text.size()) return false;
    for (size_t k = i + 1; k < i + 7; ++k)
      if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    return true;
  };
  bool any = false;
  for (size_t i = 0; i < text.size() && !any; ++i) any = escapeAt(i);
  if (!any) return text;
  std::string out;
  int eci = 3;
  for (size_t i = 0; i < text.size(); ++i) {
    if (escapeAt(i)) {
      eci = std::stoi(text.substr(i + 1, 6));
      i += 6;
      continue;
    }
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (eci == 3 || b < 0x80)
      appendUtf8(out, b);
    else if (eci == 7)
      appendUtf8(out, iso8859_5(b));
    else
      out += static_cast<char>(b);
  }
  return out;
}

bool sameWithEci(const std::string& read, const std::string& expected) {
  return eciAsUtf8(read) == expected;
}

Texts readZXing(const Sample& s) {
  return velk::bench::readZXing(s.image, ZXing::BarcodeFormat::DataMatrix);
}

// Generated symbols: sizes x rotations per condition.
std::vector<Set> generatedSets() {
  const std::vector<std::string> texts = {
      "A1B2C3", "Lot 4711 exp 2027-03 serial 000123",
      std::string(120, 'x').replace(0, 20, "Velk64 long payload ")};
  const std::vector<double> angles = {0, 17, 90, 133, 250};
  const int modulePx = 5;
  std::vector<Set> sets;
  for (const std::string cond : {"clean", "blur", "noise", "lowcontrast", "perspective"}) {
    Set set{"generated/" + cond, {}, {}};
    int seed = 1;
    for (const auto& text : texts)
      for (double a : angles) {
        const ModuleMatrix m = encodeDataMatrix(text);
        if (!m.ok()) continue;
        cv::Mat img = render(m, modulePx, a, false).image;
        cv::copyMakeBorder(img, img, 20, 20, 20, 20, cv::BORDER_CONSTANT, cv::Scalar(255));
        cv::RNG rng(seed++);
        set.samples.push_back({degrade(img, cond, modulePx, rng).clone(), text,
                               text.substr(0, 12) + "@" + std::to_string(int(a))});
      }
    sets.push_back(std::move(set));
  }
  // Dot-printed symbols: every dark module a round dot, 8 px pitch, 5 px dots.
  Set dots{"generated/dotty", {}, {}};
  for (const auto& text : texts)
    for (double a : angles) {
      const ModuleMatrix m = encodeDataMatrix(text);
      if (!m.ok()) continue;
      cv::Mat img = renderDots(m, 8, 5, a);
      cv::copyMakeBorder(img, img, 20, 20, 20, 20, cv::BORDER_CONSTANT, cv::Scalar(255));
      dots.samples.push_back(
          {img.clone(), text, text.substr(0, 12) + "@" + std::to_string(int(a))});
    }
  sets.push_back(std::move(dots));
  return sets;
}

}  // namespace

int main(int argc, char** argv) {
  TempFolder data;  // the engine reads (and may write) its settings there
  PathToSaveFiles = data.path();
  if (ReloadLibraryDM() != ReturnCode::Ok) {
    std::fprintf(stderr, "bench_codes: the code engine could not be loaded\n");
    return 1;
  }
  for (auto& on : OptCodeOn) on = false;
  OptCodeOn[toIndex(velk::codes::CodeOn::DataMatrix)] = true;

  std::vector<Set> sets = generatedSets();
  // VELK_DM_WRITE=FOLDER writes the generated images there and ends.
  if (velk::bench::writeSetsIfAsked(sets, "VELK_DM_WRITE")) return 0;
  for (const auto& folder : velk::bench::corpusFolders("datamatrix-"))
    sets.push_back(velk::bench::corpusSet(folder, sameWithEci));

  // "velk64" is the driver's search (normal set, then deep, then add-on while nothing is read);
  // the three option sets also run on their own.
  const std::vector<NamedReader> readers = {
      {"velk64", readVelk},
      {"velk64-normal",
       [](const Sample& s) {
         return readInstance(s, toIndex(velk::codes::DecOptSlot::DataMatrix));
       }},
      {"velk64-deep",
       [](const Sample& s) {
         return readInstance(s, toIndex(velk::codes::DecOptSlot::DataMatrixDeep));
       }},
      {"velk64-add",
       [](const Sample& s) {
         return readInstance(s, toIndex(velk::codes::DecOptSlot::DataMatrixAdd));
       }},
      {"libdmtx", readDmtx, true},
      {"zxing", readZXing, true}};
  velk::bench::runAll(sets, readers, &argc, argv);
  DisconnectDM();
  return 0;
}
