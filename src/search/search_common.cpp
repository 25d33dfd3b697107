/*
 * Manages the record arrays and the background worker shared by the search classes. The arrays are
 * plain new[] blocks that carry no size, so callers keep the count. Growing or replacing one
 * builds the new block before deleting the old, which keeps the old records if the allocation
 * throws but invalidates earlier pointers afterwards. The worker ties a busy flag to a shared
 * reference on the object.
 */
#include "search/search_common.h"

#include <algorithm>

#include "platform/sync.h"

SearchCommon::SearchCommon() : oldStyleData(new _MYSEARCHDATA[0]), Data(new _COINSEARCHDATA[0]) {}

SearchCommon::~SearchCommon() {
  delete[] oldStyleData;
  delete[] Data;
}

int SearchCommon::Draw(cv::Mat&) { return 0; }

int SearchCommon::GetAlgorithmID() { return 0; }

int SearchCommon::ShowSearch(cv::Mat&) { return 0; }

bool SearchCommon::startWorker(std::atomic<bool>& busy, std::function<void()> search) {
  // The exchange tests and claims the flag in one step, so of two simultaneous callers only one
  // starts a search.
  if (busy.exchange(true)) return false;
  std::shared_ptr<SearchCommon> self = weak_from_this().lock();
  // An object without a shared owner cannot be kept alive for a thread, so its search runs here
  // and has finished on return.
  if (!self) {
    try {
      search();
    } catch (...) {
      busy = false;
      throw;
    }
    busy = false;
    return true;
  }
  try {
    // busy is captured by reference and may be a member of the object, so both paths clear it
    // before dropping self.
    velk::platform::startDetachedThread([self, &busy, search = std::move(search)]() mutable {
      try {
        search();
      } catch (...) {
        // The previous results stay; the stream goes on with the next frame.
        busy = false;
        self.reset();
        throw;
      }
      busy = false;
      // The object may be released here, after its last use, when the host replaced it.
      self.reset();
    });
  } catch (...) {
    busy = false;
    throw;
  }
  return true;
}

void SearchCommon::oldStyleFromData() {
  // With no results the previous oldStyleData stays, so readers must check sizeOfArray first.
  if (sizeOfArray == 0) return;
  auto* records = new _MYSEARCHDATA[sizeOfArray];
  for (size_t i = 0; i < sizeOfArray; ++i)
    records[i] = {Data[i].X, Data[i].Y, Data[i].Angle, Data[i].Quality};
  delete[] oldStyleData;
  oldStyleData = records;
}

namespace {

template <class Record>
Record* grownCopy(const Record* old, size_t keep, size_t total) {
  auto* records = new Record[total]();
  if (old && keep > 0) std::copy(old, old + keep, records);
  return records;
}

}  // namespace

// size is the count before growing: 2 gives three records, the zeroed one at index 2.
void AddObject(_MYSEARCHDATA*& Searchpoints, size_t size) {
  _MYSEARCHDATA* records = grownCopy(Searchpoints, size, size + 1);
  delete[] Searchpoints;
  Searchpoints = records;
}

void AddObject(_COINSEARCHDATA*& Searchpoints, size_t size) {
  _COINSEARCHDATA* records = grownCopy(Searchpoints, size, size + 1);
  delete[] Searchpoints;
  Searchpoints = records;
}

// A negative step counts as 0, and step itself is not raised here.
void AddOneMoreObject(_MYSEARCHDATA*& Searchpoints, int& step) {
  AddObject(Searchpoints, static_cast<size_t>(std::max(step, 0)));
}

_MYSEARCHDATA* CloneObject(const _MYSEARCHDATA* Objects, size_t size) {
  return grownCopy(Objects, size, size);
}

_COINSEARCHDATA* CloneObject(const _COINSEARCHDATA* Objects, size_t size) {
  return grownCopy(Objects, size, size);
}

void CopyAllSearchData(_MYSEARCHDATA*& SearchData, _MYSEARCHDATA*& SearchData2, int& step) {
  _MYSEARCHDATA* records = CloneObject(SearchData, static_cast<size_t>(std::max(step, 0)));
  delete[] SearchData2;
  SearchData2 = records;
}
