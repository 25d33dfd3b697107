// Stand-in of the template search: the object, its stream worker and its configuration are
// complete; the sweep itself finds nothing yet.
#include <cstdio>
#include <iostream>

#include "search/search.h"
#include "search/template/search_templates.h"

// Runs the whole life cycle of a search without matching anything. ShowSearch clones a frame while
// idle and starts a worker, whose Search publishes an empty record array under resultsLock; Draw
// then copies that result but paints nothing. UpdateConfig and config() exchange the settings
// under configMutex_. The members defined here are also defined in search_templates.cpp, so a
// program can link only one of the two.
SearchTemplates::SearchTemplates(cv::Mat Template, size_t Maximum_count, int match_algorithm,
                                 double MaxAngle, double AngleStep, int quality)
    : drawData(new _MYSEARCHDATA[0]),
      Template(Template),
      Maximum_count(Maximum_count),
      match_algorithm(match_algorithm),
      quality(quality),
      MaxAngle(MaxAngle),
      AngleStep(AngleStep) {
  resultsLock.create();
}

SearchTemplates::~SearchTemplates() {
  resultsLock.destroy();
  delete[] drawData;
}

SearchTemplates::Config SearchTemplates::config() {
  std::lock_guard<std::mutex> guard(configMutex_);
  return {Template, Maximum_count, match_algorithm, quality, MaxAngle, AngleStep};
}

void SearchTemplates::publish(_MYSEARCHDATA* records, size_t count) {
  velk::platform::ScopedLock lock(resultsLock);
  delete[] oldStyleData;
  oldStyleData = records;
  sizeOfArray = count;
}

void SearchTemplates::Search(cv::Mat Image) {
  // Resets the busy flag however Search ends, so ShowSearch can start the next worker.
  struct ClearBusy {
    std::atomic<bool>& flag;
    ~ClearBusy() { flag = false; }
  } clearBusy{isSearching};
  Config c = config();
  (void)Image;
  (void)c;
  // A zero-length array is still a valid pointer for the delete[] in the next publish.
  publish(new _MYSEARCHDATA[0], 0);
}

void SearchTemplates::Search() { Search(image); }

int SearchTemplates::Draw(cv::Mat&) {
  // If the lock is taken, the old snapshot stays and the caller is not held up.
  velk::platform::TryLock lock(resultsLock);
  if (lock.owns()) {
    _MYSEARCHDATA* snapshot = CloneObject(oldStyleData, sizeOfArray);
    delete[] drawData;
    drawData = snapshot;
    drawCount = sizeOfArray;
  }
  return 0;
}

void SearchTemplates::UpdateConfig() {
  // Clones the pixels before locking, which keeps the time under configMutex_ short.
  cv::Mat clone = templateHeader().clone();
  std::lock_guard<std::mutex> guard(configMutex_);
  Maximum_count = static_cast<size_t>(searchSetting.SearchCount);
  quality = searchSetting.SearchLevel;
  match_algorithm = searchSetting.Match_method;
  MaxAngle = searchSetting.TMatchAngleMax;
  AngleStep = searchSetting.TMatchAngleStep;
  Template = clone;
}

int SearchTemplates::GetAlgorithmID() { return algorithmID; }

int SearchTemplates::ShowSearch(cv::Mat& Image) {
  // Frames that arrive during a running search are not searched; Draw is still called for them.
  if (!isSearching) {
    image = Image.clone();
    startWorker(isSearching, [this] { Search(); });
  }
  Draw(Image);
  return 0;
}

void SearchTemplates::printInfo() {
  velk::platform::ScopedLock lock(resultsLock);
  std::printf("\nFound objects: %zd\n", sizeOfArray);
  for (size_t i = 0; i < sizeOfArray; ++i)
    std::cout << "Obj" << i << " Quality: " << oldStyleData[i].Quality
              << " X = " << oldStyleData[i].X << " Y = " << oldStyleData[i].Y
              << " A = " << oldStyleData[i].Angle << "\n";
  std::cout << "\n" << std::flush;
}

void SearchTemplates::makeOldStyle() {}

void SearchTemplates::useGPU(bool) {}
