// The per-candidate driver: fitting, side identification, size, sampling and the ECC200 back
// end with its retries, and the best failed candidate of a pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codes/datamatrix/finder.h"

namespace velk::codes::datamatrix {

namespace {

// The record takes the current candidate whole.
void takeCandidate(TDM_Decoder* d, int32_t stage) {
  const DM_Candidate& c = d->candidate;
  BestFailure& b = d->bestFailure;
  b.stage = stage;
  b.sizeScore = c.sizeScore;
  b.cornerCount = c.cornerCount;
  std::memcpy(b.corners, c.corners, sizeof(b.corners));
  b.finderColour = c.finderColour;
  b.moduleRows = c.moduleRows;
  b.moduleCols = c.moduleCols;
  // The record keeps eight projective entries, so the candidate's ninth goes into grid[0].
  b.grid[0] = c.projective[8];
  b.grid[1] = c.gridOffsetA;
  b.grid[2] = c.gridOffsetB;
  std::memcpy(b.projective, c.projective, sizeof(b.projective));
  b.mirrored = c.mirrored;
  b.halfResolution = d->halfResolutionPass ? 1 : 0;
  b.callerPixels = d->callerPixels ? 1 : 0;
  // DM_ReadCandidate starts moduleRows and moduleCols at -1. Unclamped, a negative side would turn
  // into a huge byte count below; clamped to 0 it copies nothing, and 144 keeps the copy inside
  // modules.
  const int32_t mr = clampi(c.moduleRows, 0, kMaxModuleSide);
  const int32_t mc = clampi(c.moduleCols, 0, kMaxModuleSide);
  if (stage == 5) {
    std::memcpy(b.modules, d->moduleValues, static_cast<size_t>(mr) * mc);
    b.progress = d->symbol.codewordsRead;
  } else {
    std::memset(b.modules, 128, static_cast<size_t>(mr) * mc);
    b.progress = 0;
  }
}

void loseCorners(BestFailure& b) {
  b.cornerCount = 0;
  b.moduleRows = -1;
}

// A record at stage 0 stays frozen once the pass has stored a result.
bool disabledAndStored(const TDM_Decoder* d) {
  return d->bestFailure.stage == 0 && d->resultCount > 0;
}

// Failure at sampling.
void recordSamplingFailure(TDM_Decoder* d) {
  BestFailure& b = d->bestFailure;
  const DM_Candidate& c = d->candidate;
  if (disabledAndStored(d)) return;
  // The first failure of a pass without results leaves only its score, as the mark that later
  // candidates must beat.
  if (d->resultCount == 0 && b.stage == 1) {
    b.sizeScore = c.sizeScore;
    b.cornerCount = c.cornerCount;
    loseCorners(b);
    b.stage = 2;
    return;
  }
  if (c.cornerCount < 4) return;
  b.count = static_cast<int16_t>(d->resultCount);
  // Only a strictly lower score replaces a stage 2 record; one that got further is left alone.
  if (c.sizeScore < b.sizeScore && b.stage == 2) {
    takeCandidate(d, 2);
  } else if (b.stage == 1 || b.stage == 2) {
    loseCorners(b);
    b.stage = 2;
  }
}

// Failure at the size decision.
void recordSizeFailure(TDM_Decoder* d) {
  BestFailure& b = d->bestFailure;
  const DM_Candidate& c = d->candidate;
  if (disabledAndStored(d) || c.cornerCount < 4) return;
  b.count = static_cast<int16_t>(d->resultCount);
  // With a record at stage 2 and score 30, a candidate scoring 25 is taken whole. One scoring 35
  // moves the record to stage 3 without corners, and the score to beat stays 30.
  if (c.sizeScore < b.sizeScore && (b.stage == 2 || b.stage == 3)) {
    takeCandidate(d, 3);
  } else if (b.stage == 1 || b.stage == 2) {
    loseCorners(b);
    b.stage = 3;
  }
}

// Runs the back end on the sampled matrix, normal then mirrored; the corrected count or < 0.
int32_t decodeTries(TDM_Decoder* d, int32_t* stage) {
  DM_Candidate& c = d->candidate;
  const int32_t R = c.moduleRows, C = c.moduleCols;
  const int32_t hyp = d->options.hypotheses;
  *stage = 3;
  c.mirrored = 0;
  // Symbols are read with rows <= columns: 8 x 18 gets only this try, 18 x 8 only the transposed
  // one below, and a square gets both unless hypotheses rules one out.
  if (R <= C && hyp != 2 && DM_IsValidSize(R, C)) {
    *stage = 5;
    DM_SetupSymbol(d->symbol, c.modules, R, C);
    DM_ReadCodewords(d->symbol);
    const int32_t r = DM_DecodeBlocks(d->symbol);
    if (r >= 0) return r;
  }
  if (R >= C && hyp != 1 && DM_IsValidSize(C, R)) {
    DM_TransposeModules(d);
    *stage = 5;
    DM_SetupSymbol(d->symbol, c.modules, C, R);
    if (d->symbol.totalData == 0) return -1;
    DM_ReadCodewords(d->symbol);
    const int32_t r = DM_DecodeBlocks(d->symbol);
    if (r >= 0) {
      c.mirrored = 1;
      return r;
    }
  }
  return -1;
}

// Refuses decodes of small sizes whose timing fit was poor.
bool acceptable(const TDM_Decoder* d, int32_t r) {
  const DM_Candidate& c = d->candidate;
  // The score limit is 14, or 12 on a retry; a decode with at most one correction passes whatever
  // its score.
  if (c.sizeRows == 10 && c.sizeScore > 2 * (7 - d->retryFlag) && r > 1) return false;
  // A product of 144 covers both 12 x 12 and 8 x 18.
  if (c.sizeRows * c.sizeCols == 144 && c.sizeScore > 28 - 8 * d->retryFlag && r >= 3) return false;
  return true;
}

// One run of the retry loop: >= 0 decoded; sets *failed when a sampling attempt failed.
int32_t attemptsOnce(TDM_Decoder* d, bool* failed) {
  DM_Candidate& c = d->candidate;
  DM_DecideSize(d);
  const int32_t R = c.sizeRows, C = c.sizeCols;
  // Lower scores are better fits. The limit is 24 for 10 rows, 32 for 12 x 12, 33 for 14 x 14 and
  // 35 for 16 x 16; a retry lowers each by 6.
  const float limit = 6.0f * ((R == 10 ? 4 : 6) - d->retryFlag) - (R == 14 ? 3 : 0) -
                      (R * C == 256 ? 1 : 0) - (R * C == 144 ? 4 : 0);
  if (R < 0 || c.sizeScore >= limit) {
    // *failed keeps its value here, so a retry that stops at the size still reaches the reset of
    // retryFlag in retryLoop.
    recordSizeFailure(d);
    return -1;
  }
  const int32_t attempts = d->secondSampling ? 2 : 1;
  for (int32_t a = 0; a < attempts; ++a) {
    const bool sampled = DM_SampleModules(d, a == 1 ? 1 : 0);
    *failed = false;
    if (!sampled) {
      recordSamplingFailure(d);
      continue;
    }
    int32_t stage = 3;
    int32_t r = decodeTries(d, &stage);
    if (r < 0) {
      DM_KeepBestFailure(d, stage);
      // Only image modes from 5 up get the third way of sampling, and only its failure sets
      // *failed and so asks for a retry.
      if (d->options.imageMode < 5) continue;
      if (!DM_SampleModules(d, 2) || c.cornerCount == 0) {
        *failed = true;
        continue;
      }
      r = decodeTries(d, &stage);
      if (r < 0) {
        DM_KeepBestFailure(d, stage);
        *failed = true;
        continue;
      }
    }
    DM_DecodeData(d->symbol);
    DM_KeepBestFailure(d, 0);
    if (acceptable(d, r)) return r;
  }
  return -1;
}

int32_t retryLoop(TDM_Decoder* d) {
  // Declared outside the loop because a run can end without writing it. At most two runs happen,
  // as a failure with retryFlag at 1 ends the loop.
  bool failed = false;
  for (;;) {
    const int32_t r = attemptsOnce(d, &failed);
    if (r >= 0) return r;
    if (!failed) return r;
    if (d->retryFlag == 1) {
      d->retryFlag = 0;
      return r;
    }
    d->retryFlag = 1;
  }
}

// Side identification failed.
int32_t sidesFailed(TDM_Decoder* d) {
  BestFailure& b = d->bestFailure;
  // Here the candidate keeps its corners and the result is -1; otherwise they are dropped and the
  // result is -2.
  if (b.stage == 0 || b.stage > 2) return -1;
  d->candidate.cornerCount = 0;
  if (d->resultCount == 0 && b.stage == 1) {
    b.sizeScore = d->candidate.sizeScore;
    loseCorners(b);
    b.stage = 2;
  }
  return -2;
}

}  // namespace

void DM_KeepBestFailure(TDM_Decoder* d, int32_t stage) {
  BestFailure& b = d->bestFailure;
  const DM_Candidate& c = d->candidate;
  if (disabledAndStored(d)) return;
  if (stage == 0) {
    // Stage 0 is final for the functions here: each branch that raises the stage asks for 1 or
    // more.
    b.stage = 0;
    b.count = 0;
    return;
  }
  if (d->resultCount == 0 && b.stage == 1 && stage == 2) {
    b.sizeScore = c.sizeScore;
    b.cornerCount = c.cornerCount;
    b.stage = 2;
    loseCorners(b);
    return;
  }
  if (c.cornerCount < 4) return;
  b.count = static_cast<int16_t>(d->resultCount);
  // A replacement needs a better score and at least the same stage: a record at stage 5 with score
  // 20 yields to stage 5 with 12, but not to stage 3 with 10.
  if (c.sizeScore < b.sizeScore && stage >= b.stage && b.stage >= 2) {
    takeCandidate(d, stage);
  } else if (b.stage == 1 || b.stage == 2) {
    b.stage = stage;
    loseCorners(b);
  }
}

int32_t DM_ReadCandidate(TDM_Decoder* d) {
  DM_Candidate& c = d->candidate;
  c.sizeScore = 9999.0f;
  if (!DM_CheckCandidateBorder(d)) return -1;
  c.moduleRows = c.moduleCols = -1;
  const PointF* k = c.corners;
  // The longer arm of the L, measured by its larger coordinate difference, scales the edge fits.
  const float L = std::max({std::fabs(k[1].y - k[0].y), std::fabs(k[1].x - k[0].x),
                            std::fabs(k[1].y - k[2].y), std::fabs(k[1].x - k[2].x)});
  float u = std::max(0.2f, L / 864);
  const float f = d->moduleFraction;
  // For L = 432, u is 0.5 and the sweeps are 1.5/54, 4/108, 2.5/20 and 1.5/10.
  const float sweeps[4][2] = {{1.5f, L / 8}, {8 * u, L / 4}, {5 * u, 20}, {3 * u, 10}};
  for (const auto& s : sweeps)
    if (DM_FitEdges(d, s[0], s[1], 1.1f * f, 0) < 1) {
      c.cornerCount = 0;
      return -2;
    }
  DM_FitEdges(d, u, 0.7f, f, 0);
  if (!DM_IdentifyLSides(d)) return sidesFailed(d);

  const int32_t passes = d->options.option8 == 1 ? 3 : 2;
  for (int32_t p = 0; p < passes; ++p) {
    const int32_t r = retryLoop(d);
    // The last pass returns before the refinement, since no later pass would read the refined
    // corners.
    if (p == passes - 1) return r;
    PointF saved[4];
    std::memcpy(saved, c.corners, sizeof(saved));
    const int32_t savedCount = c.cornerCount;
    // Puts back the corners from before the refinement, so that giving up leaves the candidate as
    // the failed pass had it.
    auto endRefinement = [&]() {
      std::memcpy(c.corners, saved, sizeof(saved));
      c.cornerCount = savedCount;
      return savedCount == 0 ? -2 : r;
    };
    if (r >= 0) return r;
    DM_ExtendArms(d);
    // Completes the parallelogram from the extended arms, hence after DM_ExtendArms: C0 (20,20),
    // C1 (100,20) and C2 (100,100), as (y,x), give C3 (20,100).
    c.corners[3] = {c.corners[2].y + c.corners[0].y - c.corners[1].y,
                    c.corners[2].x + c.corners[0].x - c.corners[1].x};
    DM_RefineFourthCorner(d);
    if (DM_FitEdges(d, 0.6f, L / 8, 1.1f * f, 0) < 1) return endRefinement();
    // Once a refinement has set u to 4, the next one skips these wide fits.
    if (u < 4 && (DM_FitEdges(d, 6 * u, L / 4, 1.1f * f, 2) < 1 ||
                  DM_FitEdges(d, 3 * u, 10, 1.1f * f, 2) < 1))
      return endRefinement();
    DM_FitEdges(d, u, 0.7f, f, 0);
    float moved = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const float dy = c.corners[i].y - saved[i].y, dx = c.corners[i].x - saved[i].x;
      moved += dy * dy + dx * dx;
    }
    // A sum of 8 is each corner moving one pixel along both axes. With so little change and a
    // score above 41 (35 on a retry), another pass is not tried.
    if (moved <= 8 && c.sizeScore > 41 - 6 * d->retryFlag) return endRefinement();
    u = 4;
    if (!DM_IdentifyLSides(d)) return sidesFailed(d);
  }
  return -1;
}

}  // namespace velk::codes::datamatrix
