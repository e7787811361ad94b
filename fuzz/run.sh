#!/bin/sh
# Builds the fuzz targets (the CMake option KV_FUZZ, with clang, in
# FUZZ_BUILD_DIR, default build-fuzz) and runs each for a bounded time on a
# seed corpus of synthetic files; fails when a target finds a crash.
# Usage: fuzz/run.sh <build-dir>   (the build dir holds bin/dddsynth)
# FUZZ_SECONDS sets the total time (default 90), split across the targets;
# CXX the clang to build with (default clang++), FUZZ_JOBS the build's jobs.
set -eu
if [ $# -ne 1 ]; then echo "usage: $0 <build-dir>" >&2; exit 2; fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
synth="$build/bin/dddsynth"
[ -x "$synth" ] || { echo "fuzz: $synth not found; build the project first" >&2; exit 1; }
fuzzbuild=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cmake -S "$root" -B "$fuzzbuild" -DKV_FUZZ=ON -DKV_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
names=""
for t in "$root"/fuzz/*_fuzz.cpp; do names="$names $(basename "$t" .cpp)"; done
# shellcheck disable=SC2086
cmake --build "$fuzzbuild" -j"${FUZZ_JOBS:-$(nproc)}" --target $names
out="$root/fuzz/out"
mkdir -p "$out"
targets=$(ls "$root"/fuzz/*_fuzz.cpp | wc -l)
total=${FUZZ_SECONDS:-90}
each=$(( total / targets ))
[ "$each" -ge 5 ] || each=5
status=0
for t in "$root"/fuzz/*_fuzz.cpp; do
  name=$(basename "$t" .cpp)
  kind=${name%_fuzz}
  corpus="$out/corpus/$kind"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -x "$root/fuzz/seed_$kind.sh" ] || [ -f "$root/fuzz/seed_$kind.sh" ]; then
    sh "$root/fuzz/seed_$kind.sh" "$synth" "$corpus"
  fi
  echo "fuzzing $name for ${each}s on $(ls "$corpus" | wc -l) seeds"
  if ! (cd "$out" && "$fuzzbuild/bin/$name" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 \
          -artifact_prefix="$out/$name-" -print_final_stats=1 "$corpus" > "$out/$name.log" 2>&1); then
    echo "fuzz: $name failed; see $out/$name.log and the $name-* artifact" >&2
    tail -40 "$out/$name.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$out/$name.log" | tail -2
  fi
done
exit $status
