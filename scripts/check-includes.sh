#!/usr/bin/env bash
# Prints which folder of src/ includes which, and fails on an include that runs upward.
# Folders stand on floors; an include runs down or within its floor, never up:
#   0 platform, api   1 core   2 camera   3 frame   4 calibration, search, codes   5 ui   6 library
# A lower folder that needs a higher one gets it through a hook the higher one installs.
set -euo pipefail
cd "$(dirname "$0")/../src"

floor() {
  case "$1" in
    platform | api) echo 0 ;;
    core) echo 1 ;;
    camera) echo 2 ;;
    frame) echo 3 ;;
    calibration | search | codes) echo 4 ;;
    ui) echo 5 ;;
    library) echo 6 ;;
    *) echo -1 ;;
  esac
}

# One line per include of another folder: "file from to".
edges=$(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' \
          --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inc' . |
        sed -E 's|^\./([^:]+):.*"([^"/]+)/[^"]*".*|\1 \2|' |
        awk '{ split($1, p, "/"); if (p[1] != $2) print $1, p[1], $2 }' || true)

echo "include graph of src/ (from -> to: includes)"
if [ -n "$edges" ]; then
  awk '{ print $2 " -> " $3 }' <<<"$edges" | sort | uniq -c |
    awk '{ printf "  %-12s -> %-12s %4d\n", $2, $4, $1 }'
fi

upward=0
while read -r file from to; do
  [ -n "$file" ] || continue
  f=$(floor "$from")
  t=$(floor "$to")
  if [ "$f" -lt 0 ] || [ "$t" -lt 0 ]; then
    echo "check-includes: $file: folder '$from' or '$to' has no floor" >&2
    upward=$((upward + 1))
  elif [ "$t" -gt "$f" ]; then
    line=$(grep -nE "#[[:space:]]*include[[:space:]]*\"$to/" "$file" | head -n 1 | cut -d: -f1)
    echo "check-includes: src/$file:$line: $from (floor $f) includes $to (floor $t), which is above it" >&2
    upward=$((upward + 1))
  fi
done <<<"$edges"

if [ "$upward" -gt 0 ]; then
  echo "check-includes: $upward upward include(s)" >&2
  exit 1
fi
echo "check-includes: no upward include"
