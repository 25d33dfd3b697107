#include "harness.h"

#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

namespace velk::bench {

namespace fs = std::filesystem;

namespace {

struct Score {
  double rate = 0;
  double medianMs = 0;
  double meanMs = 0;
  int wrong = 0;              // images with texts of which none is the expected one
  std::vector<bool> hit;      // per sample
  std::vector<bool> wrongAt;  // per sample: texts read, none the expected one
};

std::map<std::string, std::map<std::string, Score>> results;  // set -> reader -> score

bool anyMatches(const Set& set, const std::vector<std::string>& read, const std::string& want) {
  for (const auto& text : read)
    if (set.same ? set.same(text, want) : text == want) return true;
  return false;
}

void measure(benchmark::State& state, const Set* set, const NamedReader* reader) {
  // VELK_BENCH_TIMES=1 prints every image's time, to find the images that hold a set's mean.
  const bool printTimes = std::getenv("VELK_BENCH_TIMES") != nullptr;
  // One untimed pass first: a reader's first image larger than any before touches fresh pages of
  // its buffers (12 us a page on the virtual machine we measure on), a one-time cost that would
  // land on whichever images grow the size and shift the median away from the per-frame cost.
  for (const Sample& s : set->samples) benchmark::DoNotOptimize(reader->read(s));
  for (auto _ : state) {
    std::vector<double> ms;
    std::vector<bool> hit, wrong;
    int hits = 0, wrongs = 0;
    double total = 0;
    for (const Sample& s : set->samples) {
      const auto t0 = std::chrono::steady_clock::now();
      const auto texts = reader->read(s);
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      total += ms.back();
      if (printTimes)
        std::fprintf(stderr, "time %s %s %s %.3f ms\n", set->name.c_str(), reader->name.c_str(),
                     s.name.c_str(), ms.back());
      // An empty expected text marks an image without a symbol: reading nothing is its hit.
      hit.push_back(s.text.empty() ? texts.empty() : anyMatches(*set, texts, s.text));
      // A text that is not the symbol's is worse than no read: counted apart from the misses.
      wrong.push_back(!hit.back() && !texts.empty());
      hits += hit.back() ? 1 : 0;
      wrongs += wrong.back() ? 1 : 0;
    }
    std::vector<double> sorted = ms;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    Score sc;
    sc.rate = ms.empty() ? 0 : double(hits) / ms.size();
    sc.medianMs = ms.empty() ? 0 : sorted[sorted.size() / 2];
    sc.meanMs = ms.empty() ? 0 : total / ms.size();
    sc.wrong = wrongs;
    sc.hit = hit;
    sc.wrongAt = wrong;
    results[set->name][reader->name] = sc;
    state.counters["read_rate"] = sc.rate;
    state.counters["median_ms"] = sc.medianMs;
    state.counters["mean_ms"] = sc.meanMs;
    state.counters["wrong"] = sc.wrong;
    state.counters["images"] = double(set->samples.size());
  }
}

}  // namespace

namespace {

bool allDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// UPC-E (system digit, six digits, check digit) as the UPC-A it stands for.
std::string expandUpcE(const std::string& e) {
  const std::string d = e.substr(1, 6);
  std::string body;
  switch (d[5]) {
    case '0':
    case '1':
    case '2':
      body = d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3);
      break;
    case '3':
      body = d.substr(0, 3) + "00000" + d.substr(3, 2);
      break;
    case '4':
      body = d.substr(0, 4) + "00000" + d[4];
      break;
    default:
      body = d.substr(0, 5) + "0000" + d[5];
  }
  return e.front() + body + e.back();
}

}  // namespace

bool writeSetsIfAsked(const std::vector<Set>& sets, const char* variable) {
  const char* out = std::getenv(variable);
  if (!out) return false;
  for (const Set& set : sets) {
    std::string folder = set.name;
    std::replace(folder.begin(), folder.end(), '/', '_');
    const fs::path dir = fs::path(out) / folder;
    fs::create_directories(dir);
    for (size_t i = 0; i < set.samples.size(); ++i)
      cv::imwrite((dir / (std::to_string(i) + ".png")).string(), set.samples[i].image);
  }
  return true;
}

std::string comparableText(const std::string& text) {
  std::string s = text;
  if (s.size() >= 3 && s[0] == ']' && std::isalpha(static_cast<unsigned char>(s[1])) &&
      std::isalnum(static_cast<unsigned char>(s[2])))
    s.erase(0, 3);
  std::string out;
  for (unsigned char c : s)
    if (std::isalnum(c)) out += static_cast<char>(c);
  if (allDigits(out) && out.size() == 8 && (out[0] == '0' || out[0] == '1')) out = expandUpcE(out);
  if (allDigits(out) && out.size() == 12) out = "0" + out;
  return out;
}

namespace {

// The bytes as Shift_JIS text in UTF-8; empty when they are not Shift_JIS.
std::string fromShiftJis(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "SHIFT_JIS");
  if (cd == iconv_t(-1)) return {};
  std::string out(bytes.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  char* to = out.data();
  size_t inLeft = bytes.size(), outLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != size_t(-1) && inLeft == 0;
  iconv_close(cd);
  return ok ? out.substr(0, out.size() - outLeft) : std::string();
}

}  // namespace

bool sameComparable(const std::string& read, const std::string& expected) {
  if (comparableText(read) == comparableText(expected)) return true;
  // A byte segment reads as its bytes, with no character set applied: Shift_JIS bytes whose
  // text is the expected one are the symbol's content.
  const std::string text = fromShiftJis(read);
  return !text.empty() && comparableText(text) == comparableText(expected);
}

std::vector<std::string> readZXing(const cv::Mat& grey, ZXing::BarcodeFormats formats,
                                   bool firstOnly) {
  const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum,
                              static_cast<int>(grey.step));
  const auto hints = ZXing::DecodeHints().setFormats(formats).setReturnCodabarStartEnd(true);
  std::vector<ZXing::Result> results;
  if (firstOnly)
    results.push_back(ZXing::ReadBarcode(view, hints));
  else
    results = ZXing::ReadBarcodes(view, hints);
  std::vector<std::string> out;
  for (const auto& r : results)
    if (r.isValid()) out.emplace_back(r.bytes().begin(), r.bytes().end());
  return out;
}

std::vector<fs::path> corpusFolders(const std::string& prefix) {
  // Only beside the source tree: the benches know no machine's own paths.
  const fs::path root = fs::path(VELK_SOURCE_DIR) / ".." / "shared" / "corpus";
  std::vector<fs::path> out;
  std::error_code ec;
  if (fs::is_directory(root, ec))
    for (const auto& e : fs::directory_iterator(root, ec))
      if (e.is_directory() && e.path().filename().string().rfind(prefix, 0) == 0)
        out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

Set corpusSet(const fs::path& folder, Same same) {
  Set set{"corpus/" + folder.filename().string(), {}, std::move(same)};
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& p : files) {
    const auto ext = p.extension().string();
    if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".webp" && ext != ".bmp" &&
        ext != ".gif")
      continue;
    fs::path txt = p;
    txt.replace_extension(".txt");
    std::ifstream in(txt, std::ios::binary);
    if (!in) continue;  // binary content (.bin) is not compared here
    std::stringstream ss;
    ss << in.rdbuf();
    cv::Mat img = cv::imread(p.string(), cv::IMREAD_GRAYSCALE);
    if (img.empty()) continue;
    set.samples.push_back({img.clone(), ss.str(), p.filename().string()});
  }
  return set;
}

void runAll(const std::vector<Set>& sets, const std::vector<NamedReader>& readers, int* argc,
            char** argv) {
  for (const Set& set : sets)
    for (const NamedReader& reader : readers)
      benchmark::RegisterBenchmark((set.name + "/" + reader.name).c_str(), measure, &set, &reader)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (readers.empty()) return;

  std::printf("\n%-28s %5s | %-14s %6s %5s %9s %9s | %s\n", "set", "n", "reader", "rate", "wrong",
              "median ms", "mean ms", ("rate/mean time vs " + readers.front().name).c_str());
  for (const Set& set : sets) {
    auto& r = results[set.name];
    if (r.size() < readers.size()) continue;  // filtered out
    const Score& base = r[readers.front().name];
    for (const NamedReader& reader : readers) {
      const Score& sc = r[reader.name];
      std::printf("%-28s %5zu | %-14s %6.2f %5d %9.2f %9.2f | %.2fx/%.2fx\n", set.name.c_str(),
                  set.samples.size(), reader.name.c_str(), sc.rate, sc.wrong, sc.medianMs,
                  sc.meanMs, base.rate > 0 ? sc.rate / base.rate : 0.0,
                  base.meanMs > 0 ? sc.meanMs / base.meanMs : 0.0);
    }
  }
  // What a peer reads and the first reader does not, and the first reader's wrong texts.
  for (const Set& set : sets) {
    auto& r = results[set.name];
    if (r.size() < readers.size()) continue;
    for (size_t i = 0; i < set.samples.size(); ++i) {
      if (r[readers.front().name].wrongAt[i])
        std::printf("wrong text: %s %s\n", set.name.c_str(), set.samples[i].name.c_str());
      if (r[readers.front().name].hit[i]) continue;
      std::string peers;
      for (const NamedReader& reader : readers)
        if (reader.peer && r[reader.name].hit[i]) peers += " " + reader.name;
      if (!peers.empty())
        std::printf("peer only: %s %s (%s)\n", set.name.c_str(), set.samples[i].name.c_str(),
                    peers.c_str() + 1);
    }
  }
}

}  // namespace velk::bench
