// velk-demo as a Qt host picturing one dialog offscreen, as the demo's tests run it.
#pragma once

#include <string>

#include "support/run_command.h"

namespace velk::test {

// Runs the demo on `dialog` with the picture written to `shot` and the data folder `data`;
// `environment` (assignments) and `options` (after the dialog's name) may add to the command.
// The output has stderr in it.
inline CommandOutput pictureDialog(const std::string& dialog, const std::string& shot,
                                   const std::string& data, const std::string& environment = "",
                                   const std::string& options = "") {
  return runCommand("env -u DISPLAY QT_QPA_PLATFORM=offscreen " + environment +
                    VELK_DEMO_PATH " --dialog " + dialog + options + " --shot " + shot + " " +
                    data + " 2>&1");
}

}  // namespace velk::test
