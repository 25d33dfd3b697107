// "initList.json" and "Search.yml": read when present, then always written back.
#include "core/startup_files.h"

#include <opencv2/core.hpp>

#include "core/core.h"

namespace {

// Reads an integer key, giving 0 when the key is missing. Both start-up functions rely on this: a
// flag absent from the file counts as off, and the write-back then adds it as 0.
int readInt(const cv::FileStorage& fs, const char* key) {
  int value = 0;
  cv::read(fs[key], value, 0);
  return value;
}

}  // namespace

void checklistInitialization() {
  const std::string path = velk::platform::joinPath(PathToSaveFiles, "initList.json");
  if (velk::platform::fileExists(path)) {
    // A file that does not parse throws here, before anything is rewritten.
    cv::FileStorage in(path, cv::FileStorage::READ);
    if (in.isOpened()) {
      USB_Camera_enabled = readInt(in, "WEB") != 0;
      GigE_Camera_enabled = readInt(in, "GigE") != 0;
      CXP_Camera_enabled = readInt(in, "CXP") != 0;
      const int delay = readInt(in, "CXP_start_delay");
      // 0 stands for "not set", whether the key is missing or holds 0, and becomes 4000, which is
      // also what gets written back. A delay of 250 stays 250.
      CXP_Camera_start_delay = delay == 0 ? 4000 : delay;
    }
  } else {
    // Without a file USB is switched on, and GigE is switched off only when Kestrum is set; the
    // other values stay as they were and go into the new file.
    USB_Camera_enabled = true;
    if (Kestrum) GigE_Camera_enabled = false;
  }

  // The input storage has closed at the end of its block, so the file is no longer open when it is
  // replaced.
  cv::FileStorage out(".json", cv::FileStorage::WRITE | cv::FileStorage::MEMORY |
                                   cv::FileStorage::FORMAT_JSON);
  out.writeComment("Initialization parametrs\n");
  out.writeComment("Enabled camera types:");
  out << "WEB" << (USB_Camera_enabled ? 1 : 0);
  out << "GigE" << (GigE_Camera_enabled ? 1 : 0);
  out << "CXP" << (CXP_Camera_enabled ? 1 : 0);
  out.writeComment("Delay in miliseconds (ms) before camera discovery:");
  out << "CXP_start_delay" << static_cast<int>(CXP_Camera_start_delay);
  // A folder that cannot be written to leaves nothing behind.
  velk::platform::writeFileReplacing(path, out.releaseAndGetString());
}

void checkNewSearch() {
  const std::string path = velk::platform::joinPath(PathToSaveFiles, "Search.yml");
  if (velk::platform::fileExists(path)) {
    cv::FileStorage in(path, cv::FileStorage::READ);
    if (in.isOpened()) {
      useSearchAll = readInt(in, "Search") != 0;
      // A missing Type reads as 0, the template search.
      SearchAlgType = static_cast<searchAlg>(readInt(in, "Type"));
    } else {
      // A file that exists but does not open turns useSearchAll off and keeps SearchAlgType; with
      // no file at all both keep their current values.
      useSearchAll = false;
    }
  }

  cv::FileStorage out(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY |
                                  cv::FileStorage::FORMAT_YAML);
  out.writeComment("Initialization parametrs");
  out << "Search" << (useSearchAll ? 1 : 0);
  out.writeComment("Type of search: 0 - Template, 1 - circle, 2 - contour");
  out << "Type" << static_cast<int>(SearchAlgType.load());
  velk::platform::writeFileReplacing(path, out.releaseAndGetString());
}
