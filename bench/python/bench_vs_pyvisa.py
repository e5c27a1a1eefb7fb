"""Per-call cost of the vq42xx package beside a PyVISA script doing the same
work on the same stand-in VISA library (tests/support/standin_visa.cpp,
answering as an instrument): a single setting, the setup
read-back, and a 16384-point upload and download from NumPy. Before timing,
it checks that both send the same bytes and read back the same values.

Usage: bench_vs_pyvisa.py --visa PATH [--quick]; VQ42XX_LIBRARY names the
library the package loads. Run by bench/python/run.sh."""

import argparse
import ctypes
import os
import statistics
import sys
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

import numpy
import pyvisa

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
import vq42xx  # noqa: E402  (the package of this source tree)

RESOURCE = "USB0::0xF4ED::0xEE3A::STANDIN::INSTR"
FREQUENCY = 1000.0
STORE = 1
WAVES = {wave.name: wave for wave in vq42xx.WaveType}


def codes() -> Any:
    """A 16384-point sine in sample codes."""
    return numpy.rint(8000 * numpy.sin(numpy.linspace(0, 2 * numpy.pi, vq42xx.ARB_POINTS))).astype(numpy.int16)


class PyvisaScript:
    """The same work as a PyVISA script does it: formatted commands through
    write(), queries parsed by hand, the store through write_binary_values
    and read_raw."""

    def __init__(self, visa: str) -> None:
        self.manager = pyvisa.ResourceManager(visa)
        self.instrument = self.manager.open_resource(RESOURCE)
        self.instrument.write_termination = "\r"
        self.instrument.read_termination = "\n"

    def set_frequency(self) -> None:
        self.instrument.write(f"C1:BSWV FRQ,{FREQUENCY:f}")

    def read(self) -> vq42xx.ChannelSetup:
        basic = self.instrument.query("C1:BSWV?").split(" ", 1)[1].split(",")
        fields = dict(zip(basic[0::2], basic[1::2]))
        output = self.instrument.query("C1:OUTP?").split(" ", 1)[1].split(",")[0]

        def number(key: str) -> float:
            return float(fields.get(key, "0").rstrip("HZSV"))

        return vq42xx.ChannelSetup(
            WAVES[fields["WVTP"]], number("FRQ"), number("AMP"), number("OFST"), number("PHSE"), 0.0, output == "ON"
        )

    def upload(self, points: Any) -> None:
        header = f"WVDT M{STORE + 49},WVNM,bench,TYPE,5,LENGTH,32KB,FREQ,{1000.0:f},AMPL,{4.0:f},OFST,{0.0:f},PHASE,0.0,WAVEDATA,"
        words = points.astype(numpy.uint16) & 0x3FFF
        self.instrument.write_binary_values(header, words, datatype="H", header_fmt="empty", termination="")

    def download(self) -> Any:
        self.instrument.write(f"WVDT M{STORE + 49}?")
        reply = self.instrument.read_raw()
        start = reply.index(b"WAVEDATA") + len(b"WAVEDATA") + 1
        words = numpy.frombuffer(reply, dtype="<i2", count=vq42xx.ARB_POINTS, offset=start)
        return numpy.where(words > 8191, words - 16384, words).astype(numpy.int16)

    def close(self) -> None:
        self.instrument.close()
        self.manager.close()


class PackageScript:
    """The same work through the vq42xx package."""

    def __init__(self, visa: str) -> None:
        self.gen = vq42xx.open(backend=visa)

    def set_frequency(self) -> None:
        self.gen.ch1.set_frequency(FREQUENCY)

    def read(self) -> vq42xx.ChannelSetup:
        return self.gen.ch1.read()

    def upload(self, points: Any) -> None:
        self.gen.stores[STORE].upload(points, name="bench", frequency=1000.0, amplitude=4.0, offset=0.0)

    def download(self) -> Any:
        return self.gen.stores[STORE].download()

    def close(self) -> None:
        self.gen.close()


def last_write(library: Any) -> bytes:
    """The last message the stand-in library received."""
    buffer = ctypes.create_string_buffer(1 << 16)
    return buffer.raw[: library.standin_take_written(buffer, len(buffer))]


def check_same_work(library: Any, ours: PackageScript, peer: PyvisaScript, points: Any) -> None:
    """Both send the same bytes for a setting and an upload, and read back the same values."""
    for name in ("set_frequency", "upload"):
        arguments = (points,) if name == "upload" else ()
        getattr(ours, name)(*arguments)
        sent = last_write(library)
        getattr(peer, name)(*arguments)
        if last_write(library) != sent:
            raise SystemExit(f"{name}: the clients sent different bytes")
    if ours.read() != peer.read():
        raise SystemExit(f"read: {ours.read()} != {peer.read()}")
    if not numpy.array_equal(ours.download(), peer.download()):
        raise SystemExit("download: the clients decoded different points")


def per_call(work: Callable[[], Any], calls: int, repeats: int) -> tuple[float, float]:
    """The best and the median of `repeats` rounds of `calls` calls, seconds per call."""
    rounds = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(calls):
            work()
        rounds.append((time.perf_counter() - start) / calls)
    return min(rounds), statistics.median(rounds)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--visa", required=True, help="the stand-in VISA library")
    parser.add_argument("--quick", action="store_true", help="a few calls only: checks that the clients agree")
    options = parser.parse_args()

    os.environ["STANDIN_INSTRUMENT"] = "1"
    library = ctypes.CDLL(options.visa)
    library.standin_take_written.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    ours, peer = PackageScript(options.visa), PyvisaScript(options.visa)
    points = codes()
    check_same_work(library, ours, peer, points)
    print(f"vq42xx {vq42xx.__version__} (libvq42xx {vq42xx.library_version()}), PyVISA {pyvisa.__version__}, "
          f"NumPy {numpy.__version__}, Python {sys.version.split()[0]}; both clients send the same bytes")

    scale = 0.01 if options.quick else 1.0
    cases = [
        ("setting (C1:BSWV FRQ)", "set_frequency", (), 20000),
        ("read-back (BSWV? + OUTP?)", "read", (), 10000),
        ("upload, 16384 points", "upload", (points,), 300),
        ("download, 16384 points", "download", (), 1000),
    ]
    print(f"{'per call':28} {'vq42xx best/median':>22} {'PyVISA best/median':>22} {'PyVISA / vq42xx':>16}")
    for title, name, arguments, calls in cases:
        count = max(1, int(calls * scale))
        figures = [
            per_call(lambda script=script: getattr(script, name)(*arguments), count, 5) for script in (ours, peer)
        ]
        (our_best, our_median), (peer_best, peer_median) = figures
        print(
            f"{title:28} {our_best * 1e6:9.2f} /{our_median * 1e6:9.2f} us"
            f" {peer_best * 1e6:9.2f} /{peer_median * 1e6:9.2f} us {peer_best / our_best:15.1f}x"
        )
    ours.close()
    peer.close()


main()
