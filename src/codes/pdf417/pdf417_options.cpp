// Options, presets, status texts and record resets of the PDF417 reader.
#include "codes/pdf417/pdf417_context.h"

namespace velk::codes {

// Maps reader codes to fixed texts, puts result records into the state of nothing found, and
// translates caller options into run settings. A reset record carries code -1 and its text, so one
// that is not filled afterwards reads as a failed search. PDF417_Decode copies the settings into
// the reader for a run, where the stored preset also picks the pass plan.
const char* pdf417StatusText(int32_t code) {
  switch (code) {
    case 0:
      return "OK";
    case -1:
    case -16:
      return "BarCode not found";
    case -4:
      return "Unknown Col Count";
    case -5:
      return "Unknown Row Count";
    case -6:
      return "Unknown Error Correction";
    case -7:
      return "Erasures Limit Error";
    case -8:
    case -17:
    case -18:
    case -19:
      return "RS Correction Error";
    case -9:
      return "Char Encodation Error";
    case -10:
      return "Not Found Start Pattern";
    case -11:
      return "Not Found Stop Pattern";
    case -12:
      return "Not Found Indicators";
    case -13:
      return "Geometry Error";
    case -99:
      return "Unsuffice memory";
    case -200:
      return "Non Initialized Library";
    default:
      return "??";
  }
}

const char* pdf417BreakText(int32_t reason) {
  switch (reason) {
    case 0:
      return "All Iinspected";
    case 1:
      return "Timeout";
    case 2:
      return "Terminated";
    default:
      return "*";
  }
}

void resetPdf417Record(Pdf417Result& record) {
  // Ending the string at its first byte is enough; the bytes behind it keep their old content.
  record.textBuffer[0] = 0;
  for (float& c : record.corners) c = 0;
  TPDF417_Info& info = record.info;
  info.rejectCode = -1;
  info.message = pdf417StatusText(-1);
  for (int32_t& c : info.corners) c = 0;
  info.located = 0;
  info.corrected = info.columns = info.rows = info.ecLevel = -1;
  info.length = 0;
  // Both pointers lead into this very record, so copying it elsewhere must set them again, as
  // copyRecord does.
  info.text = info.text2 = record.textBuffer;
  info.quality =
      TPDF417_Quality{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}

Pdf417Settings applyPdf417Options(const TPDF417_OptMode& o) {
  struct Preset {
    int32_t stored, trials, edgeRefine;
    uint8_t fitRows, tryAll;
    int32_t step;
  };
  Preset p{o.preset, 2, 5, 1, 1, 2};  // any other preset
  if (o.preset == 0) p = {0, 2, 4, 0, 1, 2};
  if (o.preset == 1) p = {1, 2, 2, 0, 0, 2};
  // Preset 99 is stored as 2, so planOf treats both alike.
  if (o.preset == 2 || o.preset == 99) p = {2, 3, 5, 1, 1, 1};

  Pdf417Settings s;  // the defaults
  s.maxSymbols = o.maxSymbols < 0 ? 0 : o.maxSymbols;
  s.preset = p.stored;
  s.codewordTrials = p.trials;
  s.edgeRefineLevel = p.edgeRefine;
  s.fitRowPositions = p.fitRows;
  s.tryAllOffsets = p.tryAll;
  s.option2 = o.option2 != 0 ? 1 : 0;
  s.option3 = o.option3;
  s.prefilter = o.prefilter;
  s.option5 = o.option5;
  // Below 1 the preset's own step counts: option6 of 0 gives 1 with preset 2, but 2 with preset 0.
  s.option6 = o.option6 < 1 ? p.step : o.option6;
  return s;
}

}  // namespace velk::codes
