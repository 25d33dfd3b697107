/*
 * Loads the simulator library by path, binds each control call to the member of its name, and
 * splits the simulator's log into lines.
 */
#include <dlfcn.h>

#include <algorithm>
#include <sstream>

#include "support/cxp_simulator.h"

namespace velk::test {

const char* cxpSimulatorPath() { return VELK_CXP_SIMULATOR_PATH; }
const char* cxpSimulatorLackingPath() { return VELK_CXP_SIMULATOR_LACKING_PATH; }

CxpSimulator::CxpSimulator(const char* path) {
  // The same path as the driver's, so both see one loaded simulator; it is never unloaded.
  library_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  // A failed load leaves every call pointer null, so check loaded() before using one.
  if (!library_) return;
#define VELK_CXPSIM_RESOLVE(result, name, arguments) \
  name = reinterpret_cast<result(*) arguments>(dlsym(library_, "cxpsim_" #name));
  VELK_CXPSIM_CONTROL(VELK_CXPSIM_RESOLVE)
#undef VELK_CXPSIM_RESOLVE
}

std::vector<std::string> CxpSimulator::calls() const {
  const size_t size = log(nullptr, 0);
  std::string text(size, '\0');
  // The log may change between the two calls; min keeps the text within the bytes reserved here.
  text.resize(std::min(size, log(text.data(), size)));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace velk::test
