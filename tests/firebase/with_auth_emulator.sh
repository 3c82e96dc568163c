#!/usr/bin/env bash
# Runs each given test program in turn inside one session of the Firebase
# Authentication emulator (firebase-tools from scripts/setup), on free
# loopback ports; fails when any of them fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

read -r auth hub logging < <(python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
PY
)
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
