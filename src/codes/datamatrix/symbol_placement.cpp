// ECC200 symbol sizes and the module order of the codewords.
#include <cstring>

#include "codes/datamatrix/symbol.h"

namespace velk::codes::datamatrix {

namespace {

struct SizeAttributes {
  int32_t rows, cols, regions, regionRows, regionCols, blocks, dataPerBlock, eccPerBlock;
};

// Square sizes first, then the rectangles. 144 x 144: the last two blocks carry 155 data.
constexpr SizeAttributes kSizes[30] = {
    {10, 10, 1, 8, 8, 1, 3, 5},         {12, 12, 1, 10, 10, 1, 5, 7},
    {14, 14, 1, 12, 12, 1, 8, 10},      {16, 16, 1, 14, 14, 1, 12, 12},
    {18, 18, 1, 16, 16, 1, 18, 14},     {20, 20, 1, 18, 18, 1, 22, 18},
    {22, 22, 1, 20, 20, 1, 30, 20},     {24, 24, 1, 22, 22, 1, 36, 24},
    {26, 26, 1, 24, 24, 1, 44, 28},     {32, 32, 4, 14, 14, 1, 62, 36},
    {36, 36, 4, 16, 16, 1, 86, 42},     {40, 40, 4, 18, 18, 1, 114, 48},
    {44, 44, 4, 20, 20, 1, 144, 56},    {48, 48, 4, 22, 22, 1, 174, 68},
    {52, 52, 4, 24, 24, 2, 102, 42},    {64, 64, 16, 14, 14, 2, 140, 56},
    {72, 72, 16, 16, 16, 4, 92, 36},    {80, 80, 16, 18, 18, 4, 114, 48},
    {88, 88, 16, 20, 20, 4, 144, 56},   {96, 96, 16, 22, 22, 4, 174, 68},
    {104, 104, 16, 24, 24, 6, 136, 56}, {120, 120, 36, 18, 18, 6, 175, 68},
    {132, 132, 36, 20, 20, 8, 163, 62}, {144, 144, 36, 22, 22, 10, 156, 62},
    {8, 18, 1, 6, 16, 1, 5, 7},         {8, 32, 2, 6, 14, 1, 10, 11},
    {12, 26, 1, 10, 24, 1, 16, 14},     {12, 36, 2, 10, 16, 1, 22, 18},
    {16, 36, 2, 14, 16, 1, 32, 24},     {16, 48, 2, 14, 22, 1, 49, 28},
};

const SizeAttributes* findSize(int32_t rows, int32_t cols) {
  for (const auto& s : kSizes)
    if (s.rows == rows && s.cols == cols) return &s;
  return nullptr;
}

// Reads codewords in the placement order; positions use the top-left origin of the
// placement algorithm, the mapping matrix the bottom-left one.
class CodewordReader {
 public:
  explicit CodewordReader(SymbolWork& w) : w_(w), nrow_(w.mappingRows), ncol_(w.mappingCols) {}

  void readAll() {
    int row = 4, col = 0;
    do {
      if (row == nrow_ && col == 0) corner(kCorner1);
      if (row == nrow_ - 2 && col == 0 && ncol_ % 4) corner(kCorner2);
      if (row == nrow_ - 2 && col == 0 && ncol_ % 8 == 4) corner(kCorner3);
      if (row == nrow_ + 4 && col == 2 && ncol_ % 8 == 0) corner(kCorner4);
      do {  // up and to the right
        if (inside(row, col) && !isRead(row, col)) utah(row, col);
        row -= 2;
        col += 2;
      } while (row >= 0 && col < ncol_);
      row += 1;
      col += 3;
      do {  // down and to the left
        if (inside(row, col) && !isRead(row, col)) utah(row, col);
        row += 2;
        col -= 2;
      } while (row < nrow_ && col >= 0);
      row += 3;
      col += 1;
    } while (row < nrow_ || col < ncol_);
  }

 private:
  // Corner shapes as (row, col) pairs; negative values count from the far end (-1 = last).
  using Shape = int[8][2];
  static constexpr Shape kCorner1 = {{-1, 0}, {-1, 1}, {-1, 2}, {0, -2},
                                     {0, -1}, {1, -1}, {2, -1}, {3, -1}};
  static constexpr Shape kCorner2 = {{-3, 0}, {-2, 0}, {-1, 0}, {0, -4},
                                     {0, -3}, {0, -2}, {0, -1}, {1, -1}};
  static constexpr Shape kCorner3 = {{-3, 0}, {-2, 0}, {-1, 0}, {0, -2},
                                     {0, -1}, {1, -1}, {2, -1}, {3, -1}};
  static constexpr Shape kCorner4 = {{-1, 0}, {-1, -1}, {0, -3}, {0, -2},
                                     {0, -1}, {1, -3},  {1, -2}, {1, -1}};

  uint8_t& at(int row, int col) { return w_.mapping[(nrow_ - 1 - row) * kMappingStride + col]; }
  bool inside(int row, int col) const { return row >= 0 && row < nrow_ && col >= 0 && col < ncol_; }
  bool isRead(int row, int col) { return at(row, col) == 255; }

  // Clears the codeword's log first: a module of a degenerate size leaves its entry at 0.
  void begin() {
    bits_ = 0;
    std::memset(&w_.moduleLog[w_.codewordsRead * 16], 0, 16);
  }
  void module(int row, int col, int bit) {
    if (row < 0) {
      row += nrow_;
      col += 4 - ((nrow_ + 4) % 8);
    }
    if (col < 0) {
      col += ncol_;
      row += 4 - ((ncol_ + 4) % 8);
    }
    if (row < 0 || row >= nrow_ || col < 0 || col >= ncol_) return;  // degenerate sizes only
    uint8_t& m = at(row, col);
    // The module colour is data: a set bit without a branch on it.
    bits_ |= static_cast<uint8_t>((m != 0) << (7 - bit));
    m = 255;
    uint8_t* log = &w_.moduleLog[w_.codewordsRead * 16 + bit * 2];
    log[0] = static_cast<uint8_t>(w_.rowMap[nrow_ - 1 - row]);
    log[1] = static_cast<uint8_t>(w_.colMap[col]);
  }
  void end() {
    if (w_.codewordsRead < kMaxCodewords) w_.codewords[w_.codewordsRead++] = bits_;
  }

  void utah(int row, int col) {
    if (w_.codewordsRead >= kMaxCodewords) return;
    if (row >= 2 && col >= 2) {
      utahInside(row, col);
      end();
      return;
    }
    begin();
    module(row - 2, col - 2, 0);
    module(row - 2, col - 1, 1);
    module(row - 1, col - 2, 2);
    module(row - 1, col - 1, 3);
    module(row - 1, col, 4);
    module(row, col - 2, 5);
    module(row, col - 1, 6);
    module(row, col, 7);
    end();
  }
  // Away from the top and left edges no module of the shape wraps and all lie inside (the
  // shape's corner is): the reads and log entries of module() without its tests, and every log
  // entry is written, so none needs clearing first.
  void utahInside(int row, int col) {
    static constexpr int kOffsets[8][2] = {{-2, -2}, {-2, -1}, {-1, -2}, {-1, -1},
                                           {-1, 0},  {0, -2},  {0, -1},  {0, 0}};
    uint8_t* log = &w_.moduleLog[w_.codewordsRead * 16];
    uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const int r = row + kOffsets[bit][0], c = col + kOffsets[bit][1];
      uint8_t& m = at(r, c);
      bits |= static_cast<uint8_t>((m != 0) << (7 - bit));
      m = 255;
      log[2 * bit] = static_cast<uint8_t>(w_.rowMap[nrow_ - 1 - r]);
      log[2 * bit + 1] = static_cast<uint8_t>(w_.colMap[c]);
    }
    bits_ = bits;
  }
  void corner(const Shape& shape) {
    if (w_.codewordsRead >= kMaxCodewords) return;
    begin();
    for (int bit = 0; bit < 8; ++bit) {
      const int r = shape[bit][0] < 0 ? nrow_ + shape[bit][0] : shape[bit][0];
      const int c = shape[bit][1] < 0 ? ncol_ + shape[bit][1] : shape[bit][1];
      module(r, c, bit);
    }
    end();
  }

  SymbolWork& w_;
  int nrow_, ncol_;
  uint8_t bits_ = 0;
};

}  // namespace

bool DM_IsValidSize(int32_t rows, int32_t cols) {
  if (rows < 8 || rows > 144) return false;
  return findSize(rows, cols) != nullptr;
}

bool DM_SetupSymbol(SymbolWork& work, const uint8_t* modules, int32_t rows, int32_t cols) {
  const SizeAttributes* size = findSize(rows, cols);
  if (!size) {
    work.symbolRows = rows;
    work.symbolCols = cols;
    work.regions = work.regionRows = work.regionCols = 0;
    work.blocks = work.dataPerBlock = work.eccPerBlock = work.blockLength = 0;
    work.totalData = 0;
    work.mappingRows = work.mappingCols = 0;
    return true;
  }
  work.symbolRows = size->rows;
  work.symbolCols = size->cols;
  work.regions = size->regions;
  work.regionRows = size->regionRows;
  work.regionCols = size->regionCols;
  work.blocks = size->blocks;
  work.dataPerBlock = size->dataPerBlock;
  work.eccPerBlock = size->eccPerBlock;
  work.blockLength = size->dataPerBlock + size->eccPerBlock;
  work.totalData = size->blocks * size->dataPerBlock - (size->blocks == 10 ? 2 : 0);

  int mappingRows = 0;
  for (int r = 0; r < rows; ++r) {
    const int m = r % (size->regionRows + 2);
    if (m != 0 && m != size->regionRows + 1) work.rowMap[mappingRows++] = r;
  }
  int mappingCols = 0;
  for (int c = 0; c < cols; ++c) {
    const int m = c % (size->regionCols + 2);
    if (m != 0 && m != size->regionCols + 1) work.colMap[mappingCols++] = c;
  }
  work.mappingRows = mappingRows;
  work.mappingCols = mappingCols;
  for (int r = 0; r < mappingRows; ++r) {
    const uint8_t* src = modules + work.rowMap[r] * kModuleStride;
    uint8_t* dst = work.mapping + r * kMappingStride;
    // 255 is the "already read" mark; any other finder-coloured value stays a 1 bit.
    for (int c = 0; c < mappingCols; ++c)
      dst[c] = src[work.colMap[c]] == 255 ? 254 : src[work.colMap[c]];
  }
  return true;
}

void DM_ReadCodewords(SymbolWork& work) {
  // Only the first codewordsRead codewords and their logs are read afterwards, and each is
  // written here, so nothing past them needs clearing.
  work.codewordsRead = 0;
  if (work.mappingRows <= 0 || work.mappingCols <= 0) return;
  CodewordReader(work).readAll();
}

}  // namespace velk::codes::datamatrix
