#!/usr/bin/env bash
# Follows the README's "Setting up a server" word for word: its indented lines are run as one
# script, from a folder that looks like the top of the repository after a build (build/default
# and tests/peer lead to the real ones), by a person whose own Tarvo home holds their server list
# (no TARVO_HOME set). Then checks what the README promises: the shares completed and the text
# reached the server, on a machine where the port the README once named (8765) is taken; the
# person's server list and the top folder are as they were, the folder uploaded with the steps
# the README names was unzipped where it says, and what the lines made is in one
# folder of its own that only the person can read; and where the server cannot start, the lines
# end with the README's message instead of waiting.
#
#   tests/readme/server_setup.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)

commands=$(awk '/^## Setting up a server/ { inside = 1; next }
                /^## / { inside = 0 }
                inside && /^    / { sub(/^    /, ""); print }' "$src/README.md")
if [ -z "$commands" ]; then
  echo "server_setup: no commands under \"## Setting up a server\" in README.md" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-readme.XXXXXX")
group=
holder=
cleanup() {
  # Whatever the commands left running (their server, if they stopped early) goes with them.
  if [ -n "$group" ]; then kill -TERM -- "-$group" 2>/dev/null || true; fi
  if [ -n "$holder" ]; then kill -TERM "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
printf '%s\n' "$commands" >"$work/commands.sh"

# Runs the commands in a fresh top folder named $1, whose tests/peer leads to $2 (the real one
# by default), as a person whose home is $work/$1-person and whose temporary folder is
# $work/$1-tmp; their output goes to $work/$1.out, their status is the function's. A run that
# does not end within the limit fails: the README promises that its waits end.
run_readme() {
  local top="$work/$1"
  mkdir -p "$top/build" "$top/tests" "$work/$1-person" "$work/$1-tmp"
  ln -s "$build" "$top/build/default"
  ln -s "${2:-$src/tests/peer}" "$top/tests/peer"
  # The person's own server list, where the programs keep it when TARVO_HOME is not set.
  TARVO_HOME="$work/$1-person/.local/share/tarvo" "$build/tarvo-defaults" write group.nolvek.Tarvo \
    servers.json --string '[{"id": "mine", "name": "My own box", "urlString": "https://box.example", "token": "t"}]'
  local status=0
  cd "$top"
  env -u TARVO_HOME -u XDG_DATA_HOME HOME="$work/$1-person" TMPDIR="$work/$1-tmp" \
    setsid timeout -k 5 90 bash -e "$work/commands.sh" >"$work/$1.out" 2>&1 </dev/null &
  group=$!
  cd "$work"
  wait "$group" || status=$?
  group=
  return "$status"
}

# The one folder the commands of run $1 made in their temporary folder (beside the folder the
# programs keep their own temporary files in).
made_folder() {
  local made=()
  local entry
  for entry in "$work/$1-tmp"/* "$work/$1-tmp"/.[!.]*; do
    [ -e "$entry" ] && [ "$entry" != "$work/$1-tmp/tarvo-$(id -u)" ] && made+=("$entry")
  done
  if [ "${#made[@]}" != 1 ] || [ ! -d "${made[0]}" ]; then
    echo "server_setup: the commands made ${#made[@]} entries in the temporary folder, not one folder:" >&2
    ls -la "$work/$1-tmp" >&2
    exit 1
  fi
  printf '%s\n' "${made[0]}"
}

# What the person had is theirs still: their server list, and a top folder that holds what it
# held before.
check_left_alone() {
  local list
  list=$(TARVO_HOME="$work/$1-person/.local/share/tarvo" "$build/tarvo-defaults" read group.nolvek.Tarvo servers.json)
  case "$list" in
    *'My own box'*) ;;
    *) echo "server_setup: the person's own server list was overwritten: $list" >&2; exit 1 ;;
  esac
  local left
  left=$(cd "$work/$1" && ls -A | tr '\n' ' ')
  if [ "$left" != "build tests " ]; then
    echo "server_setup: the commands left files in the top folder: $left" >&2
    exit 1
  fi
}

# A busy machine: something else listens on 8765 (this test, or whoever had it already).
exec 3< <(/usr/bin/python3 -c '
import socket, time
s = socket.socket()
try:
    s.bind(("127.0.0.1", 8765))
    s.listen()
except OSError:
    pass  # taken already
print("held", flush=True)
time.sleep(600)')
holder=$!
read -r -t 30 _ <&3 || true

status=0
run_readme busy || status=$?
cat "$work/busy.out"
if [ "$status" != 0 ]; then
  echo "server_setup: the README's commands failed with status $status" >&2
  cat "$work/busy-tmp"/*/server.log >&2 2>/dev/null || true
  exit 1
fi
check_left_alone busy
made=$(made_folder busy)
grep -q '^completed: Sent$' "$work/busy.out" \
  || { echo "server_setup: the share did not complete with Sent" >&2; exit 1; }
grep -rqx 'hello from the README' "$made/server-files/events" \
  || { echo "server_setup: the text is not under server-files/events in $made" >&2; exit 1; }
# The worked upload: the folder went as a zip into the folder typed, and the recipe chosen from
# the menu unzipped it there.
grep -q '^completed: Run accepted · run-2 · job-2$' "$work/busy.out" \
  || { echo "server_setup: the upload did not complete with its run accepted" >&2; exit 1; }
[ "$(cat "$made/server-files/files/sites/site/index.html" 2>/dev/null)" = '<h1>hello</h1>' ] \
  || { echo "server_setup: the folder is not unzipped under server-files/files/sites in $made" >&2; exit 1; }
[ "$(stat -c %a "$made")" = 700 ] \
  || { echo "server_setup: $made is readable by others: $(stat -c %a "$made")" >&2; exit 1; }
if grep -rlsI secret-token "$made" --exclude-dir=home; then
  echo "server_setup: the token was written to a file outside the Tarvo home (above)" >&2
  exit 1
fi

# A server that cannot start (a stand-in that refuses its root and ends at once): the wait ends
# with the README's message, and nothing is shared.
mkdir -p "$work/refusing-peer"
cat >"$work/refusing-peer/peer_server.py" <<'PY'
import sys
print("peer_server: cannot use the root folder: it is a file", file=sys.stderr)
sys.exit(1)
PY
status=0
run_readme broken "$work/refusing-peer" || status=$?
if [ "$status" = 0 ] || [ "$status" = 124 ] || ! grep -q 'is not there: .*server.log says why' "$work/broken.out"; then
  echo "server_setup: with a server that cannot start, the README's commands ended with status $status:" >&2
  cat "$work/broken.out" >&2
  exit 1
fi
check_left_alone broken
made=$(made_folder broken)
grep -q 'cannot use the root folder' "$made/server.log" \
  || { echo "server_setup: server.log does not say why the server is not there" >&2
       cat "$made/server.log" >&2; exit 1; }
echo "server_setup: the README's server section works as written in a folder of its own, and says when the server is not there"
