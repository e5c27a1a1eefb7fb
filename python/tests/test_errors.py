"""Refused arguments raise ArgumentError naming the Python argument, with the
argument code of the C function where it refused them, and send nothing;
failed exchanges raise VisaError with the status, its name and its text;
positive completion codes are returned."""

import math
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest

import vq42xx
from conftest import TWO_INSTRUMENTS
from vq42xx import Status, WaveType

Call = Callable[[vq42xx.Generator], Any]

# Each case: the call, the argument it refuses and the argument code (None:
# refused by the package before the C function).
REFUSALS = [
    pytest.param(lambda gen: gen.ch1.configure(9, 1e3, 1.0), "wave", None, id="configure-wave"),
    pytest.param(lambda gen: gen.ch1.configure(WaveType.SINE, 6e7, 1.0), "frequency", -3, id="configure-frequency"),
    pytest.param(lambda gen: gen.ch1.configure(WaveType.SINE, 1e3, 21.0), "amplitude", -4, id="configure-amplitude"),
    pytest.param(
        lambda gen: gen.ch1.configure(WaveType.SINE, 1e3, 1.0, offset=11.0), "offset", -5, id="configure-offset"
    ),
    pytest.param(
        lambda gen: gen.ch1.configure(WaveType.SINE, 1e3, 1.0, phase=-1.0), "phase", -6, id="configure-phase"
    ),
    pytest.param(
        lambda gen: gen.ch2.configure(WaveType.SQUARE, 1e3, 1.0, duty=101.0), "duty", -7, id="configure-duty"
    ),
    pytest.param(
        lambda gen: gen.ch1.configure(WaveType.SINE, 1e3, 1.0, output="up"), "output", None, id="configure-output"
    ),
    pytest.param(lambda gen: gen.ch1.select_arb(60), "waveform", -2, id="waveform"),
    pytest.param(lambda gen: gen.ch1.select_arb(1), "waveform", -2, id="waveform-low"),
    pytest.param(lambda gen: gen.ch1.select_arb(2**32 + 52), "waveform", None, id="waveform-beyond-int"),
    pytest.param(lambda gen: gen.write("C1:OUTP ON\r\0"), "text", None, id="write-zero"),
    pytest.param(lambda gen: gen.write("C1:BSWV FRQ,1\u00b5\r"), "text", None, id="write-non-ascii"),
    pytest.param(lambda gen: gen.write(17), "text", None, id="write-number"),
    pytest.param(lambda gen: gen.query("*IDN?\n", max_length=-1), "max_length", None, id="query-length"),
    pytest.param(lambda gen: setattr(gen, "timeout", -0.5), "timeout", None, id="timeout-negative"),
    pytest.param(lambda gen: setattr(gen, "timeout", math.nan), "timeout", None, id="timeout-nan"),
    pytest.param(lambda gen: setattr(gen, "timeout", 5e6), "timeout", None, id="timeout-too-long"),
]


# Each case: the channel's wave, the setting, the value refused and the
# argument code (None: refused by the package before the C function).
REFUSED_SETTINGS = [
    (WaveType.SINE, "wave", 7, None),
    (WaveType.SINE, "wave", "triangle", None),
    (WaveType.SINE, "frequency", 0.0, -2),
    (WaveType.SQUARE, "frequency", 50.1e6, -2),
    (WaveType.SINE, "frequency", math.nan, -2),
    (WaveType.SINE, "frequency", "1 kHz", None),
    (WaveType.SQUARE, "frequency", "1 kHz", None),
    (WaveType.SINE, "amplitude", 20.5, -2),
    (WaveType.PULSE, "amplitude", 0.003, -2),
    (WaveType.NOISE, "stdev", 0.0004, -2),
    (WaveType.SINE, "offset", -10.5, -2),
    (WaveType.NOISE, "mean", 10.5, -2),
    (WaveType.SINE, "phase", 360.5, -2),
    (WaveType.SQUARE, "duty", 81.0, -3),
    (WaveType.RAMP, "symmetry", 19.0, -3),
    (WaveType.SINE, "output", 2, None),
    (WaveType.SINE, "output", "maybe", None),
]


@pytest.mark.parametrize(("wave", "key", "value", "code"), REFUSED_SETTINGS, ids=lambda case: str(case))
def test_a_refused_setting_is_named_and_nothing_is_sent(
    gen: vq42xx.Generator, wire: list[bytes], wave: WaveType, key: str, value: Any, code: int | None
) -> None:
    gen.ch1.wave = wave
    gen.ch1.read()
    wire.clear()
    with pytest.raises(vq42xx.ArgumentError) as refused:
        setattr(gen.ch1, key, value)
    assert (refused.value.argument, refused.value.status) == (key, code)
    assert str(refused.value).startswith(f"{key} ")
    assert wire == []


@pytest.mark.parametrize(("call", "argument", "code"), REFUSALS)
def test_a_refused_argument_is_named_and_nothing_is_sent(
    gen: vq42xx.Generator, wire: list[bytes], call: Call, argument: str, code: int | None
) -> None:
    with pytest.raises(vq42xx.ArgumentError) as refused:
        call(gen)
    assert (refused.value.argument, refused.value.status) == (argument, code)
    assert refused.value.allowed in str(refused.value)
    assert wire == []


def test_the_frequency_range_names_the_models_ceiling(pair: tuple[vq42xx.Generator, vq42xx.Generator]) -> None:
    vq4220, vq4210 = pair
    vq4220.ch1.wave = vq4210.ch1.wave = "sine"
    vq4220.ch1.frequency = 40e6
    with pytest.raises(vq42xx.ArgumentError) as refused:
        vq4210.ch1.frequency = 40e6
    assert refused.value.status == -2
    assert str(refused.value) == "frequency 40 MHz refused: from 1 uHz to 25 MHz, the VQ4210's maximum"


def assert_visa_error(error: vq42xx.VisaError, status: Status, function: str) -> None:
    assert (error.status, error.function) == (status, function)
    assert (error.name, error.text) == (vq42xx.status_name(status), vq42xx.status_text(status))
    assert error.name in str(error) and error.text in str(error)


RESOURCE = "USB0::0xF4ED::0xEE3A::{}::0::INSTR"

# Each case: the resource and backend opened, and why it fails.
FAILED_OPENS = [
    pytest.param(RESOURCE.format("SIM0009"), TWO_INSTRUMENTS, Status.ERROR_RSRC_NFOUND, id="no-such-instrument"),
    pytest.param(RESOURCE.format("SIM0001"), TWO_INSTRUMENTS, Status.ERROR_RSRC_LOCKED, id="open-already"),
    pytest.param(None, "@no-such-backend", Status.ERROR_LIBRARY_NFOUND, id="no-such-backend"),
    pytest.param("USB0::" + "x" * 300, "@sim", Status.ERROR_INV_RSRC_NAME, id="name-too-long"),
]


@pytest.mark.parametrize(("resource", "backend", "status"), FAILED_OPENS)
def test_a_failed_open_says_why(
    pair: tuple[vq42xx.Generator, vq42xx.Generator], resource: str | None, backend: str, status: Status
) -> None:
    with pytest.raises(vq42xx.VisaError) as failed:
        vq42xx.open(resource, backend)
    assert_visa_error(failed.value, status, "vq42xx_open")


def test_no_instrument_found_points_at_the_simulator() -> None:
    with pytest.raises(vq42xx.VisaError) as failed:
        vq42xx.open(backend="@usb")  # no USB instrument on the machines the tests run on
    assert_visa_error(failed.value, Status.ERROR_RSRC_NFOUND, "vq42xx_open")
    hint = '; no instrument found; vq42xx.open(backend="@sim") tries the simulated instrument'
    assert str(failed.value).endswith(hint)
    with pytest.raises(vq42xx.VisaError) as named:
        vq42xx.open(RESOURCE.format("SIM0009"), "@sim")
    assert "tries the simulated instrument" not in str(named.value)


def test_find_on_a_missing_backend_fails() -> None:
    with pytest.raises(vq42xx.VisaError) as failed:
        vq42xx.find("@no-such-backend")
    assert_visa_error(failed.value, Status.ERROR_LIBRARY_NFOUND, "vq42xx_find")


def test_a_library_that_does_not_load_says_why(tmp_path: Path) -> None:
    missing = tmp_path / "missing-visa.so"
    with pytest.raises(vq42xx.VisaError) as failed:
        vq42xx.open(None, str(missing))
    assert_visa_error(failed.value, Status.ERROR_LIBRARY_NFOUND, "vq42xx_open")
    reason = vq42xx.backend_failure(str(missing))
    assert str(missing) in reason and "No such file" in reason
    assert vq42xx.backend_failure("@sim") == ""


@pytest.mark.parametrize(
    ("argument", "open_arguments"),
    [("resource", ("USB0::\0", "@sim")), ("backend", (None, "@sim\0")), ("timeout", (None, "@sim:VQ4210", -1))],
)
def test_open_refuses_its_arguments(argument: str, open_arguments: tuple[Any, ...]) -> None:
    with pytest.raises(vq42xx.ArgumentError) as refused:
        vq42xx.open(*open_arguments)
    assert refused.value.argument == argument


def test_a_query_without_reply_times_out(gen: vq42xx.Generator) -> None:
    gen.timeout = 0.05
    try:
        with pytest.raises(vq42xx.VisaError) as failed:
            gen.query("C1:OUTP ON\r")
    finally:
        gen.timeout = 1.0
    assert_visa_error(failed.value, Status.ERROR_TMO, "vq42xx_query")


def test_a_cut_reply_returns_its_completion_code(gen: vq42xx.Generator) -> None:
    reply = gen.query("*IDN?\n", max_length=14)
    assert (reply, reply.status) == ("VQ Instruments", Status.SUCCESS_MAX_CNT)
    whole = gen.query("*IDN?\n")
    assert (whole, whole.status) == ("VQ Instruments,VQ4220,SIM0001,1.0\n", Status.SUCCESS)


def test_a_closed_generator_refuses_every_call() -> None:
    gen = vq42xx.open(backend="@sim:VQ4210")
    gen.close()
    calls: list[Call] = [
        lambda gen: setattr(gen.ch1, "frequency", 1e3),
        lambda gen: gen.ch2.read(),
        lambda gen: gen.stores[1].download(),
        lambda gen: gen.write("*IDN?\n"),
        lambda gen: setattr(gen, "timeout", 1.0),
    ]
    for call in calls:
        with pytest.raises(vq42xx.VisaError) as failed:
            call(gen)
        assert failed.value.status == Status.ERROR_INV_OBJECT


def test_statuses_are_named_and_described() -> None:
    assert vq42xx.status_name(Status.ERROR_TMO) == "VI_ERROR_TMO"
    assert vq42xx.status_name(-3) == "ARGUMENT_3"
    assert vq42xx.status_name(Status.ERROR_UNKNOWN_MODEL) == "VQ42XX_ERROR_UNKNOWN_MODEL"
    assert "time-out" in vq42xx.status_text(Status.ERROR_TMO)


def test_a_completion_code_of_a_setting_is_a_warning(gen: vq42xx.Generator, monkeypatch: pytest.MonkeyPatch) -> None:
    # No backend of the tests completes a write with a code other than
    # success: the channel's sender of the frequency is made to, once sent.
    gen.ch1.wave = "sine"
    sent: list[float] = []

    class CompletingSender:
        name = "vq42xx_MainFreq"

        def __call__(self, frequency: float) -> int:
            sent.append(frequency)
            return Status.SUCCESS_MAX_CNT

    monkeypatch.setitem(gen.ch1._fast, "frequency", CompletingSender())
    with pytest.warns(vq42xx.VisaWarning, match=r"vq42xx_MainFreq: VI_SUCCESS_MAX_CNT \(0x3FFF0006\)"):
        gen.ch1.frequency = 1234.0
    assert sent == [1234.0]
