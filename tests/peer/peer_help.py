"""The loopback server's --help against the server itself: every endpoint it serves is named
there, with the line it prints once it listens, and what it keeps under its root is where the
help says (an emit's body, a job's output, the files the API lists and a job runs in).

    /usr/bin/python3 tests/peer/peer_help.py
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "peer_server.py")
sys.path.insert(0, HERE)

import peer_server  # noqa: E402


def fail(message):
    print("peer_help: " + message, file=sys.stderr)
    sys.exit(1)


def served_paths(root):
    """Every path the application routes, as the help writes it ("<capability>"), without the
    /srv prefix the help names once."""
    class Args:
        pass

    args = Args()
    args.root, args.token, args.receptionist_token, args.discard_bodies = root, None, None, False
    app = peer_server.build_app(peer_server.Peer(args))
    paths = set()
    for resource in app.router.resources():
        path = resource.canonical
        if path.startswith("/srv/"):
            path = path[len("/srv"):]
        if "{tail" in path:
            continue  # the catch-all that answers anything else with a rule or 404
        paths.add(re.sub(r"\{(\w+)\}", r"<\1>", path))
    return paths


def request(url, data=None, headers=None):
    req = urllib.request.Request(url, data=data, headers=headers or {}, method="POST" if data is not None else "GET")
    with urllib.request.urlopen(req, timeout=30) as answer:
        return answer.status, answer.read().decode("utf-8")


def main():
    helped = subprocess.run([sys.executable, SERVER, "--help"], capture_output=True, text=True, timeout=60)
    if helped.returncode != 0 or helped.stderr:
        fail("--help ended with %d: %s" % (helped.returncode, helped.stderr))
    text = helped.stdout
    with tempfile.TemporaryDirectory(prefix="tarvo-peer-help.") as work:
        missing = [p for p in sorted(served_paths(os.path.join(work, "routes"))) if p not in text]
        if missing:
            fail("--help does not name %s" % ", ".join(missing))
        for words in ("PEER_LISTENING <port> <control port>", "ROOT/files", "ROOT/events", "ROOT/runs"):
            if words not in text:
                fail("--help does not say %r" % words)

        # What the help says of the root, on a running server.
        root = os.path.join(work, "root")
        server = subprocess.Popen([sys.executable, SERVER, "--root", root], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        try:
            first = server.stdout.readline().split()
            if len(first) != 3 or first[0] != "PEER_LISTENING":
                fail("the first line is not PEER_LISTENING <port> <control port>: %r" % first)
            base = "http://127.0.0.1:%s" % first[1]

            status, body = request(base + "/emit", b"hi\n", {"X-File-Name": "sub/note.txt", "X-Event-Kind": "k"})
            event = os.path.join(root, "events", "evt-000001", "note.txt")
            if status != 201 or not os.path.isfile(event) or open(event).read() != "hi\n":
                fail("the emit's body is not at %s: %d %s" % (event, status, body))

            with open(os.path.join(root, "files", "listed.txt"), "w") as f:
                f.write("x")
            status, body = request(base + "/api/list?path=")
            if "listed.txt" not in [e["name"] for e in json.loads(body)["entries"]]:
                fail("/api/list does not show ROOT/files: %s" % body)

            job = {"execution": {"shell_line": "echo ran; echo made > made.txt"}}
            status, body = request(base + "/api/jobs/submit", json.dumps(job).encode("utf-8"),
                                   {"Content-Type": "application/json"})
            run_id = json.loads(body)["run_id"]
            deadline = time.monotonic() + 60
            while True:
                jobs = json.loads(request(base + "/_peer/jobs")[1])
                if jobs and jobs[-1]["exit_code"] is not None:
                    break
                if time.monotonic() > deadline:
                    fail("the job never ended: %s" % jobs)
                time.sleep(0.05)
            log = os.path.join(root, "runs", run_id + ".log")
            if jobs[-1]["exit_code"] != 0 or jobs[-1]["log_path"] != log or open(log).read() != "ran\n":
                fail("the job's output is not at %s: %s" % (log, jobs))
            if not os.path.isfile(os.path.join(root, "files", "made.txt")):
                fail("the job did not run in ROOT/files")
        finally:
            server.stdin.close()
            server.wait(timeout=60)
    print("peer_help: the help names every endpoint, and things land where it says")


if __name__ == "__main__":
    main()
