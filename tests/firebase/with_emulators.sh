#!/usr/bin/env bash
# Runs each given test program in turn beside one Cloud Firestore emulator
# (enforcing the project's firestore.rules) and inside one session of the
# Firebase Authentication emulator (firebase-tools from scripts/setup), all on
# free loopback ports; fails when any of them fails. The programs find them
# through FIRESTORE_EMULATOR_HOST and FIREBASE_AUTH_EMULATOR_HOST. Both
# emulators stop when this script ends, however it ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
firestore_pid=""
watchdog_pid=""
stop() {
  set +e
  [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
  [ -n "$firestore_pid" ] && kill "$firestore_pid" 2>/dev/null && wait "$firestore_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

read -r auth hub logging firestore < <(python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(4)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
PY
)

# The Java emulator is heavy to start (about 10 s): once for every program.
"$root/scripts/firestore-emulator" --run start --host=127.0.0.1 --port="$firestore" \
  --rules="$root/firestore.rules" >"$work/firestore.log" 2>&1 &
firestore_pid=$!
# Should this script be killed outright, the emulator goes too.
(
  parent=$$
  while kill -0 "$parent" 2>/dev/null; do sleep 1; done
  kill "$firestore_pid" 2>/dev/null
  rm -rf "$work"
) &
watchdog_pid=$!

python3 - "$firestore" "$firestore_pid" <<'PY' || { cat "$work/firestore.log" >&2; exit 1; }
import os, sys, time, urllib.request
port, pid = int(sys.argv[1]), int(sys.argv[2])
deadline = time.monotonic() + 120
while time.monotonic() < deadline:
    try:
        os.kill(pid, 0)
    except OSError:
        sys.exit("with_emulators: the Cloud Firestore emulator ended before it was ready")
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=2) as answer:
            if answer.status == 200:
                sys.exit(0)
    except OSError:
        pass
    time.sleep(0.25)
sys.exit("with_emulators: the Cloud Firestore emulator was not ready within 120 s")
PY
export FIRESTORE_EMULATOR_HOST="127.0.0.1:$firestore"

cat >"$work/firebase.json" <<JSON
{ "emulators": { "auth": { "host": "127.0.0.1", "port": $auth },
                 "hub": { "host": "127.0.0.1", "port": $hub },
                 "logging": { "host": "127.0.0.1", "port": $logging },
                 "ui": { "enabled": false }, "singleProjectMode": true } }
JSON
{
  echo '#!/usr/bin/env bash'
  echo 'status=0'
  for program in "$@"; do
    printf '%q || status=1\n' "$(realpath "$program")"
  done
  echo 'exit $status'
} >"$work/run.sh"
chmod +x "$work/run.sh"
cd "$work"
"$root/scripts/firebase-tools" emulators:exec --only auth --project demo-test "$work/run.sh"
