#!/usr/bin/env bash
# Checks the C++ lines a change touches against .clang-format, not the whole
# tree (most older files were never formatted with it):
#   scripts/check-format.sh [BASE]     BASE: a commit, default origin/main (else main)
# Prints the changes clang-format would make and exits 1 when there are any.
# `git clang-format BASE` makes them (on what is staged; `git add` first).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v git-clang-format >/dev/null ||
  { echo "check-format: needs clang-format (apt-get install clang-format)" >&2; exit 2; }
base=${1:-$(git rev-parse -q --verify origin/main >/dev/null && echo origin/main || echo main)}
out=$(git clang-format --quiet --extensions c,cc,cpp,h,hpp --diff "$(git merge-base "$base" HEAD)" -- || true)
case "$out" in
  "" | *"no modified files to format"* | *"did not modify any files"*) echo "check-format: the changed lines are formatted"; exit 0 ;;
esac
printf '%s\n' "$out"
exit 1
