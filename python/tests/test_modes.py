"""Modulation, sweep, burst, their manual triggers and the arbitrary waveform
selection. The simulated instrument answers no query of these settings, so
each is checked by the messages it writes, as the session's trace sees them."""

from collections.abc import Callable

import pytest

import vq42xx
from vq42xx import (
    BurstPolarity,
    BurstType,
    ModulationShape,
    ModulationType,
    SweepDirection,
    SweepMode,
    TriggerEdge,
    TriggerSource,
)

Operation = Callable[[vq42xx.Generator], int]

# Each case: the call, and the messages it writes.
OPERATIONS = [
    pytest.param(
        lambda gen: gen.ch1.modulation(
            ModulationType.AM, frequency=100, depth=80, shape=ModulationShape.TRIANGLE, source=TriggerSource.EXT
        ),
        [b"C1:MDWV STATE,ON\r", b"C1:MDWV AM,DEPTH,80.000000,FRQ,100.000000,MDSP,TRIANGLE,SRC,EXT\r"],
        id="am",
    ),
    pytest.param(
        lambda gen: gen.ch2.modulation(ModulationType.DSBAM, frequency=50, shape=ModulationShape.SQUARE),
        [b"C2:MDWV STATE,ON\r", b"C2:MDWV DSBAM,FRQ,50.000000,MDSP,SQUARE,SRC,INT\r"],
        id="dsbam",
    ),
    pytest.param(
        lambda gen: gen.ch1.modulation(ModulationType.ASK, frequency=10, source=TriggerSource.MAN),
        [b"C1:MDWV STATE,ON\r", b"C1:MDWV ASK,KFRQ,10.000000,SRC,MAN\r"],
        id="ask",
    ),
    pytest.param(
        lambda gen: gen.ch1.modulation(
            ModulationType.FM, frequency=100, deviation=500, shape=ModulationShape.DNRAMP
        ),
        [b"C1:MDWV STATE,ON\r", b"C1:MDWV FM,FRQ,100.000000,DEVI,500.000000,MDSP,DNRAMP,SRC,INT\r"],
        id="fm",
    ),
    pytest.param(
        lambda gen: gen.ch2.modulation(ModulationType.FSK, frequency=10, hop_frequency=2000),
        [b"C2:MDWV STATE,ON\r", b"C2:MDWV FSK,KFRQ,10.000000,HFRQ,2000.000000,SRC,INT\r"],
        id="fsk",
    ),
    pytest.param(
        lambda gen: gen.ch1.modulation(ModulationType.PM, frequency=100, deviation=45, shape=ModulationShape.ARB),
        [b"C1:MDWV STATE,ON\r", b"C1:MDWV PM,DEVI,45.000000,FRQ,100.000000,MDSP,ARB,SRC,INT\r"],
        id="pm",
    ),
    pytest.param(
        lambda gen: gen.ch2.modulation(ModulationType.OFF),
        [b"C2:MDWV STATE,OFF\r"],
        id="modulation-off",
    ),
    pytest.param(
        lambda gen: gen.ch2.sweep(
            100,
            1e4,
            2,
            source=TriggerSource.MAN,
            trigger_output=True,
            mode=SweepMode.LOG,
            direction=SweepDirection.DOWN,
        ),
        [b"C2:SWWV STATE,ON,TIME,2.000000,STOP,10000.000000,START,100.000000,TRSR,MAN,TRMD,ON,SWMD,LOG,DIR,DOWN\r"],
        id="sweep",
    ),
    pytest.param(
        lambda gen: gen.ch1.sweep(5000, 10, 0.5),
        [b"C1:SWWV STATE,ON,TIME,0.500000,STOP,10.000000,START,5000.000000,TRSR,INT,TRMD,OFF,SWMD,LINE,DIR,UP\r"],
        id="sweep-defaults",
    ),
    pytest.param(
        lambda gen: gen.ch1.burst(
            BurstType.NCYCLE, phase=90, period=0.02, cycles=5, source=TriggerSource.MAN, edge=TriggerEdge.RISE
        ),
        [b"C1:BTWV STATE,ON,GATE_NCYC,NCYC,STPS,90.000000,PRD,0.020000,TRSR,MAN,TRMD,RISE,TIME,5\r"],
        id="burst-ncycle",
    ),
    pytest.param(
        lambda gen: gen.ch2.burst(BurstType.GATED, phase=180, polarity=BurstPolarity.NEG),
        [b"C2:BTWV STATE,ON,GATE_NCYC,GATE,STPS,180.000000,PLRT,NEG\r"],
        id="burst-gated",
    ),
    pytest.param(lambda gen: gen.ch2.trigger_sweep(), [b"C2:SWWV MTRIG,ON\r"], id="trigger-sweep"),
    pytest.param(lambda gen: gen.ch1.trigger_burst(), [b"C1:BTWV MTRIG,ON\r"], id="trigger-burst"),
    pytest.param(lambda gen: gen.ch1.select_arb(2), [b"C1:ARWV INDEX,2\r"], id="select-builtin"),
    pytest.param(lambda gen: gen.ch2.select_arb(gen.stores[10]), [b"C2:ARWV INDEX,59\r"], id="select-store"),
]


@pytest.mark.parametrize(("operation", "messages"), OPERATIONS)
def test_an_operation_writes_its_commands(
    gen: vq42xx.Generator, wire: list[bytes], operation: Operation, messages: list[bytes]
) -> None:
    assert operation(gen) == 0
    assert wire == messages


def test_a_setting_the_type_does_not_send_is_not_needed(gen: vq42xx.Generator, wire: list[bytes]) -> None:
    gen.ch1.modulation(ModulationType.FM, frequency=100, deviation=500, depth=float("nan"), hop_frequency=None)
    gen.ch1.burst(BurstType.GATED, period=float("inf"))
    assert len(wire) == 3
