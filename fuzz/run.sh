#!/bin/sh
# Builds the fuzz targets (the CMake option KV_FUZZ, with clang, in
# FUZZ_BUILD_DIR, default build-fuzz) and runs each for a bounded time on a
# seed corpus of synthetic files; fails when a target finds a crash.
# Usage: fuzz/run.sh <build-dir>   (the build dir holds bin/dddsynth)
# FUZZ_SECONDS sets the time of the whole run (default 90; FUZZ_SECONDS=3600
# for a longer campaign). The targets run side by side in FUZZ_PARALLEL lanes
# (default one per core, at most one per target); a lane's time is split
# among its targets by weight. FUZZ_FLAGS adds libFuzzer flags to every run
# (they come last, so -entropic=1 turns the entropic schedule back on);
# CXX the clang to build with (default clang++), FUZZ_JOBS the build's jobs.
set -eu
if [ $# -ne 1 ]; then echo "usage: $0 <build-dir>" >&2; exit 2; fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
synth="$build/bin/dddsynth"
[ -x "$synth" ] || { echo "fuzz: $synth not found; build the project first" >&2; exit 1; }
fuzzbuild=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cores=$(nproc)
cmake -S "$root" -B "$fuzzbuild" -DKV_FUZZ=ON -DKV_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
names=""
for t in "$root"/fuzz/*_fuzz.cpp; do names="$names $(basename "$t" .cpp)"; done
# shellcheck disable=SC2086
cmake --build "$fuzzbuild" -j"${FUZZ_JOBS:-$cores}" --target $names
out="$root/fuzz/out"
mkdir -p "$out"
total=${FUZZ_SECONDS:-90}

# The summary and merge targets run the engine behind the reader, with far
# more code to reach, so they get twice the time of the bare readers.
weight() {
  case $1 in
  summary_fuzz | merge_fuzz) echo 2 ;;
  *) echo 1 ;;
  esac
}

# Lanes: each target, heaviest first, joins the lane with the least weight.
targets=$(echo "$names" | wc -w)
lanes=${FUZZ_PARALLEL:-$cores}
[ "$lanes" -le "$targets" ] || lanes=$targets
[ "$lanes" -ge 1 ] || lanes=1
i=0
while [ $i -lt "$lanes" ]; do eval "lane_$i=''; load_$i=0"; i=$((i + 1)); done
for name in $(for n in $names; do echo "$(weight "$n") $n"; done | sort -k1,1nr -k2 | cut -d' ' -f2); do
  best=0
  i=1
  while [ $i -lt "$lanes" ]; do
    eval "[ \$load_$i -lt \$load_$best ]" && best=$i
    i=$((i + 1))
  done
  eval "lane_$best=\"\$lane_$best $name\"; load_$best=\$((load_$best + $(weight "$name")))"
done

# Seed corpora, made fresh for every run.
for name in $names; do
  kind=${name%_fuzz}
  corpus="$out/corpus/$kind"
  rm -rf "$corpus" "$out/$name.log" "$out/$name.failed"
  mkdir -p "$corpus"
  if [ -f "$root/fuzz/seed_$kind.sh" ]; then sh "$root/fuzz/seed_$kind.sh" "$synth" "$corpus"; fi
done

# AddressSanitizer records the stack of every allocation and free; 5 frames
# instead of its 30 cost a tenth less per input. The report of a finding
# still shows the whole stack of the bad access; for whole allocation and
# free stacks, rerun its artifact with ASAN_OPTIONS=malloc_context_size=30.
# Options of the caller's ASAN_OPTIONS come after, so they win.
ASAN_OPTIONS="malloc_context_size=5${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS

# fuzz NAME SECONDS: one bounded run; NAME.failed marks a finding.
fuzz() {
  corpus="$out/corpus/${1%_fuzz}"
  echo "fuzzing $1 for ${2}s on $(ls "$corpus" | wc -l) seeds"
  # libFuzzer's entropic schedule keeps a count per feature for every input
  # run; with the tens of thousands of features of the engine that book-
  # keeping took half of each run, and in runs this short it found no more.
  # shellcheck disable=SC2086
  if ! (cd "$out" && "$fuzzbuild/bin/$1" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 \
          -entropic=0 -artifact_prefix="$out/$1-" -print_final_stats=1 ${FUZZ_FLAGS:-} \
          "$corpus" > "$out/$1.log" 2>&1); then
    : > "$out/$1.failed"
  fi
}

i=0
members=""
load=1
while [ $i -lt "$lanes" ]; do
  eval "members=\$lane_$i; load=\$load_$i"
  (
    for name in $members; do
      each=$((total * $(weight "$name") / load))
      [ "$each" -ge 5 ] || each=5
      fuzz "$name" "$each"
    done
  ) &
  i=$((i + 1))
done
wait

status=0
for name in $names; do
  log="$out/$name.log"
  if [ -e "$out/$name.failed" ]; then
    echo "fuzz: $name failed; see $log and the $name-* artifact" >&2
    tail -40 "$log" >&2
    status=1
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | sed -n 's/.*\(cov: [0-9]* ft: [0-9]*\).*/\1/p')
    echo "$name: $runs inputs, $rate/s, $cov"
  fi
done
exit $status
