"""A channel's modes: modulation, sweep and burst, each switched on with the
program's defaults for what is not given, switched off, triggered, and shown
as this session last sent them (the instrument answers no query for them)."""

import ctypes
import warnings
from typing import TYPE_CHECKING, Any

from ._calls import Operation, Parameter, Session, c_int, member
from ._guard import Frozen, Guarded
from ._library import ModesStruct
from .codes import (
    BurstPolarity,
    BurstType,
    ModeState,
    ModulationShape,
    ModulationType,
    Quantity,
    SweepDirection,
    SweepLaw,
    SwitchState,
    TriggerEdge,
    TriggerSource,
)
from .errors import ArgumentError

if TYPE_CHECKING:
    from enum import IntEnum

_CHANNEL = Parameter("channel", "0 or 1")
_NUMBER = "a real number"
_WHOLE = "a whole number that fits a C int"
_SWITCH = "True or False, SwitchState.OFF or ON, or 'on' or 'off'"


def _named(enum: type["IntEnum"], name: str) -> Parameter:
    return Parameter(name, f"a {enum.__name__} or its name: {', '.join(str(code) for code in enum)}")


_TYPE = _named(ModulationType, "type")
_SHAPE = _named(ModulationShape, "shape")
_SOURCE = _named(TriggerSource, "source")
_LAW = _named(SweepLaw, "law")
_DIRECTION = _named(SweepDirection, "direction")
_KIND = _named(BurstType, "kind")
_EDGE = _named(TriggerEdge, "edge")
_POLARITY = _named(BurstPolarity, "polarity")
_TRIGGER_OUTPUT = Parameter("trigger_output", _SWITCH)
_CYCLES = Parameter("cycles", _WHOLE)

_OFF = {
    "modulation": Operation("vq42xx_modulation_off", (_CHANNEL,), (0,)),
    "sweep": Operation("vq42xx_sweep_off", (_CHANNEL,), (0,)),
    "burst": Operation("vq42xx_burst_off", (_CHANNEL,), (0,)),
}
_TRIGGER = {
    "sweep": Operation("vq42xx_trigSweep", (_CHANNEL,), (0,)),
    "burst": Operation("vq42xx_trigBurst", (_CHANNEL,), (0,)),
}
_MODES = Operation("vq42xx_modes", (_CHANNEL, Parameter("modes", "")), (0,))

# The settings each modulation type sends, in the vocabulary's order.
MODULATION_SETTINGS = {
    ModulationType.AM: ("depth", "frequency", "shape", "source"),
    ModulationType.DSBAM: ("frequency", "shape", "source"),
    ModulationType.ASK: ("frequency", "source"),
    ModulationType.FM: ("frequency", "deviation", "shape", "source"),
    ModulationType.FSK: ("frequency", "hop_frequency", "source"),
    ModulationType.PM: ("frequency", "deviation", "shape", "source"),
}
# The settings each burst kind sends.
BURST_SETTINGS = {
    BurstType.NCYCLE: ("phase", "period", "source", "edge", "cycles"),
    BurstType.GATED: ("phase", "polarity"),
}
SWEEP_SETTINGS = ("start", "stop", "time", "source", "trigger_output", "law", "direction")


def _numbers(session: Session, given: dict[str, Any], quantities: dict[str, Quantity]) -> dict[str, Any]:
    """The real settings: those given, the program's default for the others."""
    return {
        key: session.default(quantity) if given.get(key) is None else given[key] for key, quantity in quantities.items()
    }


def _refuse_foreign(given: dict[str, Any], sent: tuple[str, ...], what: str) -> None:
    """Refuses a setting given that `what` does not send: it would be lost."""
    for key, value in given.items():
        if value is not None and key not in sent:
            raise ArgumentError(key, value, f"not a setting of {what}; it has {', '.join(sent)}")


class _Mode(Guarded):
    __slots__ = ("_session", "_index")
    _session: Session
    _index: int
    _name = ""

    def __init__(self, session: Session, index: int) -> None:
        object.__setattr__(self, "_session", session)
        object.__setattr__(self, "_index", index)

    def __repr__(self) -> str:
        return f"<vq42xx.{type(self).__name__} of channel {self._index + 1}>"

    def off(self) -> None:
        """Switches the mode off."""
        self._done(self._session.call(_OFF[self._name], self._index), _OFF[self._name].function)

    @property
    def sent(self) -> "SentMode":
        """The mode as this session last sent it."""
        return Modes.read(self._session, self._index).of(self._name)

    def _done(self, status: int, function: str) -> None:
        if status:
            self._session.outcome(status, self._name, None, function)

    def _call(self, operation: Operation, arguments: dict[str, Any]) -> int:
        """Calls `operation` with `arguments` in its parameters' order, after the channel."""
        values = tuple(arguments[parameter.name] for parameter in operation.parameters[1:])
        return self._session.call(operation, self._index, *values)


def _parameters(names: tuple[str, ...], kinds: dict[str, Parameter]) -> tuple[Parameter, ...]:
    return (_CHANNEL, *(kinds.get(name) or Parameter(name, _NUMBER) for name in names))


# setModulation(channel, type, arg, freqA, freqB, shape, source): arg is the
# AM depth or the PM deviation, freqB the FM deviation or the FSK hop frequency.
def _modulation_operation(kind: ModulationType) -> Operation:
    arg = "depth" if kind == ModulationType.AM else "deviation"
    frequency_b = "deviation" if kind == ModulationType.FM else "hop_frequency"
    parameters = _parameters(
        ("type", arg, "frequency", frequency_b, "shape", "source"), {"type": _TYPE, "shape": _SHAPE, "source": _SOURCE}
    )
    return Operation("vq42xx_setModulation", parameters, (0, 1, 2, 3, 4, 5, 6))


_SET_MODULATION = {kind: _modulation_operation(kind) for kind in MODULATION_SETTINGS}
_SET_SWEEP = Operation(
    "vq42xx_setSweep",
    _parameters(
        ("start", "stop", "time", "source", "trigger_output", "law", "direction"),
        {"source": _SOURCE, "trigger_output": _TRIGGER_OUTPUT, "law": _LAW, "direction": _DIRECTION},
    ),
    (0, 1, 2, 3, 4, 5, 6, 7),
)
_SET_BURST = Operation(
    "vq42xx_setBurst",
    _parameters(
        ("kind", "phase", "source", "period", "edge", "cycles", "polarity"),
        {"kind": _KIND, "source": _SOURCE, "edge": _EDGE, "cycles": _CYCLES, "polarity": _POLARITY},
    ),
    (0, 1, 2, 3, 4, 5, 6, 7),
)


def _deprecated(form: str, instead: str) -> None:
    warnings.warn(f"{form} is deprecated: {instead}", DeprecationWarning, stacklevel=3)


class Modulation(_Mode):
    """A channel's modulation: ch.modulation.on("fm", frequency=100), .off()."""

    __slots__ = ()
    _name = "modulation"

    def on(
        self,
        type: ModulationType | str,
        *,
        depth: float | None = None,
        frequency: float | None = None,
        deviation: float | None = None,
        hop_frequency: float | None = None,
        shape: ModulationShape | str | None = None,
        source: TriggerSource | str | None = None,
    ) -> None:
        """Switches modulation on with `type` (am, dsbam, ask, fm, fsk, pm) and
        its settings, the program's defaults for those not given:

        - depth: the AM depth, percent;
        - frequency: the modulating frequency, hertz (ASK and FSK: the keying frequency);
        - deviation: the FM deviation, hertz, or the PM deviation, degrees;
        - hop_frequency: the FSK hop frequency, hertz;
        - shape: the modulating waveform (not for ASK and FSK), sine when not given;
        - source: where the modulating signal comes from, internal when not given.

        A setting that `type` does not send is refused (ArgumentError): it would be lost.
        """
        kind = member(ModulationType, type, _TYPE)
        if kind == ModulationType.OFF:
            raise ArgumentError("type", type, "am, dsbam, ask, fm, fsk or pm; modulation.off() switches it off")
        given = dict(
            depth=depth, frequency=frequency, deviation=deviation, hop_frequency=hop_frequency, shape=shape, source=source
        )
        _refuse_foreign(given, MODULATION_SETTINGS[kind], f"{kind} modulation")
        deviation_quantity = Quantity.PM_DEVIATION if kind == ModulationType.PM else Quantity.FM_DEVIATION
        quantities = {
            "depth": Quantity.MODULATION_DEPTH,
            "frequency": Quantity.MODULATION_FREQUENCY,
            "deviation": deviation_quantity,
            "hop_frequency": Quantity.HOP_FREQUENCY,
        }
        sent = {key: quantity for key, quantity in quantities.items() if key in MODULATION_SETTINGS[kind]}
        arguments = {key: 0.0 for key in quantities} | _numbers(self._session, given, sent)
        arguments["type"] = kind
        arguments["shape"] = member(ModulationShape, ModulationShape.SINE if shape is None else shape, _SHAPE)
        arguments["source"] = member(TriggerSource, TriggerSource.INTERNAL if source is None else source, _SOURCE)
        self._done(self._call(_SET_MODULATION[kind], arguments), "vq42xx_setModulation")

    def __call__(self, kind: ModulationType | str, **settings: Any) -> int:
        """Deprecated, the 1.0 form: `modulation.on(type, ...)` or `modulation.off()`."""
        _deprecated("modulation(kind, ...)", "use channel.modulation.on(type, ...) or .off()")
        chosen = member(ModulationType, kind, _TYPE)
        if chosen == ModulationType.OFF:
            return self._session.call(_OFF["modulation"], self._index)
        self.on(chosen, **{key: value for key, value in settings.items() if key in MODULATION_SETTINGS[chosen]})
        return 0


class Sweep(_Mode):
    """A channel's frequency sweep: ch.sweep.on(100, 1e4, 2), .off(), .trigger()."""

    __slots__ = ()
    _name = "sweep"

    def on(
        self,
        start: float | None = None,
        stop: float | None = None,
        time: float | None = None,
        *,
        source: TriggerSource | str = TriggerSource.INTERNAL,
        trigger_output: SwitchState | bool | str = False,
        law: SweepLaw | str = SweepLaw.LINEAR,
        direction: SweepDirection | str = SweepDirection.UP,
    ) -> None:
        """Switches a sweep on: from `start` to `stop`, hertz, in `time`
        seconds (the program's defaults for those not given), started by
        `source`, with the trigger output on or off, by `law` and `direction`."""
        quantities = {"start": Quantity.SWEEP_START, "stop": Quantity.SWEEP_STOP, "time": Quantity.SWEEP_TIME}
        arguments = _numbers(self._session, dict(start=start, stop=stop, time=time), quantities)
        arguments.update(
            source=member(TriggerSource, source, _SOURCE),
            trigger_output=member(SwitchState, trigger_output, _TRIGGER_OUTPUT),
            law=member(SweepLaw, law, _LAW),
            direction=member(SweepDirection, direction, _DIRECTION),
        )
        self._done(self._call(_SET_SWEEP, arguments), _SET_SWEEP.function)

    def trigger(self) -> None:
        """Fires the sweep's manual trigger."""
        self._done(self._session.call(_TRIGGER["sweep"], self._index), _TRIGGER["sweep"].function)

    def __call__(self, start: float, stop: float, time: float, *, mode: Any = SweepLaw.LINEAR, **settings: Any) -> int:
        """Deprecated, the 1.0 form: `sweep.on(start, stop, time, law=...)`."""
        _deprecated("sweep(start, stop, time, ...)", "use channel.sweep.on(start, stop, time, law=...)")
        self.on(start, stop, time, law=mode, **settings)
        return 0


class Burst(_Mode):
    """A channel's burst: ch.burst.on("ncycle", cycles=5), .off(), .trigger()."""

    __slots__ = ()
    _name = "burst"

    def on(
        self,
        kind: BurstType | str = BurstType.NCYCLE,
        *,
        phase: float | None = None,
        period: float | None = None,
        cycles: int | None = None,
        source: TriggerSource | str | None = None,
        edge: TriggerEdge | str | None = None,
        polarity: BurstPolarity | str | None = None,
    ) -> None:
        """Switches a burst on, starting at `phase` degrees. An N-cycle burst
        sends `cycles` cycles every `period` seconds, started by `source`
        (internal), with trigger output `edge` (off); a gated burst runs while
        the gate has `polarity` (positive). The program's defaults stand for
        the numbers not given; a setting the kind does not send is refused."""
        chosen = member(BurstType, kind, _KIND)
        given = dict(phase=phase, period=period, cycles=cycles, source=source, edge=edge, polarity=polarity)
        _refuse_foreign(given, BURST_SETTINGS[chosen], f"a {chosen} burst")
        quantities = {"phase": Quantity.BURST_PHASE, "period": Quantity.BURST_PERIOD, "cycles": Quantity.BURST_CYCLES}
        sent = {key: quantity for key, quantity in quantities.items() if key in BURST_SETTINGS[chosen]}
        arguments = {"period": 0.0, "cycles": 1} | _numbers(self._session, given, sent)
        if cycles is not None and not isinstance(cycles, int):
            self._session.refuse_unless_accepted("cycles", Quantity.BURST_CYCLES, cycles)
            cycles = int(cycles)
        arguments.update(
            kind=chosen,
            cycles=c_int(round(arguments["cycles"]) if cycles is None else cycles, _CYCLES),
            source=member(TriggerSource, TriggerSource.INTERNAL if source is None else source, _SOURCE),
            edge=member(TriggerEdge, TriggerEdge.OFF if edge is None else edge, _EDGE),
            polarity=member(BurstPolarity, BurstPolarity.POSITIVE if polarity is None else polarity, _POLARITY),
        )
        self._done(self._call(_SET_BURST, arguments), _SET_BURST.function)

    def trigger(self) -> None:
        """Fires the burst's manual trigger."""
        self._done(self._session.call(_TRIGGER["burst"], self._index), _TRIGGER["burst"].function)

    def __call__(self, kind: BurstType | str, **settings: Any) -> int:
        """Deprecated, the 1.0 form: `burst.on(kind, ...)`."""
        _deprecated("burst(kind, ...)", "use channel.burst.on(kind, ...)")
        chosen = member(BurstType, kind, _KIND)
        self.on(chosen, **{key: value for key, value in settings.items() if key in BURST_SETTINGS[chosen]})
        return 0


class SentMode(Frozen):
    """One mode as this session last sent it.

    Attributes:
        state: ModeState.ON, OFF, or UNKNOWN (nothing sent since the session opened).
        settings: what was sent with it when on (enums as members), else empty.
    """

    __slots__ = ("state", "settings")
    state: ModeState
    settings: dict[str, Any]

    def __init__(self, state: ModeState, settings: dict[str, Any]) -> None:
        object.__setattr__(self, "state", state)
        object.__setattr__(self, "settings", settings)

    def asdict(self) -> dict[str, Any]:
        """The state and the settings under the vocabulary's keys, enums by their names."""
        values = {"state": str(self.state)} | self.settings
        return {key: value if type(value) in (bool, float, int) else str(value) for key, value in values.items()}

    def __eq__(self, other: object) -> bool:
        return isinstance(other, SentMode) and self.asdict() == other.asdict()

    def __hash__(self) -> int:
        return hash(tuple(self.asdict().items()))

    def __repr__(self) -> str:
        return f"SentMode({', '.join(f'{key}={value}' for key, value in self.asdict().items())})"


class Modes(Frozen):
    """A channel's modes as this session last sent them, not read back: the
    instrument answers no query for them.

    Attributes:
        modulation, sweep, burst: each a SentMode.
    """

    __slots__ = ("modulation", "sweep", "burst")
    modulation: SentMode
    sweep: SentMode
    burst: SentMode

    def __init__(self, modulation: SentMode, sweep: SentMode, burst: SentMode) -> None:
        object.__setattr__(self, "modulation", modulation)
        object.__setattr__(self, "sweep", sweep)
        object.__setattr__(self, "burst", burst)

    @staticmethod
    def read(session: Session, index: int) -> "Modes":
        raw = ModesStruct()
        session.call(_MODES, index, ctypes.byref(raw))
        return Modes(_modulation_sent(raw.modulation), _sweep_sent(raw.sweep), _burst_sent(raw.burst))

    def of(self, name: str) -> SentMode:
        mode: SentMode = getattr(self, name)
        return mode

    def asdict(self) -> dict[str, Any]:
        """{"source": "sent", "modulation": {...}, "sweep": {...}, "burst": {...}}."""
        return {"source": "sent"} | {name: self.of(name).asdict() for name in self.__slots__}

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Modes) and self.asdict() == other.asdict()

    def __hash__(self) -> int:
        return hash(repr(self))

    def __repr__(self) -> str:
        return f"Modes(modulation={self.modulation!r}, sweep={self.sweep!r}, burst={self.burst!r})"


def _on(raw: Any) -> bool:
    return bool(raw.state == ModeState.ON)


def _modulation_sent(raw: Any) -> SentMode:
    if not _on(raw):
        return SentMode(ModeState(raw.state), {})
    kind = ModulationType(raw.type)
    values = {
        "depth": raw.depth,
        "frequency": raw.frequency,
        "deviation": raw.deviation,
        "hop_frequency": raw.hop_frequency,
        "shape": ModulationShape(raw.shape),
        "source": TriggerSource(raw.source),
    }
    return SentMode(ModeState.ON, {"type": kind} | {key: values[key] for key in MODULATION_SETTINGS[kind]})


def _sweep_sent(raw: Any) -> SentMode:
    if not _on(raw):
        return SentMode(ModeState(raw.state), {})
    return SentMode(
        ModeState.ON,
        {
            "start": raw.start,
            "stop": raw.stop,
            "time": raw.time,
            "source": TriggerSource(raw.source),
            "trigger_output": bool(raw.trigger_output),
            "law": SweepLaw(raw.law),
            "direction": SweepDirection(raw.direction),
        },
    )


def _burst_sent(raw: Any) -> SentMode:
    if not _on(raw):
        return SentMode(ModeState(raw.state), {})
    kind = BurstType(raw.kind)
    values = {
        "phase": raw.phase,
        "period": raw.period,
        "source": TriggerSource(raw.source),
        "edge": TriggerEdge(raw.edge),
        "cycles": raw.cycles,
        "polarity": BurstPolarity(raw.polarity),
    }
    return SentMode(ModeState.ON, {"kind": kind} | {key: values[key] for key in BURST_SETTINGS[kind]})
