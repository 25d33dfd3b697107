// Minimal contour search of the class family: configured and run like the others, finds
// nothing until the contour subsystem lands.
#include "search/contour/search_contour.h"

#include <cstdio>
#include <iostream>

#include "core/core.h"

SearchContour::SearchContour(std::vector<cv::Point2f> TemplateContour, SearchContourSetting Params)
    : templateContour_(std::move(TemplateContour)), params_(Params) {
  resultsLock.create();
}

SearchContour::~SearchContour() { resultsLock.destroy(); }

void SearchContour::Search(cv::Mat) {
  struct ClearBusy {
    std::atomic<bool>& flag;
    ~ClearBusy() { flag = false; }
  } clearBusy{isSearching};
  velk::platform::ScopedLock lock(resultsLock);
  delete[] Data;
  Data = new _COINSEARCHDATA[0];
  sizeOfArray = 0;
}

void SearchContour::Search() { Search(image); }

int SearchContour::Draw(cv::Mat&) { return 0; }

void SearchContour::UpdateConfig() {
  std::vector<cv::Point2f> contour;
  {
    velk::platform::ScopedLock lock(CS_ContoursTemplate);
    contour = ContourTemplate;
  }
  std::lock_guard<std::mutex> guard(templateMutex_);
  templateContour_ = std::move(contour);
  params_ = contourSetting;
}

int SearchContour::GetAlgorithmID() { return static_cast<int>(searchAlg::Contour); }

int SearchContour::ShowSearch(cv::Mat& Image) {
  if (!isSearching) {
    image = Image.clone();
    startWorker(isSearching, [this] { Search(); });
  }
  Draw(Image);
  return 0;
}

void SearchContour::printInfo() {
  velk::platform::ScopedLock lock(resultsLock);
  std::printf("Found objects: %zd\n", sizeOfArray);
  for (size_t i = 0; i < sizeOfArray; ++i)
    std::cout << "Obj" << i << " X = " << Data[i].X << " Y = " << Data[i].Y
              << " A = " << Data[i].Angle << " Quality: " << Data[i].Quality << "\n";
  std::cout << std::flush;
}

void SearchContour::makeOldStyle() {
  velk::platform::ScopedLock lock(resultsLock);
  oldStyleFromData();
}

void SearchContour::useGPU(bool) {}
