#!/bin/sh
# Seed corpus of the unit target: synthetic downloads of every generation and
# layout variant, and a busy one (seeds/vu-busy.json: two drivers, every kind
# of record, Cyrillic names). Each holds a day or two, so that an input is
# decoded in well under a millisecond and the fuzzer tries many.
# Usage: seed_vu.sh <dddsynth> <corpus-dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
synth=$1
dir=$2
mkdir -p "$dir"
"$synth" vu < "$here/seeds/vu-busy.json" > "$dir/busy.ddd"
card='{"type":1,"nation":7,"number":"BG00000012345600","generation":2}'
day="{\"date\":\"2024-03-04T23:59:59Z\",\"odometer\":1000,
  \"card_iw\":[{\"surname\":\"A\",\"card\":$card,\"inserted\":\"2024-03-04T06:00:00Z\",\"withdrawn\":\"2024-03-04T18:00:00Z\"}],
  \"changes\":[{\"min\":0,\"act\":\"rest\",\"card\":false},{\"min\":360,\"act\":\"drive\"},{\"min\":400,\"act\":\"work\",\"slot\":\"codriver\"}],
  \"places\":[{\"card\":$card,\"time\":\"2024-03-04T06:00:00Z\",\"country\":7,\"lat\":42.7,\"lon\":23.3}],
  \"specific_conditions\":[{\"time\":\"2024-03-04T07:00:00Z\",\"type\":1}],
  \"gnss\":[{\"time\":\"2024-03-04T09:00:00Z\",\"driver_card\":$card,\"lat\":42.1,\"lon\":24.7}],
  \"border_crossings\":[{\"time\":\"2024-03-04T10:00:00Z\",\"left\":7,\"entered\":41}],
  \"loads\":[{\"time\":\"2024-03-04T06:10:00Z\"}]}"
rest="\"events\":[{\"type\":5,\"begin\":\"2024-03-04T07:00:00Z\",\"cards\":[$card]}],
  \"faults\":[{\"type\":53,\"begin\":\"2024-03-04T07:00:00Z\"}],
  \"overspeed_events\":[{\"begin\":\"2024-03-04T08:00:00Z\",\"max\":95,\"card\":$card}],
  \"time_adjustments\":[{\"new\":\"2024-03-01T00:00:00Z\"}],
  \"company_locks\":[{\"in\":\"2024-01-01T00:00:00Z\",\"company\":\"C\"}],
  \"controls\":[{\"type\":128,\"time\":\"2024-03-02T00:00:00Z\"}],
  \"speed\":[{\"begin\":\"2024-03-04T06:00:00Z\",\"speeds\":[1,2,3]}],
  \"technical\":{\"manufacturer\":\"M\",\"sensor\":{\"serial\":1},\"calibrations\":[{\"purpose\":1}],
    \"cards\":[{\"card\":$card}],\"power_interruptions\":[{\"begin\":\"2024-03-04T01:00:00Z\"}]}"
for gen in 1 2 '"2v2"'; do
  n=$(echo "$gen" | tr -d '"')
  echo "{\"generation\":$gen,\"days\":[$day,$day],$rest}" | "$synth" vu > "$dir/gen$n.ddd"
done
echo "{\"generation\":2,\"registration_size\":15,\"days\":[$day],$rest}" | "$synth" vu > "$dir/gen2-vri.ddd"
echo "{\"generation\":\"2v2\",\"calibration_size\":222,\"days\":[$day],$rest}" | "$synth" vu > "$dir/gen2v2-cal222.ddd"
# As tools leave them: cut short, followed by a line feed.
size=$(wc -c < "$dir/gen2v2.ddd")
head -c $((size - 100)) "$dir/gen2v2.ddd" > "$dir/gen2v2-cut.ddd"
{ cat "$dir/gen1.ddd"; printf '\n'; } > "$dir/gen1-lf.ddd"
# A fortnight of two drivers taking turns, with weekends off: what the rules
# over weeks look at, without the bulk of a real download.
ivan='{"type":1,"nation":7,"number":"BG00000012345600","generation":2}'
petar='{"type":1,"nation":7,"number":"BG00000065432100","generation":2}'
days=""
for n in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do
  date=$(printf '2024-03-%02d' "$n")
  off='{"min":0,"act":"rest","slot":"driver","card":false},{"min":0,"act":"rest","slot":"codriver","card":false}'
  case $n in
  2|3|9|10) day="{\"date\":\"$date\",\"changes\":[$off]}" ;;
  *)
    who=$ivan; [ $((n % 2)) -eq 0 ] && who=$petar
    day="{\"date\":\"$date\",\"odometer\":$((400000 + n * 600)),
      \"card_iw\":[{\"surname\":\"D$n\",\"card\":$who,\"inserted\":\"${date}T06:00:00Z\",\"withdrawn\":\"${date}T19:00:00Z\"}],
      \"changes\":[$off,{\"min\":360,\"act\":\"work\"},{\"min\":390,\"act\":\"drive\"},{\"min\":660,\"act\":\"rest\"},
        {\"min\":700,\"act\":\"drive\"},{\"min\":$((1000 + n * 5)),\"act\":\"work\"},{\"min\":1140,\"act\":\"rest\",\"card\":false}]}" ;;
  esac
  days="$days${days:+,}$day"
done
echo "{\"generation\":\"2v2\",\"days\":[$days],
  \"overspeed_events\":[{\"begin\":\"2024-03-05T08:00:00Z\",\"end\":\"2024-03-05T08:02:00Z\",\"max\":97,\"card\":$ivan}]}" \
  | "$synth" vu > "$dir/fortnight.ddd"
