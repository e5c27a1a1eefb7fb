#!/bin/sh
# Starts PROGRAM --visa @sim panel on a free port, fetches the page and the
# read-back of both channels from the address it prints, and ends it as
# Ctrl-C would; fails unless each step works and the program exits with 0.
# Usage: check_panel.sh PROGRAM WORK_DIR
set -eu
program=$1
work=$2
mkdir -p "$work"
"$program" --visa @sim panel --port 0 >"$work/out" 2>"$work/err" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
address=
for _ in $(seq 100); do
  address=$(sed -n 's|^vq42xx panel: open \(http://127\.0\.0\.1:[0-9]*/\)#token=[0-9a-f]\{32\}$|\1|p' "$work/out")
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "$address" ] || { echo "the panel printed no address:" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
/usr/bin/python3 - "$address" <<'PYTHON'
import json, sys, urllib.request
base = sys.argv[1]
page = urllib.request.urlopen(base, timeout=10).read().decode()
assert '<script src="/panel.js" defer></script>' in page, page[:200]
channels = json.load(urllib.request.urlopen(base + "api/channels", timeout=10))
assert [c["channel"] for c in channels] == [1, 2], channels
print("served the page and", channels[0])
PYTHON
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || { echo "the panel exited with $status" >&2; cat "$work/err" >&2; exit 1; }
