"""The compiled helpers (vq42xx._accel) used directly: what the package never
passes them still gets None or a clear exception, never a crash, and nothing
is sent; and which of them the package takes in this run."""

import os
from array import array
from typing import Any

import pytest

import vq42xx
from vq42xx import ARB_POINTS, _library

accel = _library.accelerator()
needs_accel = pytest.mark.skipif(accel is None, reason="the compiled helpers are not built or turned off")


def room() -> "array[int]":
    return array("i", [0]) * ARB_POINTS


def test_the_run_takes_the_helpers_it_was_told_of(gen: vq42xx.Generator) -> None:
    expected = os.environ.get("VQ42XX_TEST_ACCEL")
    if expected is None:
        pytest.skip("VQ42XX_TEST_ACCEL unset: not run by ctest")
    gen.ch1.wave = "sine"
    sender = gen.ch1._fast["frequency"]
    assert (accel is not None, type(sender).__name__) == (
        (True, "Sender") if expected == "present" else (False, "_CtypesSender")
    )


# Each case: what widen() is given for the points, which it must decline.
DECLINED_POINTS = [
    pytest.param(array("i", [0]) * (ARB_POINTS - 1), id="too-few"),
    pytest.param(array("d", [0.0]) * ARB_POINTS, id="reals"),
    pytest.param(memoryview(bytearray(4 * ARB_POINTS)).cast("i", (2, ARB_POINTS // 2)), id="two-dimensional"),
    pytest.param(memoryview(bytearray(8 * ARB_POINTS)).cast("i")[::2], id="not-side-by-side"),
    pytest.param("text", id="text"),
    pytest.param(None, id="none"),
]


@needs_accel
@pytest.mark.parametrize("points", DECLINED_POINTS)
def test_widen_declines_what_is_not_16384_integers_and_leaves_the_room(points: Any) -> None:
    target = room()
    assert accel.widen(points, target) is None
    assert not any(target)


@needs_accel
@pytest.mark.parametrize("target", [bytes(4 * ARB_POINTS), array("h", [0]) * ARB_POINTS, array("i", [0]) * 8])
def test_widen_declines_a_room_that_is_not_16384_writable_c_ints(target: Any) -> None:
    assert accel.widen(array("i", [1]) * ARB_POINTS, target) is None


@needs_accel
@pytest.mark.parametrize(
    "buffers",
    [
        pytest.param((array("h", [0]) * ARB_POINTS, array("h", [0]) * ARB_POINTS), id="room-of-16-bit"),
        pytest.param((room(), room()), id="points-of-32-bit"),
        pytest.param((room(), bytes(2 * ARB_POINTS)), id="read-only-points"),
    ],
)
def test_recall_refuses_wrong_buffers_and_sends_nothing(
    gen: vq42xx.Generator, wire: list[bytes], buffers: tuple[Any, Any]
) -> None:
    address = gen._session.address("vq42xx_ArbRecall")
    with pytest.raises(TypeError, match="room takes 16384 C ints"):
        accel.recall(address, gen._session.handle, 1, *buffers)
    assert wire == []


@needs_accel
def test_a_sender_takes_exactly_one_number(gen: vq42xx.Generator, wire: list[bytes]) -> None:
    send = gen._session.sender("vq42xx_MainFreq", 0)
    for call in (lambda: send(), lambda: send(1.0, 2.0), lambda: send(value=1.0), lambda: send("1000")):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(OverflowError):
        send(10**400)
    assert wire == []
    assert (send(2000.0), send.name) == (0, "vq42xx_MainFreq")
    assert wire == [b"C1:BSWV FRQ,2000.000000\r"]
