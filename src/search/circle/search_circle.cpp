/*
 * Finds one coin circle in a given image or as the mean of up to three frames, optionally measures
 * its turn, and keeps the result for drawing and printing. CircleSearcher builds a record array
 * and swaps it in under resultsLock; detectAngle then completes the first record, and Draw works
 * from its own copy. Settings are guarded separately by configMutex_ and are read through
 * settingsCopy, so a change never reaches a step half-way. ShowSearch ties this to a stream: it
 * starts a worker when none is busy and draws the last result at once.
 */
#include "search/circle/search_circle.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "api/velk_frame.h"
#include "search/search.h"

namespace {

using Clock = std::chrono::steady_clock;

// Guards frameSource, which is shared by the whole process and not by one search object.
std::mutex frameSourceMutex;
std::function<cv::Mat()> frameSource;

cv::Mat nextFrame() {
  std::function<cv::Mat()> source;
  {
    std::lock_guard<std::mutex> guard(frameSourceMutex);
    // The function is copied under the mutex and called after its release, so a slow source does
    // not block setCircleFrameSource and may even call it.
    source = frameSource;
  }
  if (source) return source();
  // FrameC hands over a heap image; the unique_ptr frees it, and a null result becomes an empty
  // image.
  std::unique_ptr<cv::Mat> copy(FrameC(true));
  return copy ? *copy : cv::Mat();
}

void printProcessingTime(Clock::time_point start) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::cout << "\nProcessing time: " << ms << " ms\n" << std::flush;
}

// Clears the busy flag on every way out of a search.
struct ClearBusy {
  std::atomic<bool>& flag;
  ~ClearBusy() { flag = false; }
};

}  // namespace

cv::Mat circleFrame() { return nextFrame(); }

// Passing an empty function brings back FrameC as the source.
void setCircleFrameSource(std::function<cv::Mat()> source) {
  std::lock_guard<std::mutex> guard(frameSourceMutex);
  frameSource = std::move(source);
}

// The zero-length array gives Draw and the destructor something valid to delete before any search
// has run.
SearchCircle::SearchCircle(cv::Mat Template, SearchCoinSettings settings)
    : drawData(new _COINSEARCHDATA[0]), Template(Template), settings(settings) {
  resultsLock.create();
}

SearchCircle::~SearchCircle() {
  delete[] drawData;
  resultsLock.destroy();
}

SearchCoinSettings SearchCircle::settingsCopy() {
  std::lock_guard<std::mutex> guard(configMutex_);
  return settings;
}

// Works on the members or on a caller's local pair. The new array is complete before the lock is
// taken, and the old one is deleted under it, so a reader holding resultsLock never meets freed
// records. If findCircle throws, the old result stays.
void SearchCircle::CircleSearcher(cv::Mat scene, double expectedRadius, size_t& count,
                                  _COINSEARCHDATA*& records) {
  const SearchCoinSettings s = settingsCopy();
  const FoundCircle c = findCircle(scene, expectedRadius, s.CoinAlgorithm, s.CoinSmooth);
  const size_t n = c[2] > 0 ? 1 : 0;
  auto* fresh = new _COINSEARCHDATA[n];
  // Angle 0 and quality 100 stand until detectAngle replaces them.
  if (n) fresh[0] = {c[0], c[1], c[2], 0.0, 100.0};
  velk::platform::ScopedLock lock(resultsLock);
  count = n;
  delete[] records;
  records = fresh;
}

// The record is copied out, matched without the lock and written back, so the slow matching does
// not hold up readers. A failed match leaves the record unchanged.
void SearchCircle::detectAngle(const cv::Mat& frame) {
  _COINSEARCHDATA r;
  {
    velk::platform::ScopedLock lock(resultsLock);
    if (sizeOfArray == 0) return;
    r = Data[0];
  }
  if (!CircleAngleMatchTemplate(frame, r.X, r.Y, r.R, r.Angle, r.Quality)) return;
  velk::platform::ScopedLock lock(resultsLock);
  // The size is checked again because the array may have been replaced by an empty one during the
  // match.
  if (sizeOfArray > 0) Data[0] = r;
}

void SearchCircle::Search(cv::Mat Image) {
  // Declared first and therefore destroyed last: the object counts as busy until everything below
  // is done, even when a step throws.
  ClearBusy clearBusy{isSearching};
  const Clock::time_point start = Clock::now();
  const SearchCoinSettings s = settingsCopy();
  // The finder gets its own copy, so detectAngle sees the pixels as they came in.
  CircleSearcher(Image.clone(), s.CoinExpectedRadius, sizeOfArray, Data);
  if (s.CoinSearchAngle) detectAngle(Image);
  printInfo();
  printProcessingTime(start);
}

void SearchCircle::Search() {
  ClearBusy clearBusy{isSearching};
  const Clock::time_point start = Clock::now();
  std::vector<_COINSEARCHDATA> kept;
  cv::Mat last;
  for (int i = 0; i < 3; ++i) {
    cv::Mat frame = nextFrame();
    size_t count = 0;
    _COINSEARCHDATA* found = new _COINSEARCHDATA[0];
    try {
      // Local records keep the members on the previous result until the mean is ready; -1 means
      // that no expected radius is given.
      CircleSearcher(frame, -1, count, found);
    } catch (...) {
      delete[] found;
      throw;
    }
    if (count > 0) kept.push_back(found[0]);
    delete[] found;
    last = frame;
  }
  const size_t n = kept.empty() ? 0 : 1;
  auto* fresh = new _COINSEARCHDATA[n];
  if (n) {
    _COINSEARCHDATA mean{0, 0, 0, 0, 0};
    for (const _COINSEARCHDATA& r : kept) {
      mean.X += r.X;
      mean.Y += r.Y;
      mean.R += r.R;
      mean.Angle += r.Angle;
      mean.Quality += r.Quality;
    }
    // Divides by the finds, not by the frames: radii of 100 and 102 with one miss give 101.
    const double k = static_cast<double>(kept.size());
    fresh[0] = {mean.X / k, mean.Y / k, mean.R / k, mean.Angle / k, mean.Quality / k};
  }
  {
    velk::platform::ScopedLock lock(resultsLock);
    sizeOfArray = n;
    delete[] Data;
    Data = fresh;
  }
  // The turn is measured once, on the third frame with the averaged circle, not averaged itself.
  if (n == 1 && settingsCopy().CoinSearchAngle) detectAngle(last);
  printProcessingTime(start);
}

// drawData and drawCount have no lock of their own, so calls to Draw on one object must not
// overlap.
int SearchCircle::Draw(cv::Mat& Image) {
  {
    // A running search never stalls the stream: the earlier copy is drawn instead.
    velk::platform::TryLock lock(resultsLock);
    if (lock.owns()) {
      // Cloned before the old copy is deleted, so a throw here leaves drawData valid.
      _COINSEARCHDATA* copy = CloneObject(Data, sizeOfArray);
      delete[] drawData;
      drawData = copy;
      drawCount = sizeOfArray;
    }
  }
  for (size_t i = 0; i < drawCount; ++i)
    cv::circle(Image, cv::Point(static_cast<int>(drawData[i].X), static_cast<int>(drawData[i].Y)),
               static_cast<int>(drawData[i].R), cv::Scalar(0, 0, 255), 1, cv::LINE_8);
  return 0;
}

void SearchCircle::UpdateConfig() {
  // The deep copy is made before the mutex is taken, keeping the lock short; settings and template
  // then change together. A step that has already taken its settings copy finishes with the old
  // values.
  cv::Mat clone = templateHeader().clone();
  std::lock_guard<std::mutex> guard(configMutex_);
  settings = CoinSettings;
  Template = clone;
}

int SearchCircle::GetAlgorithmID() { return settingsCopy().CoinAlgorithm; }

int SearchCircle::ShowSearch(cv::Mat& Image) {
  if (!isSearching) {
    image = Image.clone();
    // The worker owns a second clone, so replacing the member image later cannot touch its pixels.
    // It also captures this, so the object must outlive the worker.
    startWorker(isSearching, [this, frame = image.clone()] { Search(frame); });
  }
  Draw(Image);
  return 0;
}

void SearchCircle::printInfo() {
  const SearchCoinSettings s = settingsCopy();
  // Held for the whole listing, so the count and the rows belong to the same result.
  velk::platform::ScopedLock lock(resultsLock);
  std::printf("Found objects: %zd", sizeOfArray);
  std::fflush(stdout);
  static const char* const algorithms[] = {" - algorithm Hough", " - algorithm MinEnclosing",
                                           " - algorithm Hough_line",
                                           " - algorithm MinEnclosing_Line"};
  static const char* const smoothing[] = {"\n", " - smooth blur\n", " - smooth Gaussian\n",
                                          " - smooth median\n", " - smooth bilateral\n"};
  // The range checks keep unknown settings values from indexing past the two tables.
  std::cout << (s.CoinAlgorithm >= 0 && s.CoinAlgorithm <= 3 ? algorithms[s.CoinAlgorithm]
                                                             : " - algorithm Uncknown")
            << (s.CoinSmooth >= 1 && s.CoinSmooth <= 4 ? smoothing[s.CoinSmooth] : "\n");
  for (size_t i = 0; i < sizeOfArray; ++i) {
    std::cout << "Obj" << i << " X = " << Data[i].X << " Y = " << Data[i].Y << " R = " << Data[i].R;
    if (s.CoinSearchAngle)
      std::cout << " Angle = " << Data[i].Angle << " Quality " << Data[i].Quality;
  }
  std::cout << "\n\n" << std::flush;
}

void SearchCircle::makeOldStyle() {
  velk::platform::ScopedLock lock(resultsLock);
  oldStyleFromData();
}

// Changes only this object's settings; the next UpdateConfig overwrites it with the value from
// CoinSettings.
void SearchCircle::useGPU(bool enable) {
  std::lock_guard<std::mutex> guard(configMutex_);
  settings.CoinUseGPU = enable;
}
