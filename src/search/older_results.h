// Result state of the older search generation (inside the search folder).
#pragma once

#include <cstdint>

#include "api/velk_search.h"

// Written by the last older-generation one-shot search, and its count as SearchArrayOfStructs
// hands it out (host thread only).
extern _MYSEARCHDATA* Searchpoints;
extern int32_t sizeOfArray;
// Published results: the last one-shot search or the last older stream search; guarded by
// Protect_SearchObject_Show.
extern _MYSEARCHDATA* PointsToShow;
extern int32_t ObjectToShow;
// The host's snapshot taken by FoundObjectsValue (host thread only).
extern _MYSEARCHDATA* PointsToTakeAway;
extern int32_t ObjectToTakeAway;

// Replaces PointsToShow and ObjectToShow with a copy of the first count records.
void publishFoundObjects(_MYSEARCHDATA* records, int count);

// Replaces "ImageFinished.txt" with one line per record; a file that cannot be written is
// skipped.
void writeImageFinished(const _MYSEARCHDATA* records, int count);
