#!/usr/bin/env bash
# tests/install/run.sh BUILD: installs the built tree BUILD into a temporary prefix, builds the
# host example outside the source tree against it twice (pkg-config, find_package), runs both
# on a virtual camera that shows a DataMatrix and checks the text they print; then builds the
# Debian package and checks what it holds. Listing cameras broadcasts a GigE discovery: run it
# in a network namespace of its own (scripts/test.sh does).
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for f in lib/libVelk64.so lib/libVelk64.so.1 lib/libVelk64.so.1.0.0 \
  include/velk64/api/velk_api.h include/velk64/api/velk_records.h include/velk64/api/velk_codes.h \
  bin/velk-read bin/velk-cams bin/velk-find bin/velk-calib bin/velk-demo \
  lib/pkgconfig/velk64.pc lib/cmake/Velk64/Velk64Config.cmake \
  lib/cmake/Velk64/Velk64ConfigVersion.cmake lib/cmake/Velk64/Velk64Targets.cmake \
  share/velk64/demo-datamatrix.png; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
[ "$(readlink "$prefix/lib/libVelk64.so")" = libVelk64.so.1 ] || fail "libVelk64.so does not name libVelk64.so.1"
readelf -d "$prefix/lib/libVelk64.so.1.0.0" | grep -q 'SONAME.*\[libVelk64\.so\.1\]' || fail "no SONAME libVelk64.so.1"
# The test support and the simulated grabber stay in the build tree.
leaked=$(find "$prefix" \( -name '*test*' -o -name '*cxp*' -o -name '*simulator*' \) -print)
[ -z "$leaked" ] || fail "installed for tests only: $leaked"

# The host's sources alone, away from the source tree, so that nothing reaches into src/.
mkdir "$work/host"
cp "$here/host.cpp" "$here/CMakeLists.txt" "$work/host/"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046 # the flags split into words
g++ "$work/host/host.cpp" -o "$work/host-pkg-config" $(pkg-config --cflags --libs velk64) \
  -Wl,-rpath,"$prefix/lib"
cmake -S "$work/host" -B "$work/host/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/host-cmake.log" ||
  { cat "$work/host-cmake.log"; fail "the find_package host does not configure"; }
cmake --build "$work/host/build" >>"$work/host-cmake.log" ||
  { cat "$work/host-cmake.log"; fail "the find_package host does not build"; }

# Each host in a working folder of its own with "Data/" holding the remembered camera.
for host in "$work/host-pkg-config" "$work/host/build/host"; do
  run=$(mktemp -d "$work/run.XXXX")
  mkdir -p "$run/Data" "$run/frames"
  cp "$prefix/share/velk64/demo-datamatrix.png" "$run/frames/frame000.png"
  printf '%%YAML:1.0\n---\nCamera Name: "Install Test Camera"\nInterface: "USB"\n' >"$run/Data/LastCamera.yml"
  out=$(cd "$run" && VELK_VIRTUAL_CAMERAS="Install Test Camera=$run/frames/frame%03d.png" "$host") ||
    { echo "$out"; fail "$host failed"; }
  grep -qx 'VELK64 DATAMATRIX' <<<"$out" || { echo "$out"; fail "$host did not print the code's text"; }
done

# The Debian package from the same rules.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log") ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work/package" -maxdepth 1 -name 'velk64_1.0.0_amd64.deb')
[ -n "$deb" ] || fail "no velk64_1.0.0_amd64.deb"
info=$(dpkg-deb -I "$deb")
for field in 'Package: velk64' 'Version: 1.0.0' 'Architecture: amd64'; do
  grep -qx " $field" <<<"$info" || { echo "$info"; fail "the package lacks \"$field\""; }
done
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for lib in libopencv-core libopencv-imgproc libaravis-0.8 libqt5widgets5 libpng16 libjpeg62-turbo libwebp7; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/lib/libVelk64.so.1.0.0 ./usr/lib/libVelk64.so.1 ./usr/lib/libVelk64.so \
  ./usr/include/velk64/api/velk_core.h ./usr/lib/pkgconfig/velk64.pc \
  ./usr/lib/cmake/Velk64/Velk64Config.cmake ./usr/lib/cmake/Velk64/Velk64Targets.cmake \
  ./usr/bin/velk-read; do
  grep -q " $f\( \|$\)" <<<"$contents" || { echo "$contents"; fail "the package lacks $f"; }
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/pkgconfig/velk64.pc | grep -qx 'prefix=/usr' ||
  fail "the package's velk64.pc does not name /usr"
echo "install test: prefix, pkg-config and find_package hosts, Debian package ok"
