"""Modulation, sweep and burst as a channel's small objects: on with the
program's defaults for what is not given, off, the manual triggers, what was
last sent, and the messages of refusals; arbitrary waveform selection. The
simulated instrument answers no query of these, so each is checked by the
messages it writes, as the session's trace sees them."""

import math
from collections.abc import Callable
from typing import Any

import pytest

import vq42xx
from vq42xx import ModeState, ModulationShape, ModulationType, TriggerSource

Operation = Callable[[vq42xx.Generator], None]

# Each case: the call, and the messages it writes.
OPERATIONS = [
    pytest.param(
        lambda gen: gen.ch1.modulation.on("am", frequency=100, depth=80, shape="triangle", source="external"),
        [b"C1:MDWV STATE,ON\r", b"C1:MDWV AM,DEPTH,80.000000,FRQ,100.000000,MDSP,TRIANGLE,SRC,EXT\r"],
        id="am",
    ),
    pytest.param(
        lambda gen: gen.ch2.modulation.on(ModulationType.DSBAM, frequency=50, shape=ModulationShape.SQUARE),
        [b"C2:MDWV STATE,ON\r", b"C2:MDWV DSBAM,FRQ,50.000000,MDSP,SQUARE,SRC,INT\r"],
        id="dsbam",
    ),
    pytest.param(
        lambda gen: gen.ch1.modulation.on("ask", frequency=10, source=TriggerSource.MANUAL),
        [b"C1:MDWV STATE,ON\r", b"C1:MDWV ASK,KFRQ,10.000000,SRC,MAN\r"],
        id="ask",
    ),
    pytest.param(
        lambda gen: gen.ch1.modulation.on("FM", frequency=100, deviation=500, shape="dnramp"),
        [b"C1:MDWV STATE,ON\r", b"C1:MDWV FM,FRQ,100.000000,DEVI,500.000000,MDSP,DNRAMP,SRC,INT\r"],
        id="fm",
    ),
    pytest.param(
        lambda gen: gen.ch2.modulation.on("fsk", frequency=10, hop_frequency=2000, source="int"),
        [b"C2:MDWV STATE,ON\r", b"C2:MDWV FSK,KFRQ,10.000000,HFRQ,2000.000000,SRC,INT\r"],
        id="fsk",
    ),
    pytest.param(
        lambda gen: gen.ch1.modulation.on("pm", frequency=100, deviation=45, shape="arb"),
        [b"C1:MDWV STATE,ON\r", b"C1:MDWV PM,DEVI,45.000000,FRQ,100.000000,MDSP,ARB,SRC,INT\r"],
        id="pm",
    ),
    pytest.param(lambda gen: gen.ch2.modulation.off(), [b"C2:MDWV STATE,OFF\r"], id="modulation-off"),
    pytest.param(
        lambda gen: gen.ch2.sweep.on(
            100, 1e4, 2, source="manual", trigger_output=True, law="log", direction="down"
        ),
        [b"C2:SWWV STATE,ON,TIME,2.000000,STOP,10000.000000,START,100.000000,TRSR,MAN,TRMD,ON,SWMD,LOG,DIR,DOWN\r"],
        id="sweep",
    ),
    pytest.param(lambda gen: gen.ch1.sweep.off(), [b"C1:SWWV STATE,OFF\r"], id="sweep-off"),
    pytest.param(
        lambda gen: gen.ch1.burst.on("ncycle", phase=90, period=0.02, cycles=5, source="manual", edge="rise"),
        [b"C1:BTWV STATE,ON,GATE_NCYC,NCYC,STPS,90.000000,PRD,0.020000,TRSR,MAN,TRMD,RISE,TIME,5\r"],
        id="burst-ncycle",
    ),
    pytest.param(
        lambda gen: gen.ch2.burst.on("gated", phase=180, polarity="negative"),
        [b"C2:BTWV STATE,ON,GATE_NCYC,GATE,STPS,180.000000,PLRT,NEG\r"],
        id="burst-gated",
    ),
    pytest.param(lambda gen: gen.ch2.burst.off(), [b"C2:BTWV STATE,OFF\r"], id="burst-off"),
    pytest.param(lambda gen: gen.ch2.sweep.trigger(), [b"C2:SWWV MTRIG,ON\r"], id="trigger-sweep"),
    pytest.param(lambda gen: gen.ch1.burst.trigger(), [b"C1:BTWV MTRIG,ON\r"], id="trigger-burst"),
    pytest.param(lambda gen: gen.stores[3].play(2), [b"C2:ARWV INDEX,52\r", b"C2:BSWV WVTP,ARB\r"], id="play"),
    pytest.param(lambda gen: gen.stores[10].play(gen.ch1), [b"C1:ARWV INDEX,59\r", b"C1:BSWV WVTP,ARB\r"]),
]


@pytest.mark.parametrize(("operation", "messages"), OPERATIONS)
def test_an_operation_writes_its_commands(
    gen: vq42xx.Generator, wire: list[bytes], operation: Operation, messages: list[bytes]
) -> None:
    assert operation(gen) is None
    assert wire == messages


def default(gen: vq42xx.Generator, key: str) -> bytes:
    """The value the program uses for a setting not given, as the C side formats it."""
    return f"{gen._session.default(getattr(vq42xx.codes.Quantity, key)):f}".encode()


def test_settings_not_given_take_the_programs_defaults(gen: vq42xx.Generator, wire: list[bytes]) -> None:
    gen.ch1.modulation.on("fm", frequency=100)
    gen.ch1.sweep.on()
    gen.ch2.burst.on()
    deviation, start, stop, time = (default(gen, key) for key in ("FM_DEVIATION", "SWEEP_START", "SWEEP_STOP", "SWEEP_TIME"))
    assert wire[1] == b"C1:MDWV FM,FRQ,100.000000,DEVI," + deviation + b",MDSP,SINE,SRC,INT\r"
    assert wire[2].startswith(b"C1:SWWV STATE,ON,TIME," + time + b",STOP," + stop + b",START," + start + b",")
    assert wire[3].startswith(b"C2:BTWV STATE,ON,GATE_NCYC,NCYC,")
    assert not any(b"nan" in message for message in wire)


# Each case: the call, the argument the message must name first, and the
# argument code (None: refused by the package).
REFUSALS = [
    pytest.param(lambda gen: gen.ch1.modulation.on("am", depth=500), "depth", -3, id="am-depth"),
    pytest.param(lambda gen: gen.ch1.modulation.on("fm", frequency=1e6), "frequency", -4, id="fm-frequency"),
    pytest.param(lambda gen: gen.ch1.modulation.on("pm", deviation=400), "deviation", -3, id="pm-deviation"),
    pytest.param(lambda gen: gen.ch1.modulation.on("fsk", hop_frequency=math.nan), "hop_frequency", -5, id="hop"),
    pytest.param(lambda gen: gen.ch1.modulation.on("fm", depth=50), "depth", None, id="depth-of-fm"),
    pytest.param(lambda gen: gen.ch1.modulation.on("ask", shape="sine"), "shape", None, id="shape-of-ask"),
    pytest.param(lambda gen: gen.ch1.modulation.on("off"), "type", None, id="type-off"),
    pytest.param(lambda gen: gen.ch1.modulation.on("vibrato"), "type", None, id="type-unknown"),
    pytest.param(lambda gen: gen.ch1.modulation.on("am", source="sideways"), "source", None, id="source"),
    pytest.param(lambda gen: gen.ch1.sweep.on(1.0, 1e9, 1.0), "stop", -3, id="sweep-stop"),
    pytest.param(lambda gen: gen.ch1.sweep.on(time=-1.0), "time", -4, id="sweep-time"),
    pytest.param(lambda gen: gen.ch1.sweep.on(law="cubic"), "law", None, id="sweep-law"),
    pytest.param(lambda gen: gen.ch1.burst.on("ncycle", cycles=0), "cycles", -7, id="burst-cycles"),
    pytest.param(lambda gen: gen.ch1.burst.on("ncycle", period=-1.0), "period", -5, id="burst-period"),
    pytest.param(lambda gen: gen.ch1.burst.on("ncycle", cycles=2**31), "cycles", None, id="cycles-beyond-int"),
    pytest.param(lambda gen: gen.ch1.burst.on("gated", cycles=5), "cycles", None, id="cycles-of-gated"),
    pytest.param(lambda gen: gen.stores[1].play(3), "channel", None, id="play-channel"),
]


@pytest.mark.parametrize(("call", "argument", "code"), REFUSALS)
def test_a_refusal_names_what_the_caller_passed_and_sends_nothing(
    gen: vq42xx.Generator, wire: list[bytes], call: Callable[[vq42xx.Generator], Any], argument: str, code: int | None
) -> None:
    with pytest.raises(vq42xx.ArgumentError) as refused:
        call(gen)
    assert (refused.value.argument, refused.value.status) == (argument, code)
    assert str(refused.value).startswith(argument)
    assert "nan" not in str(refused.value) or argument == "hop_frequency"
    assert wire == []


def test_the_modes_show_what_was_last_sent(gen: vq42xx.Generator) -> None:
    with vq42xx.open(backend="@sim:VQ4210") as fresh:
        assert fresh.ch1.modes.asdict() == {
            "source": "sent",
            "modulation": {"state": "unknown"},
            "sweep": {"state": "unknown"},
            "burst": {"state": "unknown"},
        }
    gen.ch2.modulation.on("fsk", frequency=10, hop_frequency=2000)
    gen.ch2.sweep.on(100, 1e4, 2, law="log")
    gen.ch2.burst.off()
    modes = gen.ch2.modes
    assert modes.modulation.state is ModeState.ON and f"{modes.modulation.state}" == "on"
    assert modes.asdict() == {
        "source": "sent",
        "modulation": {"state": "on", "type": "fsk", "frequency": 10.0, "hop_frequency": 2000.0, "source": "internal"},
        "sweep": {
            "state": "on",
            "start": 100.0,
            "stop": 1e4,
            "time": 2.0,
            "source": "internal",
            "trigger_output": False,
            "law": "log",
            "direction": "up",
        },
        "burst": {"state": "off"},
    }
    assert gen.ch2.sweep.sent == modes.sweep
    gen.ch2.sweep.off()
    assert gen.ch2.sweep.sent.asdict() == {"state": "off"}


def test_the_1_0_forms_still_work_and_say_what_replaces_them(gen: vq42xx.Generator, wire: list[bytes]) -> None:
    with pytest.deprecated_call(match="modulation.on"):
        assert gen.ch1.modulation(ModulationType.FM, frequency=100, deviation=500, depth=math.nan) == 0
    with pytest.deprecated_call(match="sweep.on"):
        assert gen.ch1.sweep(5000, 10, 0.5, mode=vq42xx.SweepMode.LOG) == 0
    with pytest.deprecated_call(match="burst.on"):
        assert gen.ch1.burst(vq42xx.BurstType.GATED, period=math.inf) == 0
    with pytest.deprecated_call(match="sweep.trigger"):
        gen.ch1.trigger_sweep()
    assert wire[1:] == [
        b"C1:MDWV FM,FRQ,100.000000,DEVI,500.000000,MDSP,SINE,SRC,INT\r",
        b"C1:SWWV STATE,ON,TIME,0.500000,STOP,10.000000,START,5000.000000,TRSR,INT,TRMD,OFF,SWMD,LOG,DIR,UP\r",
        b"C1:BTWV STATE,ON,GATE_NCYC,GATE,STPS,0.000000,PLRT,POS\r",
        b"C1:SWWV MTRIG,ON\r",
    ]


@pytest.mark.parametrize(
    ("waveform", "message"), [(2, b"C1:ARWV INDEX,2\r"), (lambda gen: gen.stores[10], b"C1:ARWV INDEX,59\r")]
)
def test_select_arb_selects_without_playing(gen: vq42xx.Generator, wire: list[bytes], waveform: Any, message: bytes) -> None:
    gen.ch1.select_arb(waveform(gen) if callable(waveform) else waveform)
    assert wire == [message]
