// The run of a PDF417 reader: image store, pass plan, the candidate loop of each pass, result
// storage, the best failed candidate and the time limit.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "codes/pdf417/pdf417_stage.h"
#include "codes/pdf417/pdf417_work.h"

namespace velk::codes {

namespace {

// Runs one image through a fixed series of passes and keeps what they read. Each pass scans for
// start and stop patterns, turns them into candidates and decodes those not already stored;
// successes go to the caller's array, while failures compete for a single bestFailure record. A
// pass tells the loop to go on, to finish or to stop on a limit. If no pass ends the run early,
// the best attempt is restored and measured.
struct Pass {
  int32_t threshold;
  int32_t lineMode;
};
struct Plan {
  const Pass* passes;
  int32_t count;
};
constexpr Pass kPlan0[] = {{40, 1}, {6, 2}, {24, 4}, {2, 2}};
constexpr Pass kPlan1[] = {{40, 1}, {4, 2}};
constexpr Pass kPlan2[] = {{40, 1}, {4, 2}, {24, 4}};

Plan planOf(int32_t preset) {
  // Any other preset, negative ones included, gets kPlan0. The counts must match the array
  // lengths, since runPdf417Image indexes by them.
  switch (static_cast<uint32_t>(preset)) {
    case 1:
      return {kPlan1, 2};
    case 2:
      return {kPlan2, 3};
    default:
      return {kPlan0, 4};
  }
}

// Next goes on to the following pass, Done ends the run with its work complete, and Stop ends it
// on a limit; the last two skip the choice of a best attempt.
enum class PassEnd { Next, Done, Stop };

void copyRecord(const Pdf417Result& from, Pdf417Result& to) {
  std::memcpy(to.textBuffer, from.textBuffer, sizeof to.textBuffer);
  std::memcpy(to.corners, from.corners, sizeof to.corners);
  to.info = from.info;
  // The copied pointers still lead into the source's buffer and must be turned to the copy's own.
  to.info.text = to.info.text2 = to.textBuffer;
}

void offerFailure(TPDF417_Decoder& d) {
  if (pdf417FailureBetter(d.scratch.info, d.bestFailure.info)) copyRecord(d.scratch, d.bestFailure);
}

bool repeatsStored(const TPDF417_Decoder& d, const Pdf417Candidate& c) {
  for (int32_t k = 0; k < d.runCount; ++k)
    if (pdf417Repeats(c, d.runResults[k], d.work->image.rows, d.work->image.cols)) return true;
  return false;
}

PassEnd runPass(TPDF417_Decoder& d, Pass pass) {
  Pdf417Work& w = *d.work;
  resetPdf417Quality(d);
  w.state.lineMode = pass.lineMode;
  const int32_t found = scanPdf417Pass(d, pass.threshold);
  notePdf417ScanExtremes(d);
  if (pdf417TimeUp(d)) return PassEnd::Stop;
  if (found < 0) {
    // A negative scan result is itself the failure code, so it is recorded like a failed
    // candidate.
    d.currentCode = found;
    fillPdf417Record(d, d.scratch);
    offerFailure(d);
  } else {
    convertPdf417Candidates(d);
    for (const Pdf417Candidate& candidate : w.candidates) {
      // The quality reset and the decoder work from state.current, so it must be set before them.
      w.state.current = candidate;
      if (repeatsStored(d, candidate)) continue;
      resetPdf417CandidateQuality(d);
      const int32_t code = decodePdf417Candidate(d);
      // Time is checked before the code is looked at, so a decode that ends too late is dropped
      // even if it succeeded.
      if (pdf417TimeUp(d)) return PassEnd::Stop;
      if (code < 0) {
        d.currentCode = code;
        if (w.state.located && !pdf417TimeUp(d)) measurePdf417Quality(d);
        fillPdf417Record(d, d.scratch);
        offerFailure(d);
        if (d.breakReason != 0) return PassEnd::Stop;
        continue;
      }
      d.currentCode = 0;
      // The candidate reset left this at 0; it must be raised before the record is graded into the
      // result.
      w.quality.record.decodeGrade = 4;
      measurePdf417Quality(d);
      addPdf417Attempt(d);
      // A symbol decoded while the array is already full is not stored, and the run ends.
      if (d.runCount >= d.runCapacity) return PassEnd::Done;
      Pdf417Result& stored = d.runResults[d.runCount++];
      resetPdf417Record(stored);
      fillPdf417Record(d, stored);
      if (d.settings.maxSymbols == 1) return PassEnd::Done;
    }
  }
  addPdf417Attempt(d);
  if (pdf417TimeUp(d)) return PassEnd::Stop;
  // The later passes look again, with lower thresholds and other samplings, for symbols not
  // yet read. Where everything this pass saw lies on symbols read, they would find those again
  // and skip them as repeats.
  return pdf417PassAllRead(d) ? PassEnd::Done : PassEnd::Next;
}

// Room for the candidates of a run; std::bad_alloc when maxSymbols asks too much.
void sizeCandidates(Pdf417Work& w, int32_t maxSymbols) {
  // The product is taken in 64 bits because it can exceed 32. One symbol gives 22 candidates;
  // 107374182 is the largest maxSymbols that passes the check below.
  const int64_t wanted = int64_t(std::max(maxSymbols, 0)) * 20 + 2;
  if (wanted > int64_t(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
  w.candidates.clear();
  if (size_t(wanted) > w.candidates.capacity()) {
    std::vector<Pdf417Candidate> grown;
    try {
      grown.reserve(size_t(wanted));
    } catch (const std::length_error&) {
      // PDF417_Decode refuses the call on bad_alloc alone, so an impossible length is reported the
      // same way.
      throw std::bad_alloc();
    }
    // Swapping after the reservation succeeded leaves the old list intact on failure.
    w.candidates.swap(grown);
  }
  w.candidateCapacity = size_t(wanted);
}

}  // namespace

bool pdf417FailureBetter(const TPDF417_Info& s, const TPDF417_Info& k) {
  // The first difference decides: located, then a known corrected count, then the lower count, so
  // 3 beats 7. After that a known row count, column count or level beats an unknown one. Equal
  // records give false, so the one already held stays.
  if ((s.located != 0) != (k.located != 0)) return s.located != 0;
  if ((s.corrected >= 0) != (k.corrected >= 0)) return s.corrected >= 0;
  if (s.corrected >= 0 && s.corrected != k.corrected) return s.corrected < k.corrected;
  for (auto field : {&TPDF417_Info::rows, &TPDF417_Info::columns, &TPDF417_Info::ecLevel}) {
    if (s.*field >= 1 && k.*field < 0) return true;
    if (k.*field >= 1 && s.*field < 0) return false;
  }
  return false;
}

Pdf417Work* createPdf417Work(int32_t side) {
  auto* w = new Pdf417Work();
  try {
    w->image.create(side);
    w->profile.assign(size_t(2) * size_t(side) + 10, 0);
    w->spans.reserve(size_t(2) * size_t(side) + 2);
    // A side of 5000 gives 1246 edges; short sides would go negative and are held at 0.
    w->edges.capacity = std::max(side / 4 - 4, 0);
    w->edges.pos.assign(size_t(w->edges.capacity) + 2, 0);
    w->edges.contrast.assign(size_t(w->edges.capacity) + 2, 0);
    for (auto* pool : {&w->startHits, &w->stopHits}) pool->reserve(kPdf417PoolSize);
    for (auto* list : {&w->startClusters, &w->stopClusters}) list->reserve(kPdf417PoolSize);
    for (auto* list : {&w->startFrame, &w->stopFrame}) list->reserve(kPdf417PoolSize);
    sizeCandidates(*w, 1);
  } catch (...) {
    delete w;
    throw;
  }
  return w;
}

void destroyPdf417Work(Pdf417Work* work) { delete work; }

void runPdf417Image(TPDF417_Decoder& d, int32_t rows, int32_t cols,
                    const uint8_t* const* rowPointers) {
  Pdf417Work& w = *d.work;
  d.currentCode = -1;
  d.breakReason = 0;
  // The timer starts before the image is stored, so that work counts towards the limit.
  startPdf417Timer(d);
  sizeCandidates(w, d.settings.maxSymbols);
  w.image.store(rows, cols, rowPointers, d.settings.prefilter);
  resetPdf417Quality(d);
  w.quality.historyCount = 0;
  resetPdf417Record(d.scratch);
  resetPdf417Record(d.bestFailure);
  // This also wipes the grey extremes set just above; runPass sets them again at the start of each
  // pass.
  w.state = Pdf417RunState{};

  const Plan plan = planOf(d.settings.preset);
  PassEnd end = PassEnd::Next;
  for (int32_t k = 0; k < plan.count && end == PassEnd::Next; ++k) end = runPass(d, plan.passes[k]);
  if (end == PassEnd::Next) {
    addPdf417Attempt(d);
    choosePdf417BestAttempt(d);
    if (w.state.located && !pdf417TimeUp(d)) measurePdf417Quality(d);
  }
  // A run that finished but took longer than a non-zero option5 is still marked as timed out, and
  // PDF417_Decode then reports no symbols.
  if (d.settings.option5 != 0 && pdf417ElapsedMs(d) > double(d.settings.option5)) d.breakReason = 1;
}

}  // namespace velk::codes
