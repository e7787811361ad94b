#!/bin/sh
# Inputs per second of each fuzz target under ASan, fuzzing from its seed
# corpus with no other target beside it, against the aim of 1,000 per
# second; and the inputs tried and the coverage reached.
# Usage: bench/fuzz_speed.sh <build-dir> [seconds, default 30]
# (the build dir holds bin/dddsynth). The run takes seconds times the number
# of targets, split by fuzz/run.sh's weights.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <build-dir> [seconds]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${2:-30}
targets=$(ls "$root"/fuzz/*_fuzz.cpp | wc -l)
# One lane: the targets one after another.
FUZZ_PARALLEL=1 FUZZ_SECONDS=$((seconds * targets)) sh "$root/fuzz/run.sh" "$1" | grep -E '^[a-z_]+_fuzz: '
for log in "$root"/fuzz/out/*_fuzz.log; do
  name=$(basename "$log" .log)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [ "${rate:-0}" -ge 1000 ]; then verdict="at least 1000/s"; else verdict="below 1000/s"; fi
  echo "$name: $verdict"
done
