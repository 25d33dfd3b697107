// The base of the class-based searches and the result-array helpers every search uses.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>

#include "api/velk_search.h"

// Abstract base of the class-based searches. Objects are always shared-owned (built with
// std::make_shared): a stream worker keeps its own reference, so replacing the stream object
// never frees one that a frame pass or a worker still uses.
class SearchCommon : public std::enable_shared_from_this<SearchCommon> {
 public:
  SearchCommon();
  virtual ~SearchCommon();
  SearchCommon(const SearchCommon&) = delete;
  SearchCommon& operator=(const SearchCommon&) = delete;

  // Searches the given image and replaces the results; clears the busy flag at the end.
  virtual void Search(cv::Mat Image) = 0;
  // Searches the object's own image (the stream frame cloned by ShowSearch).
  virtual void Search() = 0;
  // Draws the latest results onto the image.
  virtual int Draw(cv::Mat& Image);
  // Copies the settings and the template again from the globals.
  virtual void UpdateConfig() = 0;
  virtual int GetAlgorithmID();
  // Stream entry: starts a background search on a clone when none runs, then draws.
  virtual int ShowSearch(cv::Mat& Image);
  virtual void printInfo() = 0;
  // Afterwards oldStyleData holds sizeOfArray records in the host's form.
  virtual void makeOldStyle() = 0;
  virtual void useGPU(bool enable) = 0;

  // Read by the contour search only: the stream shows the pre-processed frame.
  std::atomic<bool> showBackground{false};
  size_t sizeOfArray = 0;
  _MYSEARCHDATA* oldStyleData;  // array-new, sizeOfArray records
  _COINSEARCHDATA* Data;        // array-new, sizeOfArray records (circle and contour)

 protected:
  // Sets busy and runs search (a search of this object) on a detached worker that holds a
  // reference to this object; busy is cleared on every path. False (nothing started) while
  // busy is set. An object that is not shared-owned searches on the caller's thread instead.
  bool startWorker(std::atomic<bool>& busy, std::function<void()> search);
  // oldStyleData = X, Y, Angle, Quality of each Data record; nothing for a count of 0.
  void oldStyleFromData();
};

// Array helpers. The arrays are array-new and owned by whoever holds the pointer; "replaced"
// arguments are freed and set to the new array. New records are zero-filled.
void AddObject(_MYSEARCHDATA*& Searchpoints, size_t size);
void AddObject(_COINSEARCHDATA*& Searchpoints, size_t size);
// The same with an int count; the count itself is not changed.
void AddOneMoreObject(_MYSEARCHDATA*& Searchpoints, int& step);
_MYSEARCHDATA* CloneObject(const _MYSEARCHDATA* Objects, size_t size);
_COINSEARCHDATA* CloneObject(const _COINSEARCHDATA* Objects, size_t size);
// SearchData2 = a new copy of the first step records of SearchData.
void CopyAllSearchData(_MYSEARCHDATA*& SearchData, _MYSEARCHDATA*& SearchData2, int& step);
