// Print-quality record of a PDF417 run: its resets, the hooks that fill it, the attempt history
// with the best attempt, the reflectance set-up and the grades of a result's quality block.
#include <algorithm>
#include <cmath>

#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

// Keeps one quality record for the symbol at hand and turns it into grades. A pass or candidate
// first resets the record, the note functions add grey extremes, corners and contrast, and
// gradePdf417Quality finally takes the symbol fields from the run state, derives percentages and
// writes a result's quality block. Attempts are copied into a bounded history, from which the best
// can be put back into record and state. A measure of -1 means not measured, and its grade is left
// out of the overall one.
constexpr float kPercent = 2.55f;  // grey levels per percent of reflectance

// The symbol fields the run state holds for the current attempt.
void syncFromState(TPDF417_Decoder& d) {
  const Pdf417RunState& s = d.work->state;
  Pdf417QualityRecord& q = d.work->quality.record;
  q.pass[0] = s.threshold;
  q.pass[1] = s.lineMode;
  q.located = s.located ? 1 : 0;
  q.mirrored = s.mirrored ? 1 : 0;
  q.corrected = s.corrected;
  q.rows = s.rows;
  q.columns = s.columns;
  q.ecLevel = s.ecLevel;
  q.code = d.currentCode;
}

// Carries over just the fields pdf417FailureBetter compares, so attempts and failed results are
// ranked by one rule.
TPDF417_Info rankOf(const Pdf417QualityRecord& q) {
  TPDF417_Info info{};
  info.located = q.located;
  info.corrected = q.corrected;
  info.rows = q.rows;
  info.columns = q.columns;
  info.ecLevel = q.ecLevel;
  return info;
}

// Grades compare rounded integers, so float noise cannot cost a grade: 69.999 becomes 7000 and
// still meets a limit of 7000.
int32_t hundredths(float v) { return int32_t(std::lround(double(v) * 100.0)); }
int32_t tenThousandths(float v) { return int32_t(std::lround(double(v) * 10000.0)); }

// Grade 4 .. 1 at or above the limits (in the units of v), else 0; -1 for an unmeasured value.
int32_t gradeAtLeast(int32_t v, bool measured, const int32_t (&limits)[4]) {
  if (!measured) return -1;
  // The limits must run from strictest to weakest, because the first one met decides. A contrast
  // of 56 percent arrives as 5600, misses 7000, meets 5500 at k = 1 and gets grade 3.
  for (int32_t k = 0; k < 4; ++k)
    if (v >= limits[k]) return 4 - k;
  return 0;
}

float fraction(float percent) {
  if (percent < 0) return -1;
  return percent > 100 ? 1.0f : percent / 100.0f;
}

// The share of the error-correction capacity the decode left over.
float unusedCorrection(const Pdf417QualityRecord& q) {
  if (q.ecCount < 1 || q.corrected < 0 || q.erasures < 0) return -1;
  const int32_t errors = q.corrected - q.erasures;
  // corrected includes the erasures. An erasure uses one unit of capacity, an error two. With
  // ecCount 32, corrected 6 and erasures 2 there are 4 errors, so 32 - 8 - 2 = 22 units are left
  // and the share is 0.6875.
  const int32_t left = q.ecCount - 2 * errors - q.erasures;
  if (left < 0 || errors < 0) return 0;
  return float(left) / float(q.ecCount);
}

}  // namespace

// Leaves corners, symbol fields and decodeGrade alone, so measuring can drop its values when time
// runs out without losing the attempt.
void clearPdf417QualityMeasures(Pdf417QualityRecord& q) {
  q.scanMin = q.scanMax = q.sampleMin = q.sampleMax = -1;
  for (float* f : {&q.Rmin, &q.Rmax, &q.threshold, &q.SC, &q.ECmin, &q.edgeEC, &q.MOD, &q.ERNmax,
                   &q.defects, &q.decodability, &q.aspect})
    *f = -1;
}

void clearPdf417QualityRecord(Pdf417QualityRecord& q) {
  q = Pdf417QualityRecord{};
  clearPdf417QualityMeasures(q);
  q.decodeGrade = 0;
  q.corrected = q.ecCount = q.erasures = -1;
  q.rows = q.columns = q.ecLevel = -1;
  q.code = -1;
}

void resetPdf417Quality(TPDF417_Decoder& d) {
  clearPdf417QualityRecord(d.work->quality.record);
  // The extremes start crossed; if they are still crossed after a scan, notePdf417ScanExtremes
  // takes nothing from it.
  d.work->state.profileMin = 255;
  d.work->state.profileMax = 0;
}

void resetPdf417CandidateQuality(TPDF417_Decoder& d) {
  Pdf417Work& w = *d.work;
  Pdf417QualityRecord& q = w.quality.record;
  // The scan extremes belong to the whole pass, so they must outlive the clearing for each
  // candidate.
  const int32_t scanMin = q.scanMin, scanMax = q.scanMax;
  clearPdf417QualityRecord(q);
  q.scanMin = scanMin;
  q.scanMax = scanMax;
  for (int32_t k = 0; k < 4; ++k) {
    q.corners[k][0] = w.state.current.inner[k].line;
    q.corners[k][1] = w.state.current.inner[k].pos;
  }
  q.noStop = w.state.current.noStop;
}

void notePdf417ScanExtremes(TPDF417_Decoder& d) {
  const Pdf417RunState& s = d.work->state;
  if (!d.settings.option2 || s.profileMin > s.profileMax) return;
  d.work->quality.record.scanMin = s.profileMin;
  d.work->quality.record.scanMax = s.profileMax;
}

void notePdf417QualityQuad(TPDF417_Decoder& d, const Pdf417Quad& quad) {
  Pdf417QualityRecord& q = d.work->quality.record;
  for (int32_t k = 0; k < 4; ++k) {
    q.corners[k][0] = quad.q[k].line;
    q.corners[k][1] = quad.q[k].pos;
    q.corners[k][2] = 0;
  }
  q.noStop = d.work->state.current.noStop;
}

void notePdf417Aspect(TPDF417_Decoder& d, float rowHeightOverModule) {
  // The reciprocal reaches 200 at 0.005, so the value stays at that cap below it and a height of
  // zero is never divided by.
  d.work->quality.record.aspect =
      rowHeightOverModule >= 0.005f ? 1.0f / rowHeightOverModule : 200.0f;
}

void notePdf417Trial(TPDF417_Decoder& d, int32_t lowest, int32_t highest, int32_t edgeContrast) {
  Pdf417QualityRecord& q = d.work->quality.record;
  if (q.sampleMin < 0 || lowest < q.sampleMin) q.sampleMin = lowest;
  if (q.sampleMax < 0 || highest > q.sampleMax) q.sampleMax = highest;
  // A negative contrast means none was found; the grey extremes above still count.
  if (edgeContrast < 0) return;
  const float ec = float(edgeContrast) / kPercent;
  if (q.ECmin < 0 || ec < q.ECmin) q.ECmin = ec;
}

void addPdf417Attempt(TPDF417_Decoder& d) {
  Pdf417QualityWork& qw = d.work->quality;
  // Synchronising before the check for a full history keeps the record current even when no entry
  // can be added.
  syncFromState(d);
  if (qw.historyCount >= kPdf417QualityHistory) return;
  Pdf417QualityRecord entry = qw.record;
  // Just the history copy gets a code when a located symbol has none yet: -12 if its size or level
  // is unknown, otherwise -7.
  if (entry.located && entry.code == -1)
    entry.code = entry.rows < 1 || entry.columns < 1 || entry.ecLevel < 0 ? -12 : -7;
  qw.history[qw.historyCount++] = entry;
}

void choosePdf417BestAttempt(TPDF417_Decoder& d) {
  Pdf417QualityWork& qw = d.work->quality;
  syncFromState(d);
  Pdf417QualityRecord best = qw.record;
  for (int32_t k = 0; k < qw.historyCount; ++k)
    if (pdf417FailureBetter(rankOf(qw.history[k]), rankOf(best))) best = qw.history[k];
  qw.record = best;
  // syncFromState will overwrite the record from the state again, so the choice would be lost
  // unless it is written back here.
  Pdf417RunState& s = d.work->state;
  s.located = best.located != 0;
  s.rows = best.rows;
  s.columns = best.columns;
  s.ecLevel = best.ecLevel;
  s.corrected = best.corrected;
  d.currentCode = best.code;
}

void setUpPdf417Reflectance(Pdf417QualityRecord& q) {
  if (q.scanMin >= 0 && q.scanMax >= 0) {
    q.Rmin = float(q.scanMin) / kPercent;
    q.Rmax = float(q.scanMax) / kPercent;
  }
  // Extremes from the trials take precedence over those of the pass scan when both exist.
  if (q.sampleMin >= 0 && q.sampleMax >= 0) {
    q.Rmin = float(q.sampleMin) / kPercent;
    q.Rmax = float(q.sampleMax) / kPercent;
  }
  if (q.Rmax > 100) q.Rmax = 100;
  if (q.Rmin < 0 || q.Rmax < 0) return;
  // With Rmin 20 and Rmax 80 the threshold is 50 and SC is 60; an edge contrast of 30 then gives a
  // MOD of 50.
  q.threshold = (q.Rmin + q.Rmax) / 2;
  q.SC = q.Rmax - q.Rmin;
  // Flat samples give no contrast to relate modulation and defects to.
  if (!(q.SC > 0)) return;
  // This function runs before and after measuring. An outer edge weaker than the known contrast
  // replaces ECmin and MOD; otherwise a MOD already derived is kept.
  if (q.edgeEC >= 0 && (q.ECmin < 0 || q.edgeEC < q.ECmin)) {
    q.ECmin = q.edgeEC;
    q.MOD = std::min(q.edgeEC * 100 / q.SC, 100.0f);
  } else if (q.MOD < 0 && q.ECmin >= 0) {
    q.MOD = std::min(q.ECmin * 100 / q.SC, 100.0f);
  }
  if (q.ERNmax >= 0) q.defects = q.ERNmax * 100 / q.SC;
}

TPDF417_Quality gradePdf417Record(const Pdf417QualityRecord& q) {
  TPDF417_Quality g{};
  g.SC = q.SC;
  g.Rmin = q.Rmin;
  g.Rmax = q.Rmax;
  g.threshold = q.threshold;
  g.ECmin = q.ECmin;
  g.MOD = q.MOD < 0 ? -1 : q.MOD / 100;
  g.defects = q.defects < 0 ? -1 : q.defects / 100;
  g.decodability = fraction(q.decodability);
  g.aspect = q.aspect;
  g.UEC = unusedCorrection(q);

  const int32_t decode = q.decodeGrade;
  const int32_t sc = gradeAtLeast(hundredths(q.SC), q.SC >= 0, {7000, 5500, 4000, 2000});
  const int32_t rmin =
      q.Rmin < 0 || q.Rmax < 0 ? -1 : (2 * hundredths(q.Rmin) <= hundredths(q.Rmax) ? 4 : 0);
  const int32_t ecmin = q.ECmin < 0 ? -1 : (hundredths(q.ECmin) >= 1500 ? 4 : 0);
  const int32_t mod = gradeAtLeast(hundredths(q.MOD), q.MOD >= 0, {7000, 6000, 5000, 4000});
  // Defects grade downwards: the limits are upper bounds.
  const int32_t defects =
      gradeAtLeast(-hundredths(q.defects), q.defects >= 0, {-1500, -2000, -2500, -3000});
  const int32_t decodability =
      gradeAtLeast(tenThousandths(g.decodability), g.decodability >= 0, {6200, 5000, 3700, 2500});
  const int32_t uec = gradeAtLeast(tenThousandths(g.UEC), g.UEC >= 0, {6200, 5000, 3700, 2500});

  // The lowest measured grade wins. A decodeGrade of 0, as the reset leaves it, therefore pulls
  // the overall grade to 0.
  int32_t overall = -1;
  for (int32_t grade : {std::min(decode, 5), sc, rmin, ecmin, mod, defects, decodability, uec})
    if (grade >= 0 && (overall < 0 || grade < overall)) overall = grade;

  g.decodeGrade = float(decode);
  g.scGrade = float(sc);
  g.rminGrade = float(rmin);
  g.ecminGrade = float(ecmin);
  g.modGrade = float(mod);
  g.defectsGrade = float(defects);
  g.decodabilityGrade = float(decodability);
  g.uecGrade = float(uec);
  g.overallGrade = float(overall);
  return g;
}

void gradePdf417Quality(TPDF417_Decoder& d, Pdf417Result& record) {
  syncFromState(d);
  Pdf417QualityRecord& q = d.work->quality.record;
  setUpPdf417Reflectance(q);
  record.info.quality = gradePdf417Record(q);
}

}  // namespace velk::codes
