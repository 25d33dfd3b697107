// velk-read --trace-databar IMAGE...: the DataBar region path's stages for each image, read by
// one linear reader instance with the code engine's DataBar options: each region tried (centre,
// direction, score), each sweep of it (the direction its scan lines take), each scan line (its
// ends, contrast, widths, the dispatcher's result and the finder values it left), and each
// sweep's outcome with the characters voted so far (omni and Limited slots, every Expanded
// symbol length with a filled slot), then the stored results.
#include "trace_databar.h"

#include <cstdio>
#include <opencv2/core/mat.hpp>

#include "codes/common/engine_flag.h"
#include "codes/gs1/gs1.h"
#include "codes/linear/linear.h"
#include "codes/linear/linear_context.h"
#include "image_files.h"

namespace velk::codes {

namespace {

void printSlots(const char* name, const TRSS_VoteSlot* slots, int32_t first, int32_t count) {
  bool any = false;
  for (int32_t c = first; c < first + count; ++c) any = any || slots[c].count > 0;
  if (!any) return;
  std::printf("    votes %s:", name);
  for (int32_t c = first; c < first + count; ++c)
    std::printf(" [%d]%d x%d", c, slots[c].value, slots[c].count);
  std::printf("\n");
}

void printVotes(const TRSS_State& s) {
  printSlots("omni", s.votes.omni.slots, 1, 4);
  printSlots("limited", s.votes.limited.slots, 0, 3);
  for (int32_t h = 0; h < kRSSHypotheses; ++h) {
    char name[32];
    std::snprintf(name, sizeof name, "expanded/%d", h + kRSSFirstHypothesis);
    printSlots(name, s.votes.expanded[h].slots, 0, h + kRSSFirstHypothesis);
  }
}

void onEvent(const TL_Decoder* decoder, TRSS_TraceEvent event, const TRSS_TraceScan* scan,
             const TL_Region* region, void*) {
  const TL_Decoder& d = *decoder;
  const TRSS_State& s = d.rssState;
  switch (event) {
    case TRSS_TraceEvent::Region:
      std::printf("region centre %d,%d dir %d,%d score %d round %d\n", region->centreRow,
                  region->centreCol, region->dirRow, region->dirCol, region->score, s.regionRound);
      break;
    case TRSS_TraceEvent::Sweep:
      std::printf("  sweep dir %d,%d\n", region->dirRow, region->dirCol);
      break;
    case TRSS_TraceEvent::Scan: {
      std::printf("   line %d (%d,%d)-(%d,%d) contrast %d result %d", scan->line, scan->row1,
                  scan->col1, scan->row2, scan->col2, scan->contrast, scan->result);
      // -2: the line failed before its widths; -3: its grey range left the region's.
      if (scan->result == -2 || scan->result == -3) {
        std::printf(scan->result == -3 ? " (off the region)\n" : "\n");
        break;
      }
      std::printf(" finders");
      for (int32_t i = 0; i < kRSSLastReads && s.lastRead[i] != -2; ++i)
        std::printf(" %d", s.lastRead[i]);
      std::printf(" consistent %d widths %d:", s.consistent, d.widthCount);
      for (int32_t i = 0; i < d.widthCount; ++i) std::printf(" %.1f", d.widthsBackup[i]);
      std::printf("\n");
      break;
    }
    case TRSS_TraceEvent::Outcome:
      std::printf("  outcome %d kind %d\n", scan->result, s.regionSymbology);
      printVotes(s);
      break;
  }
}

}  // namespace

int traceDataBar(const std::vector<std::string>& files) {
  markCodeEngineStarted();
  // The code engine's DataBar instance: every DataBar kind, up to 10 results.
  TL_OptMode options = kLinearCreateDefaults;
  options.maxResults = 10;
  options.symbology = 0x380000;
  TL_DecOpt* handle = L_CreateDecoder(0, 0);
  TL_DecOpt* instance = handle ? L_CreateDecOpt(handle, &options) : nullptr;
  if (!instance) {
    std::fprintf(stderr, "velk-read: the linear reader could not be created\n");
    L_DeleteDecoder(handle);
    return 1;
  }
  const int rc = forEachImage(files, [&](const std::string& file, const cv::Mat& image) {
    std::printf("image %s %dx%d\n", file.c_str(), image.cols, image.rows);
    std::vector<const uint8_t*> rows(image.rows);
    for (int r = 0; r < image.rows; ++r) rows[r] = image.ptr<uint8_t>(r);
    instance->decoder->rssState.trace = onEvent;
    const int32_t value = L_Decode(instance, image.rows, image.cols, rows.data());
    instance->decoder->rssState.trace = nullptr;
    const TL_ImageInfo* info = value < 0 ? nullptr : L_GetImageInfo(instance);
    for (int32_t i = 0; info && i < info->count; ++i) {
      const TL_Info* r = L_GetInfo(instance, i);
      if (!r) continue;
      std::printf("result %d status %u: ", i, static_cast<unsigned>(r->readStatus));
      std::fwrite(r->text, 1, r->length, stdout);
      std::printf("\n");
    }
  });
  L_DeleteDecoder(handle);
  return rc;
}

}  // namespace velk::codes
