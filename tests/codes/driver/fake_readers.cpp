/*
 * Puts captureless lambdas into the driver's reader table and lets them answer from one shared
 * script instead of reading images. A decode recognises its slot by the address of the handle,
 * logs itself and copies the results scripted for that turn into the slot's storage. getImageInfo
 * then reports the stored count, and getInfo builds the reader's own records, whose text pointers
 * lead into that storage. A slot therefore has to decode before its results are asked for, and its
 * next decode replaces them.
 */
#include "fake_readers.h"

#include <cstring>
#include <stdexcept>

namespace velk::test {

using namespace velk::codes;

namespace {

FakeScript script;

// Opaque handles: addresses of these, one per slot, and one per reader context.
std::array<int, kDecOptSlots> instances{};
std::array<int, 5> contexts{};
// Instances made so far; createDecOpt derives the slot from these, so the order of creation
// decides which script an instance follows.
int linearMade = 0, dmMade = 0;

// Per slot result storage; texts keep a three-byte identifier before them.
struct Storage {
  // Identifier, text and a closing NUL for each result; the records point three characters in.
  std::vector<std::vector<char>> bytes;
  // The same characters widened to 16 bits, which the QR records point to.
  std::vector<std::vector<uint16_t>> units;
  std::vector<TL_Info> linear;
  std::vector<TDM_Info> dm;
  std::vector<TQR_Info> qr;
  std::vector<TPDF417_Info> pdf;
  std::vector<TAZ_Info> az;
  int count = 0;
};
// Holds a slot's last decode until that slot decodes again; installFakeReaders does not clear it.
std::array<Storage, kDecOptSlots> storage;

// Each identifier must be exactly three characters long, because getInfo skips it with + 3. Slots
// without a case, the DataMatrix ones among them, get the default.
const char* identifierOf(int slot) {
  switch (slot) {
    case toIndex(DecOptSlot::LinearAll):
      return "]C0";
    case toIndex(DecOptSlot::LinearDataBar):
      return "]e0";
    case toIndex(DecOptSlot::LinearPharmacode):
      return "]X0";
    case toIndex(DecOptSlot::QR):
      return "]Q1";
    case toIndex(DecOptSlot::PDF417):
      return "]L2";
    case toIndex(DecOptSlot::Aztec):
      return "]z0";
    default:
      return "]d1";
  }
}

// Compares addresses and gives -1 for a handle that is no instance, null included.
int slotOf(const void* handle) {
  for (int s = 0; s < kDecOptSlots; ++s)
    if (handle == &instances[s]) return s;
  return -1;
}

// The body shared by all five readers. It writes the log first and the storage last, so a decode
// that throws is still logged but leaves the slot's earlier results in place.
int32_t decode(const void* handle, const uint8_t* const* rows, int32_t r, int32_t c) {
  const int slot = slotOf(handle);
  if (slot < 0) return -1;
  script.decodes.push_back(slot);
  // For 48 rows of 64 pixels this logs rows[24][32]; -1 stands for an image without rows or
  // columns.
  script.centrePixel.push_back(rows && r > 0 && c > 0 ? rows[r / 2][c / 2] : -1);
  // The zero-based turn of this decode. It is counted before the throw below, so a failing decode
  // uses up its turn too.
  const int n = script.decodeCount[slot]++;
  if (script.decodeThrows[slot]) throw std::runtime_error("reader fault");
  Storage& st = storage[slot];
  // Emptied even when the script has run out, so a later decode reports a count of 0.
  st = {};
  if (n < static_cast<int>(script.results[slot].size())) {
    const auto& list = script.results[slot][n];
    st.count = static_cast<int>(list.size());
    st.bytes.resize(list.size());
    st.units.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string id = identifierOf(slot);
      st.bytes[i].assign(id.begin(), id.end());
      st.bytes[i].insert(st.bytes[i].end(), list[i].text.begin(), list[i].text.end());
      st.bytes[i].push_back('\0');
      // The cast to uint8_t prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
      for (char ch : st.bytes[i]) st.units[i].push_back(static_cast<uint8_t>(ch));
    }
  }
  return script.decodeAnswer[slot];
}

// Calls make for each result of the slot's latest decode. decodeCount has already moved on, hence
// the - 1: after one decode it reads list[0]. It reads the script again while the caller sized its
// records from storage, so a test must not change the slot's results between decode and getInfo.
template <class Fn>
void fill(int slot, Fn&& make) {
  const auto& list = script.results[slot];
  const int n = script.decodeCount[slot] - 1;
  if (n < 0 || n >= static_cast<int>(list.size())) return;
  for (size_t i = 0; i < list[n].size(); ++i) make(list[n][i], i);
}

// A scripted length of 0 or more wins over the text's size, so the two may differ.
int32_t lengthOf(const FakeResult& r) {
  return r.length >= 0 ? r.length : static_cast<int32_t>(r.text.size());
}

// The attempt is counted even when it is scripted to fail and gives null.
void* context(int reader) {
  ++script.creates[reader];
  return script.failingCreate == reader ? nullptr : &contexts[reader];
}

void* instanceFor(int slot, int32_t firstOption) {
  script.optionFirst.push_back(firstOption);
  return &instances[slot];
}

}  // namespace

FakeScript& fakeScript() { return script; }

// With base 10 the corners are 10 to 17.
FakeResult fakeResult(const std::string& text, float base) {
  FakeResult r;
  r.text = text;
  for (int k = 0; k < 8; ++k) r.corners[k] = base + k;
  return r;
}

void installFakeReaders() {
  script = {};
  // Without this a second load would go on counting and give the linear instances other slots.
  linearMade = dmMade = 0;
  ReaderTable& t = readers();
  t.linear.createDecoder = [](int32_t, int32_t) { return static_cast<TL_DecOpt*>(context(0)); };
  t.linear.deleteDecoder = [](TL_DecOpt*) { ++script.deletes[0]; };
  t.linear.createDecOpt = [](TL_DecOpt*, const TL_OptMode* o) {
    // The n-th linear instance gets slot n, which relies on the linear slots being numbered from 0
    // in creation order. Two options share one log entry: 5 results and symbology 12 give 5012.
    return static_cast<TL_DecOpt*>(instanceFor(linearMade++, o->maxResults * 1000 + o->symbology));
  };
  t.linear.decode = [](TL_DecOpt* h, int32_t r, int32_t c, const uint8_t* const* p) {
    return decode(h, p, r, c);
  };
  t.linear.getImageInfo = [](TL_DecOpt* h) {
    // Static so that the pointer outlives the call; the next call overwrites it, whichever
    // instance asks.
    static TL_ImageInfo info;
    info = {storage[slotOf(h)].count, 0, 0};
    return &info;
  };
  t.linear.getInfo = [](TL_DecOpt* h, int32_t i) -> TL_Info* {
    const int slot = slotOf(h);
    Storage& st = storage[slot];
    // Each call rebuilds all records of the slot and then picks the i-th.
    st.linear.assign(st.count, TL_Info{});
    fill(slot, [&](const FakeResult& r, size_t k) {
      for (int j = 0; j < 8; ++j) st.linear[k].corners[j] = static_cast<int16_t>(r.corners[j]);
      // The record holds one byte, so a length of 300 arrives as 44.
      st.linear[k].length = static_cast<uint8_t>(lengthOf(r));
      st.linear[k].text = st.bytes[k].data() + 3;
      // The Pharmacode instance reads nothing else.
      if (slot == toIndex(DecOptSlot::LinearPharmacode))
        st.linear[k].symbology = static_cast<uint16_t>(LinearSymbology::Pharmacode);
    });
    return i >= 0 && i < st.count ? &st.linear[i] : nullptr;
  };

  t.dm.createDecoder = [](int32_t, int32_t) { return static_cast<TDM_Decoder*>(context(1)); };
  t.dm.deleteDecoder = [](TDM_Decoder** h) {
    ++script.deletes[1];
    *h = nullptr;
  };
  t.dm.createDecOpt = [](TDM_Decoder*, const TDM_OptMode* o) {
    static const int slots[3] = {toIndex(DecOptSlot::DataMatrix),
                                 toIndex(DecOptSlot::DataMatrixDeep),
                                 toIndex(DecOptSlot::DataMatrixAdd)};
    // Instances take the three slots in turn, so the fourth one made is DataMatrix again.
    return static_cast<TDM_DecOpt*>(instanceFor(slots[dmMade++ % 3], o->binarization));
  };
  t.dm.decode = [](TDM_DecOpt* h, int32_t r, int32_t c, const uint8_t* const* p) {
    return decode(h, p, r, c);
  };
  t.dm.getImageInfo = [](TDM_DecOpt* h) {
    static TDM_ImageInfo info;
    const int32_t count = storage[slotOf(h)].count;
    // The scripted status counts only for a decode without results; otherwise it is 0.
    info = {count, count > 0 ? 0 : script.dmStatus, 0, 0, 0};
    return &info;
  };
  t.dm.getInfo = [](TDM_DecOpt* h, int32_t i) -> TDM_Info* {
    const int slot = slotOf(h);
    Storage& st = storage[slot];
    st.dm.assign(st.count, TDM_Info{});
    fill(slot, [&](const FakeResult& r, size_t k) {
      // A byte copy, so the record's corners have to be floats like the script's; the linear and
      // PDF417 records convert each value instead.
      std::memcpy(st.dm[k].corners, r.corners.data(), sizeof st.dm[k].corners);
      st.dm[k].length = lengthOf(r);
      st.dm[k].data = st.bytes[k].data() + 3;
      st.dm[k].grade = r.grade;
      st.dm[k].decodeStatus = r.decodeStatus;
      st.dm[k].symbolRows = 12;
      st.dm[k].symbolCols = 14;
      st.dm[k].polarity = 255;
      st.dm[k].mirrored = 1;
      st.dm[k].halfResolution = 0;
    });
    return i >= 0 && i < st.count ? &st.dm[i] : nullptr;
  };

  t.qr.createDecoder = [](int32_t, int32_t) { return static_cast<TQR_Decoder*>(context(2)); };
  t.qr.deleteDecoder = [](TQR_Decoder*) { ++script.deletes[2]; };
  t.qr.createDecOpt = [](TQR_Decoder*, const TQR_OptMode* o) {
    return static_cast<TQR_DecOpt*>(instanceFor(toIndex(DecOptSlot::QR), o->maxSymbols));
  };
  t.qr.decode = [](TQR_DecOpt* h, int32_t r, int32_t c, const uint8_t* const* p) {
    return decode(h, p, r, c);
  };
  t.qr.getImageInfo = [](TQR_DecOpt* h) {
    static TQR_ImageInfo info;
    // Unlike the DataMatrix status, this one is reported whatever the count.
    info = {storage[slotOf(h)].count, script.qrStatus, 0, 0, 0, 0};
    return &info;
  };
  t.qr.getInfo = [](TQR_DecOpt* h, int32_t i) -> TQR_Info* {
    const int slot = slotOf(h);
    Storage& st = storage[slot];
    st.qr.assign(st.count, TQR_Info{});
    fill(slot, [&](const FakeResult& r, size_t k) {
      std::memcpy(st.qr[k].corners, r.corners.data(), sizeof st.qr[k].corners);
      st.qr[k].length = lengthOf(r);
      // The + 3 steps over three 16-bit units here, not three bytes.
      st.qr[k].text = st.units[k].data() + 3;
    });
    return i >= 0 && i < st.count ? &st.qr[i] : nullptr;
  };

  t.pdf.createDecoder = [](int32_t, int32_t) { return static_cast<TPDF417_DecOpt*>(context(3)); };
  t.pdf.deleteDecoder = [](TPDF417_DecOpt** h) {
    ++script.deletes[3];
    *h = nullptr;
  };
  t.pdf.createDecOpt = [](TPDF417_DecOpt*, const TPDF417_OptMode* o) {
    return static_cast<TPDF417_DecOpt*>(instanceFor(toIndex(DecOptSlot::PDF417), o->option6));
  };
  t.pdf.decode = [](TPDF417_DecOpt* h, int32_t r, int32_t c, const uint8_t* const* p) {
    return decode(h, p, r, c);
  };
  t.pdf.getImageInfo = [](TPDF417_DecOpt* h) {
    static TPDF417_ImageInfo info;
    info = {storage[slotOf(h)].count, 0, nullptr, 0, nullptr};
    return &info;
  };
  t.pdf.getInfo = [](TPDF417_DecOpt* h, int32_t i) -> TPDF417_Info* {
    const int slot = slotOf(h);
    Storage& st = storage[slot];
    st.pdf.assign(st.count, TPDF417_Info{});
    fill(slot, [&](const FakeResult& r, size_t k) {
      // The fraction is dropped: 2.7 becomes 2.
      for (int j = 0; j < 8; ++j) st.pdf[k].corners[j] = static_cast<int32_t>(r.corners[j]);
      st.pdf[k].length = lengthOf(r);
      st.pdf[k].text = st.bytes[k].data() + 3;
    });
    return i >= 0 && i < st.count ? &st.pdf[i] : nullptr;
  };

  t.az.createDecoder = [](int32_t, int32_t) { return static_cast<TAZ_Decoder*>(context(4)); };
  t.az.deleteDecoder = [](TAZ_Decoder** h) {
    ++script.deletes[4];
    *h = nullptr;
  };
  t.az.createDecOpt = [](TAZ_Decoder*, const TAZ_OptMode* o) {
    return static_cast<TAZ_DecOpt*>(instanceFor(toIndex(DecOptSlot::Aztec), o->maxSymbols));
  };
  t.az.decode = [](TAZ_DecOpt* h, int32_t r, int32_t c, const uint8_t* const* p) {
    return decode(h, p, r, c);
  };
  t.az.getImageInfo = [](TAZ_DecOpt* h) {
    static TAZ_ImageInfo info;
    info = {storage[slotOf(h)].count, 0};
    return &info;
  };
  t.az.getInfo = [](TAZ_DecOpt* h, int32_t i) -> TAZ_Info* {
    const int slot = slotOf(h);
    Storage& st = storage[slot];
    st.az.assign(st.count, TAZ_Info{});
    fill(slot, [&](const FakeResult& r, size_t k) {
      std::memcpy(st.az[k].corners, r.corners.data(), sizeof st.az[k].corners);
      st.az[k].length = lengthOf(r);
      st.az[k].text = st.bytes[k].data() + 3;
    });
    // As with the other readers, an index outside the stored count gives null.
    return i >= 0 && i < st.count ? &st.az[i] : nullptr;
  };
}

}  // namespace velk::test
