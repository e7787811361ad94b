#!/usr/bin/env bash
# Builds OpenSSL 3 (libssl, libcrypto) as static libraries for the Windows
# cross build, from Debian's own source package, into PREFIX. Debian ships no
# MinGW build of it. apt fetches the source through a private list made from
# the system's sources (which stay as they are) and checks it against the
# signed index. Without dynamic loading (no-dso, no-module, no-engine), and
# its configuration folder is one that only administrators can write.
#   scripts/build-openssl-windows.sh PREFIX
set -euo pipefail
prefix=$1
work=$(mktemp -d /tmp/kv-openssl-XXXXXX)
trap 'rm -rf "$work"' EXIT
log=$work/log
# The tools talk a lot: their output is shown only when a step fails.
quiet() { "$@" >>"$log" 2>&1 || { tail -40 "$log" >&2; return 1; }; }
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache"
if [ -f /etc/apt/sources.list ]; then sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$work/sources.list"; fi
touch "$work/sources.list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/parts/$(basename "$f")"
done
apt=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
     -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "APT::Get::AllowUnauthenticated=false")
quiet apt-get "${apt[@]}" update -qq
# Only the upstream tarball is needed; a mirror that lacks the .dsc of a
# security update still serves it.
(cd "$work" && apt-get "${apt[@]}" source --download-only -qq openssl) >>"$log" 2>&1 || true
tarball=$(ls "$work"/openssl_3.*.orig.tar.gz 2>/dev/null | head -1)
[ -n "$tarball" ] || { tail -20 "$log" >&2; echo "build-openssl-windows: no OpenSSL 3 source from apt" >&2; exit 1; }
mkdir -p "$work/src"
tar -xzf "$tarball" -C "$work/src" --strip-components=1
cd "$work/src"
quiet ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- no-shared no-tests no-dso no-module no-engine \
  --prefix="$prefix" --libdir=lib --openssldir="C:/Program Files/Common Files/SSL"
quiet make -j"$(nproc)" build_libs
quiet make install_dev
echo "build-openssl-windows: $(basename "$tarball" .orig.tar.gz) in $prefix"
