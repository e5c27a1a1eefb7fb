"""The shell of vq42xx at a terminal (a pseudo-terminal): Tab completes a
subcommand, an option and a wave name, the completed lines run on the
simulated instrument, and exit ends the shell with status 0.

Usage: cli_shell_terminal_test.py PROGRAM
"""

import os
import pty
import select
import sys
import time

TIMEOUT = 20.0


def read_until(fd: int, wanted: bytes, seen: bytearray) -> None:
    """Reads from `fd` into `seen` until `wanted` is in it; fails after TIMEOUT."""
    deadline = time.monotonic() + TIMEOUT
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            sys.exit(f"waited for {wanted!r}; the terminal showed {bytes(seen)!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                sys.exit(f"the shell ended before {wanted!r}; it showed {bytes(seen)!r}")


def main() -> None:
    program = sys.argv[1]
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execv(program, [program, "--visa", "@sim", "shell"])
    seen = bytearray()
    read_until(fd, b"vq42xx> ", seen)
    # "ide" completes to identify; "--wa" to --wave, "sq" to square, "--frequ" to --frequency.
    for typed, wanted in [
        (b"ide\t\n", b"model     VQ4220"),
        (b"set 1 --wa\tsq\t--frequ\t2k\n", b"vq42xx> "),
        (b"show 1 --json\n", b'"wave":"square","frequency":2000,'),
    ]:
        del seen[:]
        os.write(fd, typed)
        read_until(fd, wanted, seen)
    os.write(fd, b"exit\n")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"the shell ended with {status}")


if __name__ == "__main__":
    main()
