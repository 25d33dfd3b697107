#!/bin/sh
# dump_reads.sh VELK_READ OUT FOLDER...
# Writes velk-read's output (texts, identifiers, corners) for every image of each folder at
# depth 1 and 3 to OUT/<folder name>/<image>.d1 and .d3, three images at a time, so that two
# builds' reads can be compared with `diff -r`. READERS (default "--only linear") chooses the
# readers, e.g. READERS="--only pdf417".
set -eu
[ $# -ge 3 ] || { echo "usage: $0 VELK_READ OUT FOLDER..." >&2; exit 1; }
reader=$(realpath "$1"); out=$2; shift 2
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for folder in "$@"; do
  dest="$out/$(basename "$folder")"
  mkdir -p "$dest"
  find "$folder" -maxdepth 1 -type f \( -iname '*.png' -o -iname '*.jpg' -o -iname '*.jpeg' \
    -o -iname '*.gif' -o -iname '*.bmp' -o -iname '*.webp' \) -print0 |
    DEST="$dest" READER="$reader" DATA="$data" ONLY="${READERS:---only linear}" xargs -0 -r -n 1 -P 3 sh -c '
      name=$(basename "$1")
      for d in 1 3; do
        "$READER" --data "$DATA" $ONLY --depth $d "$1" > "$DEST/$name.d$d" 2>&1 || echo "rc $?" >> "$DEST/$name.d$d"
      done' sh
done
