// A small host: runs the library's start sequence the way an application does.
#include <cstdio>
#include <filesystem>
#include <string>

#include "api/velk_core.h"
#include "api/velk_records.h"

namespace {

const char* name(ReturnCode rc) {
  switch (rc) {
    case ReturnCode::Ok: return "Ok";
    case ReturnCode::Error: return "Error";
    case ReturnCode::NullArgument: return "NullArgument";
    default: return "other";
  }
}

void report(const char* call, ReturnCode rc) {
  std::printf("%-28s -> %d (%s)\n", call, static_cast<int>(rc), name(rc));
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataFolder = argc > 1 ? argv[1] : "demo-data/";
  if (dataFolder.back() != '/') dataFolder += '/';

  std::filesystem::create_directories(dataFolder);

  SetLcID(9);
  std::printf("SetLcID(9)                   -> English dialogs\n");
  report("InitVelk()", InitVelk());
  report(("PathToSave(\"" + dataFolder + "\")").c_str(), PathToSave(dataFolder.c_str()));
  std::printf("camera record: %dx%d, buffer %d, exposure %.0f\n", cameraSetting.WidthFrame,
              cameraSetting.HeightFrame, cameraSetting.BufferSize, cameraSetting.Exposition);
  report("CloseVelk()", CloseVelk());
  return 0;
}
