#!/usr/bin/env bash
# Installs what is needed, builds the library and runs the demo host.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target velk-demo
mkdir -p build/demo
cd build/demo
../tools/velk-demo/velk-demo demo-data/
