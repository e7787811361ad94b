#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers on and
# runs every test: C++ (CTest), the fuzzers for a bounded time, the Windows
# release under wine (scripts/test-windows.sh), the page's unit tests and the
# browser tests against the real program. Builds print one line; their
# output is in build-test/logs/ and shown when they fail. Each stage says how
# long the run has taken so far.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
t0=$(date +%s)
stage() { echo "== $1 ($(($(date +%s) - t0)) s)"; }
# Browsers name downloads from the page's Cyrillic names only in a UTF-8
# locale; a bare machine or container may have none set.
case "${LC_ALL:-${LANG:-}}" in *UTF-8*|*utf8*) ;; *) export LANG=C.UTF-8 LC_ALL=C.UTF-8 ;; esac
BUILD=build-test
logs=$PWD/$BUILD/logs
KV_INSTALL_LOG=$logs/install.log bash scripts/install-deps.sh --test

rm -f "$logs/build.log"
build() {
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_TESTS=ON -DKV_WERROR=ON &&
    cmake --build "$BUILD" -j"$(nproc)"
}
kv_step "$logs/build.log" "== building the test build ($(($(date +%s) - t0)) s)" build

# LeakSanitizer is on: every process that ends by itself (the tests, the
# decoder behind each request, the command line, the fuzzers) reports what
# it leaked and fails.
export ASAN_OPTIONS=detect_leaks=1
stage "C++ tests"
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)"

if [ -f fuzz/run.sh ]; then
  stage "fuzzers"
  bash fuzz/run.sh "$BUILD"
fi

stage "Windows release under wine"
bash scripts/test-windows.sh "$BUILD"

if [ -f package.json ]; then
  stage "page tests"
  # npm trusts the system's certificate store (where a site's own CAs live).
  if [ -z "${npm_config_cafile:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    export npm_config_cafile=/etc/ssl/certs/ca-certificates.crt
  fi
  if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund; fi
  export KV_BIN_DIR="$PWD/$BUILD/bin"
  if [ -d tests/js/unit ]; then node --test tests/js/unit/; fi
  if [ -d tests/js/e2e ]; then node --test --test-concurrency=1 tests/js/e2e/; fi
fi
stage "all tests passed"
