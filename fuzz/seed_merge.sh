#!/bin/sh
# Seed corpus of the merge target: pairs and triples of the card and unit
# seeds, each part behind its kind byte (0 card, 1 unit) and its 24-bit length.
# Usage: seed_merge.sh <dddsynth> <corpus-dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
sh "$here/seed_card.sh" "$1" "$tmp/card"
sh "$here/seed_vu.sh" "$1" "$tmp/vu"
mkdir -p "$2"
# part KIND FILE: the part header, then the file.
part() {
  n=$(wc -c < "$2")
  printf "\\$(printf %03o "$1")\\$(printf %03o $((n >> 16 & 255)))\\$(printf %03o $((n >> 8 & 255)))\\$(printf %03o $((n & 255)))"
  cat "$2"
}
c=$tmp/card
v=$tmp/vu
{ part 0 "$c/gen1.ddd"; part 0 "$c/gen1.ddd"; } > "$2/card-same"
{ part 0 "$c/gen1.ddd"; part 0 "$c/gen2.ddd"; part 0 "$c/gen2v2.ddd"; } > "$2/card-generations"
{ part 0 "$c/busy.ddd"; part 0 "$c/via-vu.ddd"; } > "$2/card-busy-via-vu"
{ part 1 "$v/gen1.ddd"; part 1 "$v/gen1.ddd"; } > "$2/vu-same"
{ part 1 "$v/busy.ddd"; part 1 "$v/gen2.ddd"; part 1 "$v/gen2v2-cal222.ddd"; } > "$2/vu-generations"
{ part 0 "$c/gen1.ddd"; part 1 "$v/gen1.ddd"; } > "$2/card-and-vu"
{ part 1 "$v/fortnight.ddd"; part 1 "$v/gen2v2.ddd"; } > "$2/vu-fortnight"
{ part 0 "$c/fortnight.ddd"; part 0 "$c/gen2v2.ddd"; } > "$2/card-fortnight"
rm -rf "$tmp"
