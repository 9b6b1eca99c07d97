#!/usr/bin/env bash
# Follows the README's "Setting up a server" word for word: its indented lines are run as one
# script, from a folder that looks like the top of the repository after a build (build/default
# and tests/peer lead to the real ones), with a private Tarvo home. Then checks what the README
# promises: the share completed and the text reached the server, on a machine where the port
# the README once named (8765) is taken; and where the server cannot start, the lines end with
# the README's message instead of waiting.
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

# Runs the commands in a fresh top folder named $1 (a private home beside it); their output
# goes to $work/$1.out, their status is the function's. A run that does not end within the
# limit fails: the README promises that its waits end.
run_readme() {
  local top="$work/$1"
  mkdir -p "$top/build" "$top/tests"
  ln -s "$build" "$top/build/default"
  ln -s "$src/tests/peer" "$top/tests/peer"
  local status=0
  cd "$top"
  TARVO_HOME="$work/$1-home" setsid timeout -k 5 90 bash -e "$work/commands.sh" >"$work/$1.out" 2>&1 </dev/null &
  group=$!
  cd "$work"
  wait "$group" || status=$?
  group=
  return "$status"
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
  cat "$work/busy/server.log" >&2 2>/dev/null || true
  exit 1
fi
grep -q '^completed: Sent$' "$work/busy.out" \
  || { echo "server_setup: the share did not complete with Sent" >&2; exit 1; }
grep -rqx 'hello from the README' "$work/busy/server-files/events" \
  || { echo "server_setup: the text is not under server-files/events" >&2; exit 1; }

# A server that cannot start (its root is a file): the wait ends at once with the README's
# message, and nothing is shared.
mkdir -p "$work/broken" && : >"$work/broken/server-files"
status=0
run_readme broken || status=$?
if [ "$status" = 0 ] || [ "$status" = 124 ] || ! grep -q 'is not there: server.log says why' "$work/broken.out"; then
  echo "server_setup: with a server that cannot start, the README's commands ended with status $status:" >&2
  cat "$work/broken.out" >&2
  exit 1
fi
grep -q 'cannot use server-files as the root' "$work/broken/server.log" \
  || { echo "server_setup: server.log does not say why the server is not there" >&2
       cat "$work/broken/server.log" >&2; exit 1; }
echo "server_setup: the README's server section works as written, and says when the server is not there"
