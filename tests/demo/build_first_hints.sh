#!/usr/bin/env bash
# Each demo script started where nothing is built fails at once with a hint that is the build
# part of the README's main-job command, word for word.
#
#   tests/demo/build_first_hints.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
empty=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-demo-hints.XXXXXX")
trap 'rm -rf "$empty"' EXIT
command=$(grep -E '^    scripts/bootstrap && .*scripts/demo$' "$src/README.md") || {
  echo "build_first_hints: the README has no main-job command" >&2; exit 1; }
for script in demo demo-notify demo-share demo-widgets; do
  status=0
  err=$("$src/scripts/$script" "$empty" 2>&1 >/dev/null) || status=$?
  hint=${err##*build first: }
  if [ "$status" -eq 0 ] || [ "$hint" = "$err" ]; then
    echo "build_first_hints: $script ended with $status and no build hint: $err" >&2; exit 1
  fi
  if [[ "$command" != *" && $hint && "* ]]; then
    echo "build_first_hints: $script says \"$hint\"; the README says \"$command\"" >&2; exit 1
  fi
done
echo "build_first_hints: every demo script hints the README's build"
