#!/bin/sh
# The program against the devices of the system, as users point it at them:
# its standard output on /dev/full, input from /dev/zero, a download under
# /proc. Each case: the exit status, the last line of the standard error, the
# standard output's device, the arguments after --visa @sim.
# Arguments: the program, and a limit of its virtual memory in KiB (none for
# builds whose sanitizers reserve address space), so that a reader without
# a bound fails here instead of exhausting the machine.
program=$1
[ -n "${2:-}" ] && ulimit -v "$2"
failed=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

expect() {
  status=$1 message=$2 output=$3
  shift 3
  "$program" --visa @sim "$@" >"$output" 2>"$errors"
  got_status=$?
  got_message=$(tail -n 1 "$errors")
  if [ "$got_status" != "$status" ] || [ "$got_message" != "$message" ]; then
    printf '%s\n' "vq42xx $*: got $got_status '$got_message', expected $status '$message'"
    failed=1
  fi
}

lost="vq42xx: cannot write the standard output: No space left on device"
expect 2 "$lost" /dev/full arb download 1
expect 2 "$lost" /dev/full show
expect 2 "$lost" /dev/full query '*IDN?\n'
expect 2 "$lost" /dev/full list
expect 2 "{\"error\":\"cannot write the standard output: No space left on device\",\"status\":null,\"status_name\":null}" \
  /dev/full --json identify
expect 1 "vq42xx: line 1: longer than 65536 bytes" /dev/null run /dev/zero
expect 1 "vq42xx: file /dev/zero refused: line 1: longer than 65536 bytes" /dev/null arb upload 1 /dev/zero
expect 2 "vq42xx: cannot write /proc/vq42xx.csv: the directory /proc takes no new files" /dev/null \
  arb download 1 /proc/vq42xx.csv
exit $failed
