"""Per-call cost of the vq42xx package beside its peers doing the same work:
a bare ctypes call of the same C function of libvq42xx, a PyVISA script on
the same stand-in VISA library (tests/support/standin_visa.cpp, answering as
an instrument), and for the setting PyVISA's write over a VISA library in
Python that does nothing (nothing_visa.py: PyVISA's own floor). The cases:
a single setting, the setup read-back, and a 16384-point upload and download
from NumPy. Before timing, it checks that the package and the PyVISA script
send the same bytes and read back the same values.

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

import nothing_visa

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
import vq42xx  # noqa: E402  (the package of this source tree)
from vq42xx import _library  # noqa: E402  (for the prototypes the bare calls use)

RESOURCE = "USB0::0xF4ED::0xEE3A::STANDIN::INSTR"
FREQUENCY = 1000.0
STORE = 1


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

    def read(self) -> dict[str, Any]:
        basic = self.instrument.query("C1:BSWV?").split(" ", 1)[1].split(",")
        fields = dict(zip(basic[0::2], basic[1::2]))
        output = self.instrument.query("C1:OUTP?").split(" ", 1)[1].split(",")[0]

        def number(key: str) -> float:
            return float(fields.get(key, "0").rstrip("HZSV"))

        return {
            "channel": 1,
            "wave": fields["WVTP"].lower(),
            "frequency": number("FRQ"),
            "amplitude": number("AMP"),
            "offset": number("OFST"),
            "phase": number("PHSE"),
            "output": output == "ON",
        }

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


class NothingScript:
    """PyVISA's write of the setting over the VISA library that does nothing."""

    def __init__(self) -> None:
        self.manager, self.instrument = nothing_visa.open_instrument(RESOURCE)

    def set_frequency(self) -> None:
        self.instrument.write(f"C1:BSWV FRQ,{FREQUENCY:f}")

    def close(self) -> None:
        self.instrument.close()
        self.manager.close()


class PackageScript:
    """The same work through the vq42xx package."""

    def __init__(self, visa: str) -> None:
        self.gen = vq42xx.open(backend=visa)
        self.channel = self.gen.ch1
        self.channel.wave = "sine"

    def set_frequency(self) -> None:
        self.channel.frequency = FREQUENCY

    def read(self) -> vq42xx.ChannelSetup:
        return self.channel.read()

    def upload(self, points: Any) -> None:
        self.gen.stores[STORE].upload(points, name="bench", frequency=1000.0, amplitude=4.0, offset=0.0)

    def download(self) -> Any:
        return self.gen.stores[STORE].download()

    def close(self) -> None:
        self.gen.close()


class BareScript:
    """The same C functions of libvq42xx called through ctypes with their
    prototypes, on the package's session, the results left in C memory: a
    fresh struct for the read-back, the points converted to C ints for the
    upload, one buffer for every download."""

    def __init__(self, ours: PackageScript) -> None:
        self.library = _library.library()
        self.session = ours.gen._session.handle
        self.points = numpy.empty(vq42xx.ARB_POINTS, dtype=numpy.intc)

    def set_frequency(self) -> None:
        self.library.vq42xx_MainFreq(self.session, 0, FREQUENCY)

    def read(self) -> None:
        readback = _library.ChannelStruct()
        self.library.vq42xx_read_channel(self.session, 0, ctypes.byref(readback))

    def upload(self, points: Any) -> None:
        codes = points.astype(numpy.intc)
        self.library.vq42xx_ArbStores(self.session, STORE, b"bench", 1000.0, 4.0, 0.0, codes.ctypes.data)

    def download(self) -> None:
        self.library.vq42xx_ArbRecall(self.session, STORE, self.points.ctypes.data)

    def close(self) -> None:
        pass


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
    if ours.read().asdict() != peer.read():
        raise SystemExit(f"read: {ours.read()} != {peer.read()}")
    if not numpy.array_equal(ours.download(), peer.download()):
        raise SystemExit("download: the clients decoded different points")


def medians(works: list[Callable[[], Any]], calls: int, repeats: int) -> list[float]:
    """The median of `repeats` rounds of `calls` calls of each of `works`,
    seconds per call; the rounds of the works take turns, so that a change of
    the machine's load falls on all of them alike."""
    rounds: list[list[float]] = [[] for _ in works]
    for _ in range(repeats):
        for work, times in zip(works, rounds):
            start = time.perf_counter()
            for _ in range(calls):
                work()
            times.append((time.perf_counter() - start) / calls)
    return [statistics.median(times) for times in rounds]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--visa", required=True, help="the stand-in VISA library")
    parser.add_argument("--quick", action="store_true", help="a few calls only: checks that the clients agree")
    options = parser.parse_args()

    os.environ["STANDIN_INSTRUMENT"] = "1"
    library = ctypes.CDLL(options.visa)
    library.standin_take_written.argtypes = [ctypes.c_char_p, ctypes.c_uint]
    ours, peer = PackageScript(options.visa), PyvisaScript(options.visa)
    bare, nothing = BareScript(ours), NothingScript()
    points = codes()
    check_same_work(library, ours, peer, points)
    helpers = "with" if _library.accelerator() is not None else "without"
    print(f"vq42xx {vq42xx.__version__} (libvq42xx {vq42xx.library_version()}, {helpers} its compiled helpers), "
          f"PyVISA {pyvisa.__version__}, NumPy {numpy.__version__}, Python {sys.version.split()[0]}; "
          "vq42xx and PyVISA send the same bytes")

    scale = 0.01 if options.quick else 1.0
    cases = [
        ("setting (C1:BSWV FRQ)", "set_frequency", (), 20000),
        ("read-back (BSWV? + OUTP?)", "read", (), 10000),
        ("upload, 16384 points", "upload", (points,), 300),
        ("download, 16384 points", "download", (), 1000),
    ]
    print("medians of 15 rounds, per call, in us; beside each peer's time: vq42xx's time divided by it")
    print(f"{'':28} {'vq42xx':>8} {'ctypes':>14} {'PyVISA':>14} {'PyVISA, no I/O':>16}")
    for title, name, arguments, calls in cases:
        scripts = [script for script in (ours, bare, peer, nothing) if hasattr(script, name)]
        works = [lambda script=script: getattr(script, name)(*arguments) for script in scripts]
        figures = dict(zip(scripts, medians(works, max(1, int(calls * scale)), 15)))
        mine = figures[ours]
        cells = [f"{figures[script] * 1e6:7.2f} {mine / figures[script]:5.2f}x" if script in figures else ""
                 for script in (bare, peer, nothing)]
        print(f"{title:28} {mine * 1e6:8.2f} {cells[0]:>14} {cells[1]:>14} {cells[2]:>16}")
    for script in (ours, bare, peer, nothing):
        script.close()


main()
