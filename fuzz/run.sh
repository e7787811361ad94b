#!/bin/sh
# Builds the fuzz targets (the CMake option KV_FUZZ, with clang, in
# FUZZ_BUILD_DIR, default build-fuzz) and runs each for a bounded time on a
# seed corpus of synthetic files; fails when a target finds a crash, a
# timeout or an out-of-memory.
# Usage: fuzz/run.sh <build-dir>   (the build dir holds bin/dddsynth)
# FUZZ_SECONDS sets the time of the whole run (default 90; FUZZ_SECONDS=3600
# for a longer campaign). The targets run side by side in FUZZ_PARALLEL lanes
# (default one per core, at most one per target); a lane's time is split
# among its targets by weight. The cores are shared among the lanes by
# weight too: a lane gets cores * its weight / the weight of all targets
# workers, at least one (on 15 cores: summary and merge 5, card and vu 2;
# on 2 cores one each). FUZZ_WORKERS sets the workers of every lane. With one
# worker a target runs as one libFuzzer process; with more it runs in
# libFuzzer's fork mode (-fork=N: N child processes fuzz, their parent merges
# the new inputs into the target's corpus). FUZZ_FLAGS adds libFuzzer flags
# to every run (they come last, so -entropic=1 turns the entropic schedule
# back on); CXX the clang to build with (default clang++), FUZZ_JOBS the
# build's jobs.
set -eu
if [ $# -ne 1 ]; then echo "usage: $0 <build-dir>" >&2; exit 2; fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
synth="$build/bin/dddsynth"
[ -x "$synth" ] || { echo "fuzz: $synth not found; build the project first" >&2; exit 1; }
fuzzbuild=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cores=$(nproc)
case ${FUZZ_WORKERS:-1} in
'' | *[!0-9]* | 0) echo "fuzz: FUZZ_WORKERS must be a whole number of at least 1" >&2; exit 2 ;;
esac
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

# Workers: the cores shared among the lanes by weight, at least one each;
# the targets of a lane, one after another, each get all of the lane's.
all=0
for name in $names; do all=$((all + $(weight "$name"))); done
i=0
while [ $i -lt "$lanes" ]; do
  eval "w=\$((cores * load_$i / all)); members=\$lane_$i"
  [ "$w" -ge 1 ] || w=1
  for name in $members; do eval "workers_$name=${FUZZ_WORKERS:-$w}"; done
  i=$((i + 1))
done

# Seed corpora, made fresh for every run.
for name in $names; do
  kind=${name%_fuzz}
  corpus="$out/corpus/$kind"
  rm -rf "$corpus" "$out/$name.log" "$out/$name.failed" "$out/$name.start"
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

# run NAME FLAGS...: the target on its corpus, in fuzz/out.
run() {
  target=$1
  shift
  # libFuzzer's entropic schedule keeps a count per feature for every input
  # run; with the tens of thousands of features of the engine that book-
  # keeping took half of each run, and in runs this short it found no more.
  # shellcheck disable=SC2086
  (cd "$out" && "$fuzzbuild/bin/$target" "$@" -timeout=10 -rss_limit_mb=2048 \
    -entropic=0 -artifact_prefix="$out/$target-" -print_final_stats=1 ${FUZZ_FLAGS:-} \
    "$out/corpus/${target%_fuzz}")
}

# fuzz NAME SECONDS WORKERS: one bounded run; NAME.failed marks a finding.
fuzz() {
  log="$out/$1.log"
  seeds=$(find "$out/corpus/${1%_fuzz}" -type f | wc -l)
  if [ "$3" -le 1 ]; then
    echo "fuzzing $1 for ${2}s on $seeds seeds"
    run "$1" -max_total_time="$2" > "$log" 2>&1 || : > "$out/$1.failed"
    return 0
  fi
  echo "fuzzing $1 for ${2}s on $seeds seeds, $3 workers"
  # The fork mode's parent first sorts the seeds out in a merge, which drops
  # a seed that crashes without a word, so one process runs them all first.
  # Then the parent stops at the first finding of a worker and shows its
  # log, timeouts and out-of-memory too (by default it counts those and
  # goes on); with FUZZ_FLAGS=-ignore_crashes=1 and the like it goes on, and
  # the counts it shows, or an artifact of this target written during the
  # run, still fail it.
  : > "$out/$1.start"
  if ! run "$1" -runs=0 > "$log" 2>&1 ||
    ! run "$1" -fork="$3" -ignore_timeouts=0 -ignore_ooms=0 -max_total_time="$2" > "$log" 2>&1 ||
    grep -E '^#[0-9]+: cov: ' "$log" | tail -1 | grep -qv 'oom/timeout/crash: 0/0/0 ' ||
    [ -n "$(find "$out" -name "$1-*" -newer "$out/$1.start")" ]; then
    : > "$out/$1.failed"
  fi
  rm -f "$out/$1.start"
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
      eval "w=\$workers_$name"
      fuzz "$name" "$each" "$w"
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
  elif eval "[ \$workers_$name -le 1 ]"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | sed -n 's/.*\(cov: [0-9]* ft: [0-9]*\).*/\1/p')
    echo "$name: $runs inputs, $rate/s, $cov"
  else
    # The parent prints a line as it merges the work of each finished child:
    # the inputs of all children so far and the coverage of the merged
    # corpus (its cov: counts otherwise than one process's; ft: compares).
    # The children still at work when the time is up are stopped, and what
    # they did is neither counted nor merged. The rate is per second of the
    # parent's whole time.
    last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -1)
    runs=$(echo "$last" | sed -n 's/^#\([0-9]*\):.*/\1/p')
    cov=$(echo "$last" | sed -n 's/.*\(cov: [0-9]* ft: [0-9]*\).*/\1/p')
    secs=$(sed -n 's/^INFO: exiting: [0-9]* time: \([0-9]*\)s$/\1/p' "$log")
    [ "${secs:-0}" -ge 1 ] || secs=1
    eval "w=\$workers_$name"
    echo "$name: ${runs:-0} inputs, $((${runs:-0} / secs))/s, $cov, $w workers"
  fi
done
exit $status
