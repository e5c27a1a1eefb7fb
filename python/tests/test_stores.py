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
    pytest.param(lambda codes: numpy.array(codes, dtype=">i2"), id="numpy-big-endian", marks=needs_numpy),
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


def sine_volts(amplitude: float, offset: float, points: int = ARB_POINTS) -> list[float]:
    return [offset + amplitude / 2 * math.sin(2 * math.pi * point / (points - 1)) for point in range(points)]


VOLT_FORMS = [
    pytest.param(list, id="list"),
    pytest.param(tuple, id="tuple"),
    pytest.param(lambda volts: numpy.array(volts), id="numpy", marks=needs_numpy),
    pytest.param(lambda volts: numpy.array(volts, dtype=numpy.float32), id="numpy-float32", marks=needs_numpy),
]


@pytest.mark.parametrize("form", VOLT_FORMS)
@pytest.mark.parametrize("points", [2, 5000, ARB_POINTS, 100_000])
def test_volts_go_up_and_come_back_within_a_code(
    gen: vq42xx.Generator, form: Callable[[list[float]], Any], points: int
) -> None:
    store = gen.stores[5]
    volts = [-1.0, 2.0] if points == 2 else sine_volts(3.0, 0.5, points)
    store.upload_volts(form(volts), name="sine", frequency=50.0)

    assert store.info == vq42xx.StoreInfo("sine", 50.0, pytest.approx(3.0), pytest.approx(0.5))  # type: ignore[arg-type]
    times, back = store.download_volts()
    if numpy is not None:
        assert isinstance(times, numpy.ndarray) and isinstance(back, numpy.ndarray)
    else:
        assert type(times) is list and type(back) is list
    assert len(times) == len(back) == ARB_POINTS
    assert (times[0], times[-1]) == pytest.approx((0.0, (ARB_POINTS - 1) / ARB_POINTS / 50.0))
    one_code = 3.0 / 2 / SAMPLE_MAX
    assert max(abs(a - b) for a, b in zip(back, resampled(volts))) <= one_code


def resampled(volts: list[float]) -> list[float]:
    """`volts` taken linearly at 16384 equally spaced times from the first to the last."""
    last = len(volts) - 1
    values = []
    for point in range(ARB_POINTS):
        where = point * last / (ARB_POINTS - 1)
        left = min(int(where), last - 1)
        values.append(volts[left] + (where - left) * (volts[left + 1] - volts[left]))
    return values


def test_volts_scaled_by_a_given_amplitude_and_offset(gen: vq42xx.Generator) -> None:
    store = gen.stores[7]
    store.upload_volts([0.0, 1.0], name="given", amplitude=4.0, offset=0.0)
    assert (store.info.amplitude, store.info.offset) == (4.0, 0.0)
    codes = as_list(store.download())
    assert (codes[0], codes[-1]) == (0, round(SAMPLE_MAX / 2))
    with pytest.raises(vq42xx.ArgumentError, match=r"^volts\[1\] = 3.0 refused: outside -2 .. 2 V"):
        store.upload_volts([0.0, 3.0], amplitude=4.0, offset=0.0)


def test_a_flat_waveform_gets_the_smallest_amplitude() -> None:
    codes, amplitude, offset = vq42xx.codes_of_volts([1.25] * 3)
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
    assert "comma" in str(refused.value) and "WAVEDATA" in str(refused.value)


REFUSED_ARRAYS = [
    pytest.param(lambda: numpy.zeros(ARB_POINTS, dtype=float), id="float"),
    pytest.param(lambda: numpy.zeros(ARB_POINTS, dtype=bool), id="bool"),
    pytest.param(lambda: numpy.zeros((2, ARB_POINTS // 2), dtype=numpy.int16), id="two-dimensional"),
    pytest.param(lambda: numpy.full(ARB_POINTS, SAMPLE_MAX + 1, dtype=numpy.int32), id="code-too-high"),
    pytest.param(lambda: numpy.full(ARB_POINTS, 2**32 + 5, dtype=numpy.int64), id="code-beyond-int"),
    pytest.param(lambda: numpy.full(ARB_POINTS, 2**63 + 5, dtype=numpy.uint64), id="code-beyond-int64"),
    pytest.param(lambda: numpy.append(numpy.zeros(ARB_POINTS - 1, numpy.int16), SAMPLE_MIN - 1), id="last-too-low"),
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
    pytest.param(lambda: [0.5], "volts", -2, id="one-point"),
    pytest.param(lambda: [0.0] * 3 + [math.nan], "volts", -1, id="nan"),
    pytest.param(lambda: [0.0] * 3 + [None], "volts", None, id="none"),
    pytest.param(lambda: "0.5,0.7", "volts", None, id="text"),
    pytest.param(lambda: numpy.full(5, math.inf), "volts", -1, id="numpy-infinite", marks=needs_numpy),
    pytest.param(lambda: numpy.zeros((ARB_POINTS, 1)), "volts", None, id="numpy-two-dimensional", marks=needs_numpy),
]


@pytest.mark.parametrize(("make", "argument", "code"), REFUSED_VOLTS)
def test_refused_volts_send_nothing(
    gen: vq42xx.Generator, wire: list[bytes], make: Callable[[], Any], argument: str, code: int | None
) -> None:
    with pytest.raises(vq42xx.ArgumentError) as refused:
        gen.stores[6].upload_volts(make())
    assert (refused.value.argument, refused.value.status) == (argument, code)
    assert wire == []


def test_the_store_info_is_the_recall_header(gen: vq42xx.Generator) -> None:
    store = gen.stores[8]
    store.upload(ramp_codes(), name="ramp eight", frequency=2500.0, amplitude=3.5, offset=-0.25)
    assert store.info.asdict() == {"name": "ramp eight", "frequency": 2500.0, "amplitude": 3.5, "offset": -0.25}


def test_the_stores_are_numbered_1_to_10(gen: vq42xx.Generator) -> None:
    assert [store.number for store in gen.stores] == list(range(1, 11))
    assert [store.index for store in gen.stores] == list(range(50, 60))
    for number in (0, 11, -1, 2.5):
        with pytest.raises(IndexError, match=f"^store {number:g} refused: a whole number from 1 to 10"):
            gen.stores[number]  # type: ignore[index]
