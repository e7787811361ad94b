#!/bin/sh
# Seed corpus of the summary target: the card and unit seeds, each behind the
# byte that picks its reader (0 card, 1 unit).
# Usage: seed_summary.sh <dddsynth> <corpus-dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
sh "$here/seed_card.sh" "$1" "$tmp/card"
sh "$here/seed_vu.sh" "$1" "$tmp/vu"
mkdir -p "$2"
for f in "$tmp"/card/*; do { printf '\000'; cat "$f"; } > "$2/card-$(basename "$f")"; done
for f in "$tmp"/vu/*; do { printf '\001'; cat "$f"; } > "$2/vu-$(basename "$f")"; done
rm -rf "$tmp"
