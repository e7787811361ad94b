#!/usr/bin/env bash
# The Windows release under Debian's wine, in a private prefix:
#  1. the cross build (its import check runs after linking) and the installer;
#  2. the host tests that speak HTTP to the real program, against kestrelview.exe
#     (tests that need a browser or a display, and in-process ones, are left out);
#  3. dddparser.exe against the Linux dddparser on every sample and on the
#     synthetic downloads, without and with the root keys: the same bytes out,
#     the same exit status, the same log;
#  4. the installer: a silent per-user install into a Cyrillic folder, the
#     installed program serving the page and decoding, an upgrade that keeps the
#     data folder and the user's keys, the uninstaller.
#   scripts/test-windows.sh LINUX_BUILD_DIR     (the Linux test build: kv_host_tests, dddparser, dddsynth)
set -euo pipefail
cd "$(dirname "$0")/.."
LINUX=$(cd "${1:-build-test}" && pwd)
SAMPLES=${KV_SAMPLES:-$(cd .. && pwd)/shared/samples}
KEYS=${KV_KEYS:-$(cd .. && pwd)/shared/keys}
WINE=/usr/lib/wine/wine64
t0=$(date +%s)
step() { echo "-- $1 ($(($(date +%s) - t0)) s)"; }

step "cross build and installer"
bash scripts/build-windows.sh fake_dddparser >/dev/null
WIN=$PWD/build-win/bin
version=$(sed -n 's/.*kVersion = "\(.*\)".*/\1/p' host/version.h)
SETUP=$PWD/build-win/Kestrelview-Setup-$version.exe

export WINEPREFIX
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
# A new prefix takes wine a while to make: one made once per wine version is
# kept outside the clone (KV_CACHE_DIR, else ~/.cache/kestrelview-build) and
# each run works on a copy of it.
cache=${KV_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrelview-build}
pristine=$cache/wine-prefix-$("$WINE" --version | tr -c 'A-Za-z0-9.\n-' _)
if ! [ -f "$pristine/complete" ]; then
  step "making a wine prefix in $pristine"
  rm -rf "$pristine" && mkdir -p "$pristine"
  WINEPREFIX=$pristine "$WINE" wineboot -i >/dev/null 2>&1
  WINEPREFIX=$pristine wineserver -w 2>/dev/null || true
  touch "$pristine/complete"
fi
WINEPREFIX=$(mktemp -d /tmp/kv-wine-XXXXXX)
work=$(mktemp -d /tmp/kv-wintest-XXXXXX)
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$work"; }
trap cleanup EXIT
cp -a "$pristine/." "$WINEPREFIX/" && rm -f "$WINEPREFIX/complete"
step "wine prefix $WINEPREFIX"
wineserver -p 60 2>/dev/null || true  # one server for the whole run

step "host tests against kestrelview.exe"
# In-process tests (no program under test), the window tests, the run of the
# updater's test build, and the bounds that rest on POSIX (descriptor limits,
# process groups and shell-script stand-in decoders, folder permissions) stay
# on Linux.
linux_only='Multipart.*:JsonResponse.*:DecoderNotes.*:Flags.*:Detect.*:AppWindow.*:UpdaterPieces.*:UpdateFlow.*:StartDetached.*:UpdateRoute.RealProgram*'
linux_only+=':DecoderSupervision.*:DataFolder.*:Connections.AFloodOfIdleConnections*'
KV_WINE_BIN=$WIN "$LINUX/bin/kv_host_tests" --gtest_brief=1 --gtest_filter="-$linux_only"

step "dddparser.exe and dddparser give the same output"
"$LINUX/bin/dddsynth" demo-card >"$work/demo-card.ddd"
"$LINUX/bin/dddsynth" demo-vu >"$work/demo-vu.ddd"
inputs=("card:$work/demo-card.ddd" "vu:$work/demo-vu.ddd")
if [ -d "$SAMPLES" ]; then
  for f in "$SAMPLES"/card/*.ddd "$SAMPLES"/card/*.DDD; do [ -f "$f" ] && inputs+=("card:$f"); done
  for f in "$SAMPLES"/vu/*.ddd "$SAMPLES"/vu/*.DDD; do [ -f "$f" ] && inputs+=("vu:$f"); done
else
  echo "   (no samples at $SAMPLES: the synthetic downloads only)"
fi
# The log without its date and time.
logText() { cut -d' ' -f3- "$1"; }
# Without keys, and with the root keys when they are at hand: the signature
# checks of both builds (the same arithmetic of our own) agree too. A file of
# a Cyrillic name in pks2 is read and refused alike.
mkdir -p "$work/nokeys"
dirs=("$work/nokeys")
if [ -f "$KEYS/pks1/EC_PK.bin" ]; then
  mkdir -p "$work/keys/pks2" && cp -r "$KEYS/pks1" "$work/keys/"
  [ -d "$KEYS/pks2" ] && cp "$KEYS"/pks2/* "$work/keys/pks2/"
  printf 'not a certificate' >"$work/keys/pks2/корен сертификат.bin"
  dirs+=("$work/keys")
else
  echo "   (no root keys at $KEYS: decoding without keys only)"
fi
failed=0
for dir in "${dirs[@]}"; do
  for entry in "${inputs[@]}"; do
    kind=${entry%%:*} file=${entry#*:}
    set +e
    (cd "$dir" && "$LINUX/bin/dddparser" "-$kind" <"$file" >"$work/linux.json" 2>"$work/linux.err"); lc=$?
    (cd "$dir" && "$WINE" "$WIN/dddparser.exe" "-$kind" <"$file" >"$work/wine.json" 2>"$work/wine.err"); wc=$?
    set -e
    if [ "$lc" != "$wc" ] || ! cmp -s "$work/linux.json" "$work/wine.json" ||
       ! cmp -s <(logText "$work/linux.err") <(logText "$work/wine.err"); then
      echo "   DIFFERENT ($(basename "$dir")): $file (exit $lc / $wc)"; cmp "$work/linux.json" "$work/wine.json" || true
      diff <(logText "$work/linux.err") <(logText "$work/wine.err") | head -5 || true
      failed=1
    else
      echo "   same ($(basename "$dir")): $(basename "$file") ($(stat -c %s "$work/linux.json") bytes, exit $lc)"
    fi
  done
done
[ "$failed" = 0 ] || { echo "dddparser.exe differs from dddparser"; exit 1; }

step "silent install into a Cyrillic folder"
user_dir=$(ls -d "$WINEPREFIX"/drive_c/users/* | grep -v /Public | head -1)
win_user=$(basename "$user_dir")
inst_win="C:\\users\\$win_user\\AppData\\Local\\Програми\\Kestrelview"
inst="$user_dir/AppData/Local/Програми/Kestrelview"
data="$user_dir/AppData/Local/Kestrelview"
"$WINE" "$SETUP" /S "/D=$inst_win"
for f in kestrelview.exe dddparser.exe uninstall.exe keys/README.txt; do
  [ -f "$inst/$f" ] || { echo "not installed: $inst/$f"; exit 1; }
done
cmp -s "$inst/kestrelview.exe" "$WIN/kestrelview.exe" && cmp -s "$inst/dddparser.exe" "$WIN/dddparser.exe"
grep -q "ERCA" "$inst/keys/README.txt"
lnk="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kestrelview.lnk"
[ -f "$lnk" ] || { echo "no Start-menu shortcut"; exit 1; }
# The shortcut names the installed program (its path is in the link as UTF-16).
{ grep -qa 'Kestrelview.kestrelview\.exe' "$lnk" ||
  grep -qaP 'k\x00e\x00s\x00t\x00r\x00e\x00l\x00v\x00i\x00e\x00w\x00\.\x00e\x00x\x00e\x00' "$lnk"; } ||
  { echo "the shortcut does not start kestrelview.exe"; exit 1; }
uninst_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrelview'
reg_value() { "$WINE" reg query "$uninst_key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v k="$1" '$1 == k { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
[ "$(reg_value DisplayVersion)" = "$version" ] || { echo "Programs and Features: no version $version"; exit 1; }
# (reg prints the Cyrillic part in the console's code page: the rest is compared)
case "$(reg_value UninstallString)" in
  '"C:\users\'"$win_user"'\AppData\Local\'*'\Kestrelview\uninstall.exe"') ;;
  *) echo "bad UninstallString: $(reg_value UninstallString)"; exit 1 ;;
esac

step "the installed program serves the page and decodes"
KV_WINE_BIN=$inst "$LINUX/bin/kv_host_tests" --gtest_brief=1 \
  --gtest_filter='FrontDoor.IndexCarries*:FrontDoor.EmbeddedFiles*:CardPipelineHttp.*:SampleUploads.*:NonAsciiNames.Analyze*'
# With the user's own data folder: a run leaves its log and preferences there.
"$WINE" "$inst/kestrelview.exe" -no-window >"$work/url.txt" 2>/dev/null &
pid=$!
for _ in $(seq 1 100); do [ -s "$work/url.txt" ] && break; sleep 0.1; done
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
grep -q "Kestrelview $version starting" "$data/kestrelview.log"
printf '{"co":"Транспорт ЕООД"}' >"$data/prefs.json"
mkdir -p "$inst/keys/pks1" && printf 'the user key' >"$inst/keys/pks1/EC_PK.bin"

step "upgrade over the installed version"
next="${version%.*}.$((${version##*.} + 1))"
makensis -V1 -DVERSION="$next" -DBINDIR="$WIN" -DKEYSTEXT="$PWD/build-win/installer/README.txt" \
  -DICON="$PWD/host/resources/kestrelview.ico" -DOUTFILE="$work/Kestrelview-Setup-$next.exe" installer/kestrelview.nsi
# As the updater does it: the installer starts while the program is still
# ending, and waits for its executable to be free.
"$WINE" "$inst/kestrelview.exe" -no-window >/dev/null 2>&1 &
pid=$!
sleep 1
"$WINE" "$work/Kestrelview-Setup-$next.exe" /S &
setup=$!
sleep 2
kill -0 "$setup" 2>/dev/null || { echo "the installer did not wait for the running program"; exit 1; }
kill "$pid"; wait "$pid" 2>/dev/null || true
wait "$setup" || { echo "the upgrade failed"; exit 1; }
[ "$(reg_value DisplayVersion)" = "$next" ] || { echo "upgrade: the version stayed $(reg_value DisplayVersion)"; exit 1; }
[ "$(cat "$data/prefs.json")" = '{"co":"Транспорт ЕООД"}' ] || { echo "upgrade lost the preferences"; exit 1; }
grep -q "starting" "$data/kestrelview.log"
[ "$(cat "$inst/keys/pks1/EC_PK.bin")" = "the user key" ] || { echo "upgrade lost the user's keys"; exit 1; }

step "uninstall"
"$WINE" "$inst/uninstall.exe" /S
# The uninstaller runs from a copy of itself: wait for it to finish.
for _ in $(seq 1 100); do [ -e "$inst/kestrelview.exe" ] || [ -e "$inst/uninstall.exe" ] || break; sleep 0.2; done
for _ in $(seq 1 50); do [ -z "$(reg_value DisplayName)" ] && break; sleep 0.2; done
for f in kestrelview.exe dddparser.exe uninstall.exe keys/README.txt; do
  [ ! -e "$inst/$f" ] || { echo "left after uninstall: $f"; exit 1; }
done
[ ! -e "$lnk" ] || { echo "shortcut left after uninstall"; exit 1; }
[ -z "$(reg_value DisplayName)" ] || { echo "Programs and Features entry left after uninstall"; exit 1; }
[ -f "$inst/keys/pks1/EC_PK.bin" ] && [ -f "$data/prefs.json" ] || { echo "uninstall removed the user's files"; exit 1; }

step "Windows tests passed"
