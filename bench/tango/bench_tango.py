"""The Tango device server against the Python package, on the simulated
VQ4220: round trips of attribute writes and reads from a PyTango client
through vq42xx-tango (started without a database, on loopback), beside the
same operations through the vq42xx package in this process; change events per
second that writes push to a subscriber in another process; and the heap
allocations the server makes per request, beside requests for max_frequency
and arb_frequency, which reach no instrument and so cost only what cppTango
allocates. The allocations are counted on the simulator, whose instrument
model allocates, and on a VISA library that answers with fixed replies and
allocates nothing, which leaves the server's own.

Usage: bench_tango.py SERVER COUNTER QUIET_VISA [--count N]; VQ42XX_LIBRARY
names the library the package loads. Run by bench/tango/run.sh."""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import tango

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
import vq42xx  # noqa: E402  (the package of this source tree)

DEVICE = "bench/vq42xx/1"
CHANNEL_ATTRIBUTES = [f"ch1_{name}" for name in ("wave", "frequency", "amplitude", "offset", "phase", "duty",
                                                 "symmetry", "delay", "stdev", "mean", "output")]

SUBSCRIBER = """
import sys, time, tango
device = tango.DeviceProxy(sys.argv[1])
wanted = int(sys.argv[2])
times = []
def received(event):
    if not event.err:
        times.append(time.perf_counter())
subscription = device.subscribe_event("ch1_frequency", tango.EventType.CHANGE_EVENT, received)
first = len(times)
print("ready", flush=True)
deadline = time.monotonic() + 120
while len(times) - first < wanted and time.monotonic() < deadline:
    time.sleep(0.01)
device.unsubscribe_event(subscription)
events = times[first:]
print(len(events), events[-1] - events[0] if len(events) > 1 else 0.0, flush=True)
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def timed(operation, count):
    """Microseconds per call: median and mean of `count` calls."""
    samples = []
    for index in range(count):
        start = time.perf_counter_ns()
        operation(index)
        samples.append((time.perf_counter_ns() - start) / 1000)
    return statistics.median(samples), statistics.fmean(samples)


class Allocations:
    """The server's heap allocations so far, asked of the preloaded counter."""

    def __init__(self, folder):
        self.folder = Path(folder)

    def now(self):
        (self.folder / "count").unlink(missing_ok=True)
        (self.folder / "ask").touch()
        while not (self.folder / "count").exists():
            time.sleep(0.001)
        return int((self.folder / "count").read_text())

    def per_call(self, operation, count):
        before = self.now()
        for index in range(count):
            operation(index)
        return (self.now() - before) / count


def start_server(server, counter, folder, backend):
    port = free_port()
    environment = dict(os.environ, VQ4210_VISA=backend, LD_PRELOAD=counter, VQ42XX_ALLOCATIONS=folder)
    process = subprocess.Popen([server, "bench", "-nodb", "-dlist", DEVICE, "-ORBendPoint", f"giop:tcp:127.0.0.1:{port}"],
                               env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    name = f"tango://127.0.0.1:{port}/{DEVICE}#dbase=no"
    deadline = time.monotonic() + 30
    while True:
        try:
            device = tango.DeviceProxy(name)
            if str(device.state()) == "ON":
                return process, device, name
        except tango.DevFailed:
            if time.monotonic() > deadline:
                raise
        time.sleep(0.1)


def frequency(index):
    return 1000.0 + index % 2 * 1000.0


def events_per_second(name, device, count):
    subscriber = subprocess.Popen([sys.executable, "-c", SUBSCRIBER, name, str(count)], stdout=subprocess.PIPE,
                                  text=True)
    assert subscriber.stdout.readline().strip() == "ready"
    start = time.perf_counter()
    for index in range(count):
        device.write_attribute("ch1_frequency", frequency(index + 1))
    writing = time.perf_counter() - start
    received, span = subscriber.stdout.readline().split()
    subscriber.wait()
    return int(received), int(received) / float(span), count / writing


def print_allocations(device, folder, count, backend):
    """Each request on channel 1 beside the same request on the arb_
    attributes: read-write doubles that the device keeps itself."""
    allocations = Allocations(folder)
    print(f"\nheap allocations in the server per request, on {backend}")
    print(f"{'request':<36}{'arb_ (Tango alone)':>20}{'ch1_':>8}")
    device.write_attributes([("arb_frequency", 1000.0), ("arb_amplitude", 1.0), ("arb_offset", 0.0)])
    for label, operation in (
            ("read frequency", lambda prefix, i: device.read_attribute(prefix + "frequency")),
            ("read frequency, amplitude, offset",
             lambda prefix, i: device.read_attributes([prefix + name for name in ("frequency", "amplitude",
                                                                                  "offset")])),
            ("write frequency", lambda prefix, i: device.write_attribute(prefix + "frequency", frequency(i))),
            ("write amplitude", lambda prefix, i: device.write_attribute(prefix + "amplitude", 1.0 + i % 2))):
        alone = allocations.per_call(lambda i: operation("arb_", i), count)
        ours = allocations.per_call(lambda i: operation("ch1_", i), count)
        print(f"{label:<36}{alone:>20.2f}{ours:>8.2f}")


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("server")
    arguments.add_argument("counter")
    arguments.add_argument("quiet_visa")
    arguments.add_argument("--count", type=int, default=2000)
    options = arguments.parse_args()
    count = options.count

    with tempfile.TemporaryDirectory() as folder:
        server, device, name = start_server(options.server, options.counter, folder, "@sim")
        try:
            with vq42xx.open(backend="@sim") as generator:
                channel = generator.ch1
                rows = [
                    ("write frequency", lambda i: device.write_attribute("ch1_frequency", frequency(i)),
                     lambda i: channel.set_frequency(frequency(i))),
                    ("write amplitude", lambda i: device.write_attribute("ch1_amplitude", 1.0 + i % 2),
                     lambda i: channel.set_amplitude(1.0 + i % 2)),
                    ("read frequency", lambda i: device.read_attribute("ch1_frequency"), lambda i: channel.read()),
                    (f"read {len(CHANNEL_ATTRIBUTES)} ch1 attributes",
                     lambda i: device.read_attributes(CHANNEL_ATTRIBUTES),
                     lambda i: channel.read()),
                ]
                print(f"{count} calls each on @sim, microseconds per call (median / mean)")
                print(f"{'operation':<24}{'PyTango via server':>22}{'Python package':>20}{'ratio':>8}")
                for label, through_server, in_process in rows:
                    served = timed(through_server, count)
                    local = timed(in_process, count)
                    print(f"{label:<24}{served[0]:>11.1f} /{served[1]:>8.1f}{local[0]:>10.1f} /{local[1]:>7.1f}"
                          f"{served[0] / local[0]:>8.1f}")
                for label, operation in (
                        ("read max_frequency", lambda i: device.read_attribute("max_frequency")),
                        ("write arb_frequency", lambda i: device.write_attribute("arb_frequency", frequency(i)))):
                    baseline = timed(operation, count)
                    print(f"{label:<24}{baseline[0]:>11.1f} /{baseline[1]:>8.1f}   (no instrument: Tango alone)")

            print_allocations(device, folder, count, "@sim")
            received, per_second, writes_per_second = events_per_second(name, device, count)
            print(f"\nchange events: {received} received in another process, {per_second:.0f} per second "
                  f"(writes pushing them: {writes_per_second:.0f} per second)")
        finally:
            server.terminate()
            server.wait(10)

    with tempfile.TemporaryDirectory() as folder:
        server, device, _ = start_server(options.server, options.counter, folder, options.quiet_visa)
        try:
            print_allocations(device, folder, count, "a VISA library of fixed replies")
        finally:
            server.terminate()
            server.wait(10)


if __name__ == "__main__":
    main()
