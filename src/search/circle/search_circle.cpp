// Minimal circle search of the class family: configured and run like the others, finds
// nothing until the circle subsystem lands.
#include "search/circle/search_circle.h"

#include <cstdio>
#include <iostream>

#include "search/search.h"

SearchCircle::SearchCircle(cv::Mat Template, SearchCoinSettings settings)
    : template_(Template), settings_(settings) {
  resultsLock.create();
}

SearchCircle::~SearchCircle() { resultsLock.destroy(); }

void SearchCircle::publishNothing() {
  velk::platform::ScopedLock lock(resultsLock);
  delete[] Data;
  Data = new _COINSEARCHDATA[0];
  sizeOfArray = 0;
}

void SearchCircle::Search(cv::Mat) {
  struct ClearBusy {
    std::atomic<bool>& flag;
    ~ClearBusy() { flag = false; }
  } clearBusy{isSearching};
  publishNothing();
}

void SearchCircle::Search() { publishNothing(); }

int SearchCircle::Draw(cv::Mat&) { return 0; }

void SearchCircle::UpdateConfig() {
  cv::Mat clone = templateHeader().clone();
  std::lock_guard<std::mutex> guard(configMutex_);
  settings_ = CoinSettings;
  template_ = clone;
}

int SearchCircle::GetAlgorithmID() { return static_cast<int>(searchAlg::Circle); }

int SearchCircle::ShowSearch(cv::Mat& Image) {
  if (!isSearching) {
    image = Image.clone();
    startWorker(isSearching, [this] { Search(image); });
  }
  Draw(Image);
  return 0;
}

void SearchCircle::printInfo() {
  velk::platform::ScopedLock lock(resultsLock);
  std::printf("Found objects: %zd\n", sizeOfArray);
  for (size_t i = 0; i < sizeOfArray; ++i)
    std::cout << "Obj" << i << " X = " << Data[i].X << " Y = " << Data[i].Y << " R = " << Data[i].R
              << " A = " << Data[i].Angle << " Quality: " << Data[i].Quality << "\n";
  std::cout << std::flush;
}

void SearchCircle::makeOldStyle() {
  velk::platform::ScopedLock lock(resultsLock);
  oldStyleFromData();
}

void SearchCircle::useGPU(bool) {}
