#!/bin/sh
# Seed corpus of the card target: synthetic downloads of every generation,
# one through a vehicle unit, one with a wrapped activity ring, a busy one
# (seeds/card-busy.json: every kind of record, Cyrillic names). Each file
# holds only a few records, so that an input is decoded in well under a
# millisecond and the fuzzer tries many; the records a full-size card adds
# are more of the same kind.
# Usage: seed_card.sh <dddsynth> <corpus-dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
synth=$1
dir=$2
mkdir -p "$dir"
"$synth" card < "$here/seeds/card-busy.json" > "$dir/busy.ddd"
caps='"capacities":{"events":1,"faults":1,"vehicles":2,"places":2,"gnss":2,"conditions":2,"units":2,
  "borders":2,"loads":2,"load_types":2}'
day='{"date":"2024-03-04","distance":12,"changes":[{"min":0,"act":"rest","card":false},{"min":360,"act":"drive"},{"min":600,"act":"work","slot":"codriver","team":true}]}'
for gen in 1 2 '"2v2"'; do
  n=$(echo "$gen" | tr -d '"')
  echo "{\"generation\":$gen,$caps,\"days\":[$day,$day],\"ring_size\":96,\"ring_start\":80,
    \"vehicles\":[{\"registration\":\"CB1234AB\",\"nation\":7,\"first_use\":\"2024-03-04T06:00:00Z\"}],
    \"places\":[{\"time\":\"2024-03-04T06:00:00Z\",\"type\":0,\"country\":7,\"lat\":42.7,\"lon\":23.3}],
    \"events\":[{\"type\":5,\"begin\":\"2024-03-04T07:00:00Z\",\"end\":\"2024-03-04T07:01:00Z\"}],
    \"gnss\":[{\"time\":\"2024-03-04T08:00:00Z\",\"lat\":42.1,\"lon\":24.7}],
    \"border_crossings\":[{\"time\":\"2024-03-04T09:00:00Z\",\"left\":7,\"entered\":41}],
    \"loads\":[{\"time\":\"2024-03-04T06:10:00Z\"}],\"load_types\":[{\"time\":\"2024-03-04T06:05:00Z\"}],
    \"licence\":{\"number\":\"X1\"},\"last_download\":\"2024-03-05T00:00:00Z\",
    \"current_use\":{\"time\":\"2024-03-05T06:00:00Z\"}}" | "$synth" card > "$dir/gen$n.ddd"
done
echo "{\"generation\":1,$caps,\"ring_size\":96,\"via_vu\":true,\"signatures\":false}" | "$synth" card > "$dir/via-vu.ddd"
# As tools leave them: cut inside the second application, padded with zeros.
size=$(wc -c < "$dir/gen2.ddd")
head -c $((size - 500)) "$dir/gen2.ddd" > "$dir/gen2-cut.ddd"
{ cat "$dir/gen1.ddd"; head -c 512 /dev/zero; } > "$dir/gen1-padded.ddd"
# A fortnight of a driver's working days and weekends off, with the places
# where each day began and ended: what the rules over weeks look at, without
# the bulk of a full-size card.
days=""
places=""
for n in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do
  date=$(printf '2024-03-%02d' "$n")
  case $n in
  2 | 3 | 9 | 10) day="{\"date\":\"$date\",\"changes\":[{\"min\":0,\"act\":\"rest\",\"card\":false}]}" ;;
  *)
    s=$((360 + n % 3 * 30))
    day="{\"date\":\"$date\",\"distance\":$((270 + n * 3)),\"changes\":[{\"min\":0,\"act\":\"rest\",\"card\":false},
      {\"min\":$s,\"act\":\"work\"},{\"min\":$((s + 20)),\"act\":\"drive\"},{\"min\":$((s + 270)),\"act\":\"rest\"},
      {\"min\":$((s + 315)),\"act\":\"drive\"},{\"min\":$((s + 515)),\"act\":\"avail\"},{\"min\":$((s + 545)),\"act\":\"drive\"},
      {\"min\":$((s + 635)),\"act\":\"work\"},{\"min\":$((s + 665)),\"act\":\"rest\",\"card\":false}]}"
    country=7; [ "$n" -eq 4 ] && country=41
    places="$places${places:+,}{\"time\":\"${date}T06:00:00Z\",\"type\":0,\"country\":7},
      {\"time\":\"${date}T17:30:00Z\",\"type\":1,\"country\":$country}" ;;
  esac
  days="$days${days:+,}$day"
done
echo "{\"generation\":2,\"capacities\":{\"events\":1,\"faults\":1,\"vehicles\":2,\"places\":20,\"gnss\":2,
  \"conditions\":2,\"units\":2},\"ring_size\":512,\"days\":[$days],\"places\":[$places],
  \"vehicles\":[{\"registration\":\"CB1234AB\",\"nation\":7,\"first_use\":\"2024-03-01T06:00:00Z\",
    \"last_use\":\"2024-03-14T17:30:00Z\",\"odometer_begin\":152300,\"odometer_end\":155800}]}" \
  | "$synth" card > "$dir/fortnight.ddd"
