#!/bin/sh
# Builds every fuzz/*_fuzz.cpp into fuzz/out/<name> with libFuzzer, ASan and
# UBSan, linked with the reader sources (decoder/*.cpp but the programs) and
# the engine, and OpenSSL's libcrypto for the signature checks. The targets
# check signatures with the root keys of KV_FUZZ_KEYS (default ../shared/keys
# beside the project) when they are there.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz/out"
mkdir -p "$out"
CXX=${CXX:-clang++}
std=${FUZZ_STD:-c++20}
keys=${KV_FUZZ_KEYS:-$(cd "$root/.." && pwd)/shared/keys}
flags="-std=$std -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root"
lib_src=""
for f in "$root"/decoder/*.cpp; do
  case "$(basename "$f")" in main.cpp|*_windows.cpp) ;; *) lib_src="$lib_src $f" ;; esac
done
for f in "$root"/engine/*.cpp; do lib_src="$lib_src $f"; done
# Compile the shared sources once, then link each target against them.
objdir="$out/obj"
mkdir -p "$objdir"
objs=""
for f in $lib_src; do
  o="$objdir/$(basename "$(dirname "$f")")_$(basename "$f" .cpp).o"
  if [ ! -f "$o" ] || [ "$f" -nt "$o" ]; then
    $CXX $flags -fsanitize=fuzzer-no-link -c "$f" -o "$o"
  fi
  objs="$objs $o"
done
for t in "$root"/fuzz/*_fuzz.cpp; do
  name=$(basename "$t" .cpp)
  echo "building $name"
  $CXX $flags -DKV_FUZZ_KEYS_DIR="\"$keys\"" "$t" $objs -lcrypto -o "$out/$name"
done
