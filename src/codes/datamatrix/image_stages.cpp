// Image stages of a run. Only the run set-up and the private copy are done here yet; the
// finder finds no symbol, so a run stores no record.
#include "codes/datamatrix/image_stages.h"

#include <cstring>

namespace velk::codes::datamatrix {

int32_t DM_PrepareImage(TDM_Decoder* d, int32_t rows, int32_t cols,
                        const uint8_t* const* rowPointers) {
  d->errorCode = 0;
  d->runStatus = 1;
  d->resultCount = 0;
  d->textOffset = 0;
  d->halfResolutionPass = false;
  d->pass = 1;
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  if (rows > d->maxRows || cols > d->maxCols) return -1;
  if (rows > 0 && cols > 0) {
    if (!rowPointers) return -1;
    for (int32_t r = 0; r < rows; ++r)
      if (!rowPointers[r]) return -1;
  }
  d->workRowsCount = d->fullRows = rows;
  d->workCols = d->fullCols = cols;
  d->callerRows = rowPointers;
  for (int32_t r = 0; r < rows && cols > 0; ++r) {
    uint8_t* row = d->image.get() + static_cast<size_t>(r) * cols;
    std::memcpy(row, rowPointers[r], cols);
    d->workRows[r] = row;
  }
  d->deep = d->options.imageMode > 2;
  d->secondSampling = d->options.imageMode > 1 && d->options.imageMode != 3;
  if (d->deep)
    for (int32_t r = 0; r < rows; ++r) d->deepRows[r] = d->workRows[r];
  d->tileSize = 25;
  if (rows > 2400) d->tileSize = rows / 96 + 1;
  if (96 * d->tileSize < cols) d->tileSize = cols / 96 + 1;
  d->moduleFraction = d->options.binarization == 5 ? 0.165f : 0.13f;
  d->sharpenLevel = 0;
  d->symbol.codewordsRead = 0;
  d->symbol.appendCount = d->symbol.appendPosition = -1;
  d->symbol.fileId1 = d->symbol.fileId2 = -1;
  return 0;
}

int32_t DM_TileLevels(TDM_Decoder*) { return 0; }
int32_t DM_TileBinarise(TDM_Decoder*) { return 0; }
int32_t DM_ScanCells(TDM_Decoder*, int32_t) { return 0; }
int32_t DM_NormaliseLocal(TDM_Decoder*) { return 0; }
int32_t DM_PrepareDots(TDM_Decoder*) { return 0; }

}  // namespace velk::codes::datamatrix
