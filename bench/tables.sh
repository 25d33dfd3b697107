#!/bin/sh
# bench/tables.sh [BUILD]: runs every code reader's bench of the build tree BUILD (default
# build-rel beside this folder) one after the other and prints each one's table: per set
# (generated, and the corpus folders beside the source tree) and reader the read rate, wrong
# texts, median and mean ms per image, and rate and mean time against Velk64's first reader.
# Build the benches first (see README.md in this folder).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-rel}
for bench in bench_linear bench_qr bench_codes_pdf417 bench_codes bench_aztec; do
  exe=$build/bench/codes/$bench
  if [ ! -x "$exe" ]; then
    echo "$bench: not built in $build" >&2
    continue
  fi
  echo "== $bench"
  # The table follows Google Benchmark's per-run lines; only the table is kept.
  "$exe" 2>/dev/null |
    sed -n '/^set  *n |/,$p'
done
