// A host that reads the codes its camera sees, built against the installed library (the
// README's example; tests/install/run.sh builds it with pkg-config and with find_package).
#include <cstdio>

#include "api/velk_camera.h"
#include "api/velk_codes.h"
#include "api/velk_core.h"

int main() {
  InitVelk();
  PathToSave("Data/");
  // The camera remembered in "Data/LastCamera.yml", without the choice dialog.
  if (ReloadListCam(false, false) != ReturnCode::Ok || StartCam() != ReturnCode::Ok) {
    std::printf("no camera\n");
    CloseVelk();
    return 1;
  }
  // SearchData reads the current frame; FoundCodeValue hands its codes to the host's array.
  if (SearchData(0) == ReturnCode::Ok && FoundCodeValue() > 0) {
    _CODEDATA* codes = nullptr;
    int32_t n = 0;
    SearchArrayOfCodes(codes, n);
    for (int32_t i = 0; i < n; ++i) std::printf("%s\n", codes[i].text.c_str());
  }
  StopCam();
  ExitCam();
  CloseVelk();
}
