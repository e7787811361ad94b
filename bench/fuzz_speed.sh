#!/bin/sh
# Inputs per second of each fuzz target under ASan, fuzzing from its seed
# corpus, against the aim of 1,000 per second; and the inputs tried and the
# coverage reached. First each target as one process with no other target
# beside it (fuzz/run.sh with one lane of one worker: seconds times the number
# of targets in all, split by its weights). With --workers then again as the
# test command runs them: the targets side by side, each with its workers on
# the cores (fuzz/run.sh's defaults, FUZZ_SECONDS=seconds; the test command
# has 90). Each verdict names the rate it judges.
# Usage: bench/fuzz_speed.sh [--workers] <build-dir> [seconds, default 30]
# (the build dir holds bin/dddsynth).
set -eu
workers=0
if [ "${1:-}" = --workers ]; then workers=1 && shift; fi
[ $# -ge 1 ] || { echo "usage: $0 [--workers] <build-dir> [seconds]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${2:-30}
targets=$(set -- "$root"/fuzz/*_fuzz.cpp && echo $#)
status=0

# measure LABEL ENV...: fuzz/run.sh with the settings ENV, its summary lines,
# then the verdict on each target's rate.
measure() {
  label=$1
  shift
  echo "== $label"
  if ! lines=$(env "$@" sh "$root/fuzz/run.sh" "$build"); then status=1; fi
  lines=$(echo "$lines" | grep -E '^[a-z_]+_fuzz: ' || true)
  echo "$lines"
  echo "$lines" | while read -r line; do
    [ -n "$line" ] || continue
    name=${line%%:*}
    rate=$(echo "$line" | sed -n 's/^[^:]*: [0-9]* inputs, \([0-9]*\)\/s.*/\1/p')
    case $line in
    *" workers") each=", $(echo "$line" | sed -n 's/.*, \([0-9]*\) workers$/\1/p') workers" ;;
    *) each=", one process" ;;
    esac
    if [ "${rate:-0}" -ge 1000 ]; then verdict="at least 1000/s"; else verdict="below 1000/s"; fi
    echo "$name$each: $verdict (${rate:-?}/s)"
  done
}

build=$1
measure "each target alone, one process" FUZZ_PARALLEL=1 FUZZ_WORKERS=1 FUZZ_SECONDS=$((seconds * targets))
if [ $workers = 1 ]; then
  measure "side by side, workers on the $(nproc) cores" FUZZ_SECONDS="$seconds"
fi
exit $status
