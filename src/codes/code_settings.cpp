// "CPS.yml": the symbology switches ("EPISODE 1" .. "EPISODE 7") and the search depth
// ("DEPTH") in the data folder.
#include <opencv2/core.hpp>
#include <string>

#include "codes/codes.h"
#include "codes/driver.h"
#include "core/core.h"

using namespace velk::codes;

namespace {

std::string settingsPath() { return velk::platform::joinPath(PathToSaveFiles, "CPS.yml"); }

// Keys count from 1 while the switches count from 0: index 0 is "EPISODE 1".
std::string episodeKey(int i) { return "EPISODE " + std::to_string(i + 1); }

enum class Read { Value, Missing, Error };

// Tells an absent key from an unusable one, because the loader falls back differently for each;
// value is written only on success.
Read readInt(const cv::FileNode& node, int& value) {
  try {
    if (node.empty() || node.isNone()) return Read::Missing;
    if (!node.isInt() && !node.isReal()) return Read::Error;
    value = static_cast<int>(node);
    return Read::Value;
  } catch (...) {
    return Read::Error;
  }
}

void setDefaults() {
  for (int i = 0; i < kCodeOnSwitches; ++i) OptCodeOn[i] = i == toIndex(CodeOn::DataMatrix);
  depthOfSearch.store(1);
}

}  // namespace

void LoadCodeSet() {
  const std::string path = settingsPath();
  cv::FileStorage file;
  try {
    // Without a readable file the defaults apply: Data Matrix alone switched on, depth 1.
    if (!velk::platform::fileExists(path) || !file.open(path, cv::FileStorage::READ) ||
        !file.isOpened()) {
      setDefaults();
      return;
    }
  } catch (...) {
    setDefaults();
    return;
  }
  for (int i = 0; i < kCodeOnSwitches; ++i) {
    int value = 0;
    switch (readInt(file[episodeKey(i)], value)) {
      case Read::Value:
        OptCodeOn[i] = value != 0;
        break;
      case Read::Missing:
        // A file that opens but lacks a key turns that symbology off, Data Matrix included; only
        // an unreadable value restores the default.
        OptCodeOn[i] = false;
        break;
      case Read::Error:
        OptCodeOn[i] = i == toIndex(CodeOn::DataMatrix);
        break;
    }
  }
  int depth = 1;
  if (readInt(file["DEPTH"], depth) != Read::Value || depth < 1) depth = 1;
  depthOfSearch.store(depth);
}

void SaveCodeSet() {
  cv::FileStorage file;
  try {
    // In memory mode the name only selects the YAML format, and no file is created here.
    if (!file.open(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY)) return;
  } catch (...) {
    return;
  }
  for (int i = 0; i < kCodeOnSwitches; ++i) {
    // Caught per key, so one failure does not stop the attempts at the rest.
    try {
      file << episodeKey(i) << (OptCodeOn[i].load() ? 1 : 0);
    } catch (...) {
    }
  }
  try {
    file << "DEPTH" << depthOfSearch.load();
  } catch (...) {
  }
  try {
    // The text is complete before the settings file is touched; a failure here is swallowed, so
    // callers get no sign of it.
    velk::platform::writeFileReplacing(settingsPath(), file.releaseAndGetString());
  } catch (...) {
  }
}
