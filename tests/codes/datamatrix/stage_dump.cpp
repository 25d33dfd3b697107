// Developer tool: how far each candidate of a DataMatrix image gets. For every candidate the
// finder hands to the per-candidate driver it prints the pass, the finder colour and corners,
// and what the first edge fitting, side identification and size decision make of it (on a
// copy, so the run itself goes on unchanged); then the run's records. Runs the driver's three
// option sets in turn, or the one named.
//   datamatrix_stage_dump [normal|deep|add] IMAGE...
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "codes/common/engine_flag.h"
#include "codes/datamatrix/context.h"
#include "codes/datamatrix/finder.h"

using namespace velk::codes::datamatrix;

namespace {

struct Set {
  const char* name;
  TDM_OptMode options;
};
// As the code driver creates its three DataMatrix instances.
constexpr Set kSets[] = {{"normal", {10, 3, 3, 6, 32767, 3, 0, 0, 0}},
                         {"deep", {10, 3, 3, 6, 32767, 3, 0, 6, 1}},
                         {"add", {10, 3, 3, 6, 32767, 3, 0, 4, 1}}};

const char* firstStages(TDM_Decoder* d) {
  DM_Candidate& c = d->candidate;
  if (!DM_CheckCandidateBorder(d)) return "border";
  const PointF* k = c.corners;
  const float L = std::max({std::fabs(k[1].y - k[0].y), std::fabs(k[1].x - k[0].x),
                            std::fabs(k[1].y - k[2].y), std::fabs(k[1].x - k[2].x)});
  const float u = std::max(0.2f, L / 864), f = d->moduleFraction;
  const float sweeps[4][2] = {{1.5f, L / 8}, {8 * u, L / 4}, {5 * u, 20}, {3 * u, 10}};
  for (const auto& s : sweeps)
    if (DM_FitEdges(d, s[0], s[1], 1.1f * f, 0) < 1) return "edges";
  DM_FitEdges(d, u, 0.7f, f, 0);
  if (!DM_IdentifyLSides(d)) return "sides";
  DM_DecideSize(d);
  return "size";
}

void probe(TDM_Decoder* d, void*) {
  auto saved = std::make_unique<DM_Candidate>(d->candidate);
  const int32_t retry = d->retryFlag;
  const DM_Candidate& c = d->candidate;
  std::printf("  pass %d%s colour %3d corners", d->pass, d->halfResolutionPass ? " half" : "",
              c.finderColour);
  for (const PointF& p : c.corners) std::printf(" %.0f,%.0f", p.y, p.x);
  const char* reached = firstStages(d);
  std::printf(" -> %s", reached);
  if (std::strcmp(reached, "size") == 0)
    std::printf(" %dx%d score %.1f", c.sizeRows, c.sizeCols, c.sizeScore);
  std::printf("\n");
  d->candidate = *saved;
  d->retryFlag = retry;
}

}  // namespace

int main(int argc, char** argv) {
  velk::codes::markCodeEngineStarted();
  std::string only;
  int first = 1;
  if (argc > 1 && (std::string(argv[1]) == "normal" || std::string(argv[1]) == "deep" ||
                   std::string(argv[1]) == "add")) {
    only = argv[1];
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: datamatrix_stage_dump [normal|deep|add] IMAGE...\n");
    return 2;
  }
  for (int i = first; i < argc; ++i) {
    const cv::Mat image = cv::imread(argv[i], cv::IMREAD_GRAYSCALE);
    if (image.empty()) {
      std::fprintf(stderr, "%s: not an image\n", argv[i]);
      continue;
    }
    std::printf("%s (%d x %d)\n", argv[i], image.cols, image.rows);
    std::vector<const uint8_t*> rows(image.rows);
    for (int y = 0; y < image.rows; ++y) rows[y] = image.ptr<uint8_t>(y);
    for (const Set& set : kSets) {
      if (!only.empty() && only != set.name) continue;
      std::printf(" %s\n", set.name);
      TDM_Decoder* d = DM_CreateDecoder(image.rows, image.cols);
      TDM_DecOpt* o = DM_CreateDecOpt(d, &set.options);
      d->candidateProbe = probe;
      DM_Decode(o, image.rows, image.cols, rows.data());
      const TDM_ImageInfo* info = DM_GetImageInfo(o);
      std::printf("  records %d status %d sharpening %d\n", info->count, info->status,
                  info->field4);
      for (int32_t k = 0; k < info->count; ++k) {
        const TDM_Info* r = DM_GetInfo(o, k);
        std::printf("  record %d: status %d %dx%d half %d corners", k, r->decodeStatus,
                    r->symbolRows, r->symbolCols, r->halfResolution);
        for (int j = 0; j < 4; ++j)
          std::printf(" %.0f,%.0f", r->corners[2 * j], r->corners[2 * j + 1]);
        std::printf(" text \"%.*s\"\n", r->decodeStatus >= 0 ? r->length : 0, r->data);
      }
      DM_DeleteDecoder(&d);
    }
  }
  return 0;
}
