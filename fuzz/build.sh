#!/bin/sh
# Builds every fuzz/*_fuzz.cpp into fuzz/out/<name> with libFuzzer, ASan and
# UBSan, linked with the reader sources (decoder/*.cpp but the programs) and
# the value and JSON code of the engine.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz/out"
mkdir -p "$out"
CXX=${CXX:-clang++}
# clang 14 with the libstdc++ 12 headers instantiates the constexpr members of
# std::vector eagerly in C++20 mode and then rejects kv::Record's vector of
# pairs with the still-incomplete kv::Value; C++17 compiles the same sources.
# Set FUZZ_STD=c++20 with a clang/libstdc++ pair that accepts it.
std=${FUZZ_STD:-c++17}
flags="-std=$std -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root"
lib_src=""
for f in "$root"/decoder/*.cpp; do
  case "$(basename "$f")" in main.cpp) ;; *) lib_src="$lib_src $f" ;; esac
done
lib_src="$lib_src $root/engine/value.cpp $root/engine/json.cpp"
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
  $CXX $flags "$t" $objs -o "$out/$name"
done
