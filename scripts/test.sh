#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test; then the sanitizer builds of the
# suites that run under them.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
scripts/install-deps.sh

# The tests run in a network namespace of their own with only the loopback interface: listing
# GigE cameras broadcasts a discovery request on every interface, and the simulated cameras the
# tests start live on 127.0.0.1. Without the rights for a namespace they run as they are.
isolated() {
  if unshare -n true 2>/dev/null; then
    unshare -n sh -c 'ip link set lo up && exec "$@"' isolated "$@"
  else
    echo "test: no network namespace; GigE discovery will reach this machine's networks"
    "$@"
  fi
}

# No test needs a screen: the dialog tests draw offscreen, and a dialog the headless cases
# expect must not open on the developer's display.
unset DISPLAY WAYLAND_DISPLAY

# Includes run only down the floors of src/ (prints the graph by folder).
scripts/check-includes.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
isolated ctest --test-dir build --output-on-failure -j"$jobs"

# The installed tree as a host sees it: install into a temporary prefix, the host example built
# against it with pkg-config and with find_package and run on a virtual camera, the Debian
# package's contents.
isolated tests/install/run.sh build

# Frame, code and in-memory GigE suites again under AddressSanitizer and
# UndefinedBehaviorSanitizer. The Aravis suite talks to a real simulated camera and stays out.
asan_labels=()
for suite in frame codes camera/gige camera/coaxpress; do
  [ -d "tests/$suite" ] && asan_labels+=("${suite##*/}")
done
if [ ${#asan_labels[@]} -gt 0 ] || [ -d tests/ui ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_SANITIZE=address
  cmake --build build-asan -j"$jobs"
fi
if [ ${#asan_labels[@]} -gt 0 ]; then
  label_regex=$(IFS='|'; echo "${asan_labels[*]}")
  isolated ctest --test-dir build-asan --output-on-failure -j"$jobs" -L "^($label_regex)\$"
fi
# The dialogs too: the live views share their frame, each keeping its own pixels. Qt keeps its
# application, screens and font caches until the process ends, by design, so here the dialogs
# are checked for memory errors and not for leaks. The Aravis dialog tests, in the same folder,
# talk to the simulated camera and stay out, as the Aravis suite does.
if [ -d tests/ui ]; then
  isolated env ASAN_OPTIONS=detect_leaks=0 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -L '^ui$' -LE '^aravis$'
fi

# Suites with threads of their own again under ThreadSanitizer; only what their labels need.
tsan_suites=()
for suite in search codes/driver camera/gige camera/coaxpress calibration/tick; do
  [ -d "tests/$suite" ] && tsan_suites+=("$suite")
done
# The contour chooser: the host answers its callback from another thread.
[ -d tests/ui/contour_chooser ] && tsan_suites+=("ui/contour_chooser")
if [ ${#tsan_suites[@]} -gt 0 ]; then
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_SANITIZE=thread
  targets=()
  labels=()
  for suite in "${tsan_suites[@]}"; do
    targets+=(--target "${suite//\//_}_tests")
    labels+=("${suite##*/}")
  done
  [ -d tests/codes/driver ] && targets+=(--target velk-read --target velk_read_decode_tests --target velk_read_readers_tests)
  # The library's close beside a running reconnection, in a binary of its own (label gige).
  [ -f tests/camera/gige/gige_close_test.cpp ] && targets+=(--target camera_gige_close_tests)
  # The USB resolution hand-over runs frame passes on a thread of their own; only it, of the
  # camera suite, needs this stage.
  [ -f tests/camera/usb_resolution_test.cpp ] && targets+=(--target camera_tests)
  cmake --build build-tsan -j"$jobs" "${targets[@]}"
  label_regex=$(IFS='|'; echo "${labels[*]}")
  # The feature-point tables are single-threaded OpenCV work: under the sanitizer they take
  # many minutes and only show OpenCV's own thread pool, so they run in the plain build only.
  TSAN_OPTIONS="suppressions=$PWD/cmake/tsan.supp ignore_noninstrumented_modules=1" \
    isolated ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L "^($label_regex)\$" -LE "^exports\$" \
      -E "^(Pairs/FeaturesPairTest|Tilts/TiltTest)\."
  if [ -f tests/camera/usb_resolution_test.cpp ]; then
    TSAN_OPTIONS="suppressions=$PWD/cmake/tsan.supp ignore_noninstrumented_modules=1" \
      isolated ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R "^UsbHandOver\."
  fi
fi
