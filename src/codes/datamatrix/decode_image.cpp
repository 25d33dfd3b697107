// The order of the passes of one run.
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/image_stages.h"

namespace velk::codes::datamatrix {

namespace {

// Scan with the light-finder polarity only, as the dot pass needs.
int32_t scanLightFinder(TDM_Decoder* d, int32_t pass) {
  const int32_t saved = d->options.polarity;
  d->options.polarity = 2;
  const int32_t result = DM_ScanCells(d, pass);
  d->options.polarity = saved;
  return result;
}

}  // namespace

int32_t DM_DecodeImage(TDM_DecOpt* o, int32_t rows, int32_t cols,
                       const uint8_t* const* rowPointers) {
  TDM_Decoder* d = o->decoder;
  if (!d) return 0;
  o->info.count = 0;
  o->info.status = 1;  // no stage reached yet; a refused image keeps no earlier run's status
  o->info.field4 = 0;
  d->options = o->options;
  d->text = o->text;
  d->textSize = o->textSize;
  d->results = o->results;
  d->halfResolution = o->halfResolution;
  d->runStatus = 1;

  if (DM_PrepareImage(d, rows, cols, rowPointers) != 0) return 0;
  o->info.field4 = d->sharpenLevel;

  const int32_t resolution = d->options.resolutionMode;
  int32_t result = 0;
  if (resolution != 1) {
    if (DM_TileLevels(d) != 0 || DM_TileBinarise(d) != 0) return 0;
    result = DM_ScanCells(d, 1);
    if (d->runStatus != 0 && d->options.imageMode >= 5) {
      DM_NormaliseLocal(d);
      result = DM_ScanCells(d, 2);
    }
    o->info.status = d->runStatus;
    if (result > 0) o->info.count = result;
    o->info.error = d->errorCode;
    if (d->runStatus == 0) return result;
  }
  if (resolution != 1 && resolution != 3) return result;

  if (d->runStatus == 0 || !o->halfResolution) return result;
  result = 0;
  d->halfResolutionPass = true;
  d->pass = 1;
  if (d->deep) d->nearMissCount = 0;
  if (DM_PrepareDots(d) != 0 || DM_TileLevels(d) != 0 || DM_TileBinarise(d) != 0)
    result = -1;
  else
    result = scanLightFinder(d, 1);
  if (d->runStatus != 0 && d->options.imageMode >= 5) {
    d->pass = 2;
    // Publishing a full-resolution best failure resets the flag; this scan is a dot scan.
    d->halfResolutionPass = true;
    if (DM_PrepareDots(d) != 0 || DM_NormaliseLocal(d) != 0) {
      result = -1;
    } else {
      result = scanLightFinder(d, 2);
    }
  }
  o->info.status = d->runStatus;
  if (result >= 0) o->info.count = result;
  o->info.error = d->errorCode;
  return result;
}

}  // namespace velk::codes::datamatrix
