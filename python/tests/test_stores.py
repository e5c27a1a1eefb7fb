"""The user stores: uploads from sequences, NumPy arrays and volts, read back
by download and by the store's header; and what an upload refuses."""

import math
from array import array
from collections.abc import Callable
from typing import Any

import pytest

import vq42xx
from conftest import needs_numpy, numpy
from vq42xx import ARB_POINTS, SAMPLE_MAX, SAMPLE_MIN


def ramp_codes() -> list[int]:
    """Every code from the lowest to the highest, and on from the lowest again."""
    span = SAMPLE_MAX - SAMPLE_MIN + 1
    return [SAMPLE_MIN + point % span for point in range(ARB_POINTS)]


def descending_codes() -> list[int]:
    return [SAMPLE_MAX - point for point in range(ARB_POINTS)]


def store_header(gen: vq42xx.Generator, store: vq42xx.Store) -> dict[str, str]:
    """The fields of the store's header, from the reply to its query."""
    reply = gen.query(f"WVDT M{store.index}?\r")
    fields = reply[: reply.index(",WAVEDATA,")].split(",")
    return {"WVDT": fields[0]} | dict(zip(fields[1::2], fields[2::2]))


def as_list(codes: Any) -> list[int]:
    """Codes as a list of ints, from a list or a NumPy array."""
    return codes if isinstance(codes, list) else codes.tolist()


# Each case: how the codes are given.
SAMPLE_FORMS = [
    pytest.param(list, id="list"),
    pytest.param(tuple, id="tuple"),
    pytest.param(lambda codes: array("h", codes), id="array-h"),
    pytest.param(lambda codes: numpy.array(codes, dtype=numpy.int16), id="numpy-int16", marks=needs_numpy),
    pytest.param(lambda codes: numpy.array(codes, dtype=numpy.int64), id="numpy-int64", marks=needs_numpy),
    pytest.param(lambda codes: numpy.array(codes, dtype=numpy.int32)[::-1][::-1], id="numpy-view", marks=needs_numpy),
    pytest.param(
        lambda codes: numpy.array(codes, dtype=numpy.int32).reshape(2, -1).T.ravel(order="F"),
        id="numpy-noncontiguous",
        marks=needs_numpy,
    ),
]


@pytest.mark.parametrize("form", SAMPLE_FORMS)
@pytest.mark.parametrize(("number", "codes"), [(1, ramp_codes()), (10, descending_codes())])
def test_uploaded_codes_download_unchanged(
    gen: vq42xx.Generator, form: Callable[[list[int]], Any], number: int, codes: list[int]
) -> None:
    store = gen.stores[number]
    store.upload(form(codes), name=f"form {number}")
    assert as_list(store.download()) == codes


def test_the_upload_header_carries_name_frequency_amplitude_and_offset(gen: vq42xx.Generator) -> None:
    store = gen.stores[4]
    store.upload(ramp_codes(), name="ramp 4", frequency=2500.0, amplitude=3.5, offset=-0.25)
    header = store_header(gen, store)
    assert header["WVDT"] == "WVDT M53"
    assert (header["WVNM"], header["FREQ"], header["AMPL"], header["OFST"]) == ("ramp 4", "2500HZ", "3.5V", "-0.25V")


def test_download_gives_numpy_int16_where_numpy_is_installed_else_a_list(gen: vq42xx.Generator) -> None:
    store = gen.stores[2]
    store.upload(descending_codes())
    downloaded = store.download()
    if numpy is None:
        assert type(downloaded) is list and all(type(code) is int for code in downloaded)
    else:
        assert isinstance(downloaded, numpy.ndarray) and downloaded.dtype == numpy.int16
    assert as_list(downloaded) == descending_codes()


def sine_volts(amplitude: float, offset: float) -> list[float]:
    return [offset + amplitude / 2 * math.sin(2 * math.pi * point / ARB_POINTS) for point in range(ARB_POINTS)]


VOLT_FORMS = [
    pytest.param(list, id="list"),
    pytest.param(lambda volts: numpy.array(volts), id="numpy", marks=needs_numpy),
    pytest.param(lambda volts: numpy.array(volts, dtype=numpy.float32), id="numpy-float32", marks=needs_numpy),
]


@pytest.mark.parametrize("form", VOLT_FORMS)
def test_volts_become_codes_that_span_the_waveform(gen: vq42xx.Generator, form: Callable[[list[float]], Any]) -> None:
    store = gen.stores[5]
    volts = sine_volts(3.0, 0.5)
    store.upload_volts(form(volts), name="sine", frequency=50.0)

    header = store_header(gen, store)
    assert (header["WVNM"], header["FREQ"], header["AMPL"], header["OFST"]) == ("sine", "50HZ", "3V", "0.5V")
    codes = as_list(store.download())
    assert (min(codes), max(codes)) == (-SAMPLE_MAX, SAMPLE_MAX)
    back = [0.5 + code / SAMPLE_MAX * 1.5 for code in codes]
    assert max(abs(a - b) for a, b in zip(back, volts)) <= 1.5 / SAMPLE_MAX


@pytest.mark.parametrize("form", VOLT_FORMS)
def test_a_flat_waveform_gets_the_smallest_amplitude(form: Callable[[list[float]], Any]) -> None:
    codes, amplitude, offset = vq42xx.codes_of_volts(form([1.25] * ARB_POINTS))
    assert (amplitude, offset) == (vq42xx.MIN_AMPLITUDE, 1.25)
    assert as_list(codes) == [0] * ARB_POINTS


def with_point(point: int, value: Any) -> list[Any]:
    codes: list[Any] = ramp_codes()
    codes[point] = value
    return codes


# Each case: what is uploaded, the keyword arguments, the argument refused
# and the argument code (None: refused before the C function).
REFUSED_UPLOADS = [
    pytest.param(ramp_codes()[:-1], {}, "samples", None, id="too-few"),
    pytest.param(ramp_codes() + [0], {}, "samples", None, id="too-many"),
    pytest.param(with_point(7, SAMPLE_MAX + 1), {}, "samples", None, id="code-too-high"),
    pytest.param(with_point(ARB_POINTS - 1, SAMPLE_MIN - 1), {}, "samples", None, id="code-too-low"),
    pytest.param(with_point(3, 2**40), {}, "samples", None, id="code-beyond-int"),
    pytest.param(with_point(3, 1.5), {}, "samples", None, id="real-code"),
    pytest.param("x" * ARB_POINTS, {}, "samples", None, id="text"),
    pytest.param(ramp_codes(), {"name": "a,b"}, "name", -2, id="comma-in-name"),
    pytest.param(ramp_codes(), {"name": "tab\there"}, "name", -2, id="control-in-name"),
    pytest.param(ramp_codes(), {"name": "my WaveData"}, "name", -2, id="marker-in-name"),
    pytest.param(ramp_codes(), {"name": "zero\0"}, "name", None, id="zero-in-name"),
    pytest.param(ramp_codes(), {"name": "caf\u00e9"}, "name", None, id="non-ascii-name"),
    pytest.param(ramp_codes(), {"frequency": math.nan}, "frequency", -3, id="nan-frequency"),
    pytest.param(ramp_codes(), {"amplitude": math.inf}, "amplitude", -4, id="infinite-amplitude"),
    pytest.param(ramp_codes(), {"offset": -math.inf}, "offset", -5, id="infinite-offset"),
    pytest.param(ramp_codes(), {"offset": "0"}, "offset", None, id="text-offset"),
]


@pytest.mark.parametrize(("samples", "keywords", "argument", "code"), REFUSED_UPLOADS)
def test_a_refused_upload_names_its_argument_and_sends_nothing(
    gen: vq42xx.Generator, wire: list[bytes], samples: Any, keywords: dict[str, Any], argument: str, code: int | None
) -> None:
    with pytest.raises(vq42xx.ArgumentError) as refused:
        gen.stores[6].upload(samples, **keywords)
    assert (refused.value.argument, refused.value.status) == (argument, code)
    assert wire == []


def test_a_refused_name_says_what_a_name_cannot_hold(gen: vq42xx.Generator) -> None:
    with pytest.raises(vq42xx.ArgumentError) as refused:
        gen.stores[1].upload(ramp_codes(), name="WAVEDATA")
    assert "commas" in str(refused.value) and "WAVEDATA" in str(refused.value)


REFUSED_ARRAYS = [
    pytest.param(lambda: numpy.zeros(ARB_POINTS, dtype=float), id="float"),
    pytest.param(lambda: numpy.zeros(ARB_POINTS, dtype=bool), id="bool"),
    pytest.param(lambda: numpy.zeros((2, ARB_POINTS // 2), dtype=numpy.int16), id="two-dimensional"),
    pytest.param(lambda: numpy.full(ARB_POINTS, SAMPLE_MAX + 1, dtype=numpy.int32), id="code-too-high"),
    pytest.param(lambda: numpy.full(ARB_POINTS, 2**32 + 5, dtype=numpy.int64), id="code-beyond-int"),
    pytest.param(lambda: numpy.zeros(ARB_POINTS - 1, dtype=numpy.int16), id="too-few"),
]


@needs_numpy
@pytest.mark.parametrize("make", REFUSED_ARRAYS)
def test_a_refused_array_sends_nothing(gen: vq42xx.Generator, wire: list[bytes], make: Callable[[], Any]) -> None:
    with pytest.raises(vq42xx.ArgumentError) as refused:
        gen.stores[6].upload(make())
    assert refused.value.argument == "samples"
    assert wire == []


REFUSED_VOLTS = [
    pytest.param(lambda: [0.0] * (ARB_POINTS - 1), id="too-few"),
    pytest.param(lambda: [0.0] * (ARB_POINTS - 1) + [math.nan], id="nan"),
    pytest.param(lambda: [0.0] * (ARB_POINTS - 1) + [None], id="none"),
    pytest.param(lambda: numpy.full(ARB_POINTS, math.inf), id="numpy-infinite", marks=needs_numpy),
    pytest.param(lambda: numpy.zeros((ARB_POINTS, 1)), id="numpy-two-dimensional", marks=needs_numpy),
]


@pytest.mark.parametrize("make", REFUSED_VOLTS)
def test_refused_volts_send_nothing(gen: vq42xx.Generator, wire: list[bytes], make: Callable[[], Any]) -> None:
    with pytest.raises(vq42xx.ArgumentError) as refused:
        gen.stores[6].upload_volts(make())
    assert refused.value.argument == "volts"
    assert wire == []


def test_the_stores_are_numbered_1_to_10(gen: vq42xx.Generator) -> None:
    assert [store.number for store in gen.stores] == list(range(1, 11))
    assert [store.index for store in gen.stores] == list(range(50, 60))
    for number in (0, 11, -1):
        with pytest.raises(IndexError):
            gen.stores[number]
