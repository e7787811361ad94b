#!/bin/sh
# Whole-process time of dddparser per sample, started in the keys folder (as
# the host starts it when keys are installed: every signature checked) and in
# an empty folder (nothing checked). Prints the median of N runs of each, in
# milliseconds, and the difference.
# Usage: bench/decoder_keys.sh <build-dir> [runs]   (a Release build is the fair one)
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build-dir> [runs]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)/bin/dddparser
runs=${2:-21}
shared=$(cd "$root/.." && pwd)/shared
samples=${KV_SAMPLES:-$shared/samples}
keys=${KV_KEYS:-$shared/keys}
[ -x "$bin" ] || { echo "bench: $bin not found" >&2; exit 1; }
[ -d "$samples" ] && [ -f "$keys/pks1/EC_PK.bin" ] || { echo "bench: samples or keys not found under $shared; skipped"; exit 0; }
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT

# median_ms DIR MODE FILE: median wall time of $runs runs, in ms with one decimal.
median_ms() {
  i=0
  while [ $i -lt "$runs" ]; do
    t0=$(date +%s%N)
    (cd "$1" && "$bin" "$2" < "$3" > /dev/null 2>&1)
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
    i=$((i + 1))
  done | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.1f", $1 / 1000 }'
}

printf "%-40s %10s %10s %8s\n" sample "keys ms" "none ms" "diff"
for f in "$samples"/card/*.ddd "$samples"/vu/*.ddd; do
  case "$f" in */card/*) mode=-card ;; *) mode=-vu ;; esac
  with=$(median_ms "$keys" "$mode" "$f")
  without=$(median_ms "$empty" "$mode" "$f")
  printf "%-40s %10s %10s %8s\n" "$(basename "$f")" "$with" "$without" \
    "$(awk -v a="$with" -v b="$without" 'BEGIN { printf "%+.1f", a - b }')"
done
