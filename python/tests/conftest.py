"""Fixtures: two simulated instruments open for the whole run (a VQ4220,
SIM0001, and a VQ4210, SIM0002), and the bytes written to one of them.

The simulated instruments keep their settings for the life of the process,
so every test sets what it reads back. The library comes from
VQ42XX_LIBRARY (the plain build's, when run by ctest or scripts/test.sh)."""

from collections.abc import Iterator

import pytest

import vq42xx

TWO_INSTRUMENTS = "@sim:VQ4220,VQ4210"

try:
    import numpy
except ImportError:
    numpy = None

#: Marks a test or parameter that needs NumPy.
needs_numpy = pytest.mark.skipif(numpy is None, reason="NumPy is not installed")


@pytest.fixture(scope="session")
def pair() -> Iterator[tuple[vq42xx.Generator, vq42xx.Generator]]:
    """The VQ4220 and the VQ4210 of the two-instrument simulator, open."""
    first, second = (vq42xx.open(name, TWO_INSTRUMENTS) for name in vq42xx.find(TWO_INSTRUMENTS))
    yield first, second
    first.close()
    second.close()


@pytest.fixture
def gen(pair: tuple[vq42xx.Generator, vq42xx.Generator]) -> vq42xx.Generator:
    """The simulated VQ4220."""
    return pair[0]


@pytest.fixture
def wire(gen: vq42xx.Generator) -> Iterator[list[bytes]]:
    """Every message written to `gen` during the test, as its trace sees them."""
    written: list[bytes] = []

    def keep(direction: vq42xx.TraceDirection, data: bytes, status: int) -> None:
        if direction == vq42xx.TraceDirection.WRITE:
            written.append(data)

    gen.set_trace(keep)
    yield written
    gen.set_trace(None)
