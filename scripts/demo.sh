#!/usr/bin/env bash
# Installs what is needed, builds the library, the demo host and the tools, and runs the demo host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The demo host and the tools the README's tour runs.
cmake --build build -j"$(nproc)" --target velk-demo velk-read velk-cams velk-find velk-calib
mkdir -p build/demo
cd build/demo
../tools/velk-demo/velk-demo demo-data/
