#!/bin/sh
# Runs the Tango device server SERVER without a database on the simulated
# VQ4210, on a loopback port, and uses its device from PyTango (Debian's
# /usr/bin/python3): state, identity, a write read back, a limit, a mode
# switched off as sent. The server is stopped however the check ends.
# Usage: check_tango.sh SERVER WORK_DIR
set -eu
server=$1
work=$2
mkdir -p "$work"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
VQ4210_VISA=@sim:VQ4210 "$server" package -nodb -dlist package/vq42xx/1 -ORBendPoint "giop:tcp:127.0.0.1:$port" \
  >"$work/server.log" 2>&1 </dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
/usr/bin/python3 - "$port" <<'CLIENT' || { cat "$work/server.log" >&2; exit 1; }
import sys
import time

import tango

deadline = time.monotonic() + 30
while True:
    try:
        device = tango.DeviceProxy(f"tango://127.0.0.1:{sys.argv[1]}/package/vq42xx/1#dbase=no")
        state = device.state()
        break
    except tango.DevFailed:
        if time.monotonic() > deadline:
            raise
        time.sleep(0.1)
assert str(state) == "ON", device.status()
assert (device.model, device.max_frequency) == ("VQ4210", 25e6), device.model
device.ch1_frequency = 1234.5
assert device.ch1_frequency == 1234.5
# The model's range as the limit, and a mode as sent.
assert float(device.get_attribute_config("ch1_frequency").max_value) == 25e6
device.sweep_off(1)
assert device.get_attribute_config("ch1_sweep_state").enum_labels[device.ch1_sweep_state] == "off"
print(device.status())
CLIENT
