"""The two channels of a generator: the basic settings as properties, each
read back from the instrument and sent when set, the whole setup in one
write, and modulation, sweep, burst and arbitrary waveform selection."""

import ctypes
import warnings
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from functools import partial
from typing import Any, Generic, TypeVar, overload

from . import _library
from ._calls import Operation, Parameter, Session, c_int, member, real_or_nan
from ._guard import Frozen, Guarded, assign
from ._library import SETUP_OFFSETS, ChannelStruct, SetupStruct
from .codes import (
    BurstPolarity,
    BurstType,
    ModulationShape,
    ModulationType,
    SweepDirection,
    SweepLaw,
    SwitchState,
    TriggerEdge,
    TriggerSource,
    WaveType,
)
from .errors import ArgumentError, SettingError
from .stores import Store

# The parameters, by the name of the Python argument and what it accepts.
_CHANNEL = Parameter("channel", "0 or 1")
_WAVE = Parameter("wave", "a WaveType or its name, sine to dc")
_FREQUENCY = Parameter("frequency", "1e-06 Hz up to the model's ceiling, {ceiling} here")
_AMPLITUDE = Parameter("amplitude", "0.004 to 20 V peak-to-peak; for NOISE a standard deviation of 0.0005 to 20 V")
_OFFSET = Parameter("offset", "-10 to 10 V (for NOISE the mean)")
_PHASE = Parameter("phase", "0 to 360 degrees")
_DUTY_WAVE = Parameter("wave", "SQUARE, RAMP or PULSE")
_DUTY = Parameter("duty", "20 to 80 %")
_SYMMETRY = Parameter("symmetry", "20 to 80 %")
_SETUP_DUTY = Parameter("duty", "0 to 100 %")
_OUTPUT = Parameter("output", "True or False, SwitchState.OFF or ON, or 'on' or 'off'")
_WAVEFORM = Parameter("waveform", "a waveform index from 2 to 59 (the user stores 1 to 10 are 50 to 59), or a Store")
_MODULATION = Parameter("kind", "a ModulationType, OFF to PM")
_DEPTH = Parameter("depth", "a finite number, percent; AM sends it")
_PHASE_DEVIATION = Parameter("deviation", "a finite number, degrees; PM sends it")
_MODULATING_FREQUENCY = Parameter("frequency", "a finite number, hertz; every type but OFF sends it")
_FREQUENCY_DEVIATION = Parameter("deviation", "a finite number, hertz; FM sends it")
_HOP_FREQUENCY = Parameter("hop_frequency", "a finite number, hertz; FSK sends it")
_SHAPE = Parameter("shape", "a ModulationShape")
_SOURCE = Parameter("source", "a TriggerSource")
_START = Parameter("start", "a finite number, hertz")
_STOP = Parameter("stop", "a finite number, hertz")
_TIME = Parameter("time", "a finite number, seconds")
_TRIGGER_OUTPUT = Parameter("trigger_output", "SwitchState.OFF or ON, or a bool")
_SWEEP_MODE = Parameter("mode", "a SweepLaw")
_DIRECTION = Parameter("direction", "a SweepDirection")
_BURST = Parameter("kind", "a BurstType")
_BURST_PHASE = Parameter("phase", "a finite number, degrees")
_PERIOD = Parameter("period", "a finite number, seconds; N-cycle bursts send it")
_EDGE = Parameter("edge", "a TriggerEdge")
_CYCLES = Parameter("cycles", "a whole number that fits a C int")
_POLARITY = Parameter("polarity", "a BurstPolarity")
_NUMBER = "a real number"

_CONFIG_MAIN = Operation("vq42xx_ConfigMain", (_CHANNEL, _WAVE), (0, 1))
_MAIN_FREQ = Operation("vq42xx_MainFreq", (_CHANNEL, _FREQUENCY), (0, 1))
_MAIN_AMPLITUDE = Operation("vq42xx_MainAmplitude", (_CHANNEL, _WAVE, _AMPLITUDE), (0, 2))
_MAIN_OFFSET = Operation("vq42xx_MainOffset", (_CHANNEL, _WAVE, _OFFSET), (0, 2))
_MAIN_DUTY = Operation("vq42xx_MainSym", (_CHANNEL, _DUTY_WAVE, _DUTY), (0, 1, 2))
_MAIN_SYMMETRY = Operation("vq42xx_MainSym", (_CHANNEL, _DUTY_WAVE, _SYMMETRY), (0, 1, 2))
_MAIN_PHASE = Operation("vq42xx_MainPhase", (_CHANNEL, _PHASE), (0, 1))
_MAIN_OUT = Operation("vq42xx_MainOut", (_CHANNEL, _OUTPUT), (0, 1))
_ARB_SELECT = Operation("vq42xx_ArbSelect", (_CHANNEL, _WAVEFORM), (0, 1))
_TRIG_SWEEP = Operation("vq42xx_trigSweep", (_CHANNEL,), (0,))
_TRIG_BURST = Operation("vq42xx_trigBurst", (_CHANNEL,), (0,))
_SETUP = Operation("vq42xx_Setup", (_CHANNEL,), (0,))
_SEND_SETUP = Operation(
    "vq42xx_SendSetup",
    (_CHANNEL, _WAVE, _FREQUENCY, _AMPLITUDE, _OFFSET, _PHASE, _SETUP_DUTY, _OUTPUT),
    (0, 1, 2, 3, 4, 5, 6, 7),
)
_SET_SWEEP = Operation(
    "vq42xx_setSweep",
    (_CHANNEL, _START, _STOP, _TIME, _SOURCE, _TRIGGER_OUTPUT, _SWEEP_MODE, _DIRECTION),
    (0, 1, 2, 3, 4, 5, 6, 7),
)
_SET_BURST = Operation(
    "vq42xx_setBurst",
    (_CHANNEL, _BURST, _BURST_PHASE, _SOURCE, _PERIOD, _EDGE, _CYCLES, _POLARITY),
    (0, 1, 2, 3, 4, 5, 7),
)


def _modulation_operation(kind: ModulationType) -> Operation:
    """The modulation call for `kind`: the C function's arg is the AM depth or
    the PM deviation, its freqB the FM deviation or the FSK hop frequency."""
    arg = _DEPTH if kind == ModulationType.AM else _PHASE_DEVIATION
    frequency_b = _FREQUENCY_DEVIATION if kind == ModulationType.FM else _HOP_FREQUENCY
    return Operation(
        "vq42xx_setModulation",
        (_CHANNEL, _MODULATION, arg, _MODULATING_FREQUENCY, frequency_b, _SHAPE, _SOURCE),
        (0, 1, 2, 3, 4, 5, 6),
    )


_SET_MODULATION = {kind: _modulation_operation(kind) for kind in ModulationType}
_WAVES = tuple(WaveType)  # by code: the read-back's codes are those of WaveType


def _deprecated(method: str, instead: str) -> None:
    warnings.warn(f"{method} is deprecated: {instead}", DeprecationWarning, stacklevel=3)


class ChannelSetup(Frozen):
    """A channel's read-back: its wave, output state and the settings of its
    wave, and no others (reading a setting the wave lacks raises
    SettingError, an AttributeError).

    Attributes:
        channel: 1 or 2.
        wave: the WaveType; it prints as its name.
        output: whether the output is on.
        frequency (Hz), amplitude (Vpp), offset (V), phase (deg), duty (%),
        symmetry (%), delay (s), stdev (V), mean (V): as the wave has them.
        settings: the names of the settings the wave has, in that order.
    """

    __slots__ = ("channel", "_raw")
    channel: int
    _raw: ChannelStruct

    def __init__(self, channel: int, raw: ChannelStruct) -> None:
        object.__setattr__(self, "channel", channel)
        object.__setattr__(self, "_raw", raw)

    @property
    def wave(self) -> WaveType:
        code: int = self._raw.wave
        return _WAVES[code]

    @property
    def output(self) -> bool:
        return bool(self._raw.output)

    @property
    def settings(self) -> tuple[str, ...]:
        return _library.settings_of(self._raw.settings)

    frequency: float
    amplitude: float
    offset: float
    phase: float
    duty: float
    symmetry: float
    delay: float
    stdev: float
    mean: float

    def asdict(self) -> dict[str, Any]:
        """The read-back under the vocabulary's keys, as `vq42xx show --json`
        has them: channel, wave (its name), the wave's settings, output."""
        raw = self._raw
        values: dict[str, Any] = {"channel": self.channel, "wave": str(self.wave)}
        values.update((key, getattr(raw, key)) for key in self.settings)
        values["output"] = raw.output != 0
        return values

    def __eq__(self, other: object) -> bool:
        return isinstance(other, ChannelSetup) and self.asdict() == other.asdict()

    def __hash__(self) -> int:
        return hash(tuple(self.asdict().items()))

    def __repr__(self) -> str:
        fields = ", ".join(f"{key}={value}" for key, value in self.asdict().items())
        return f"ChannelSetup({fields})"


def _reading(key: str, bit: int) -> property:
    def read(setup: ChannelSetup) -> float:
        raw = setup._raw
        if raw.settings & bit:
            value: float = getattr(raw, key)
            return value
        raise SettingError(key, setup.wave, setup.settings)

    return property(read, doc=f"The {key}; SettingError when the wave has none.")


for _key, _bit in _library.SETTING_BITS.items():
    setattr(ChannelSetup, _key, _reading(_key, _bit))


class _State:
    """What a channel knows between calls: its wave as last read or set through
    this package (None: not known), the settings that wave has, and the
    read-back of a cached() block."""

    __slots__ = ("wave", "settings", "cached", "readback")

    def __init__(self) -> None:
        self.wave: WaveType | None = None
        self.settings: tuple[str, ...] = ()
        self.cached = 0
        self.readback: ChannelSetup | None = None


def _as_double(key: str, value: Any) -> ctypes.c_double:
    try:
        return ctypes.c_double(value)
    except (TypeError, OverflowError):
        raise ArgumentError(key, value, _NUMBER) from None


Read = TypeVar("Read")
Sent = TypeVar("Sent")


class _Property(Generic[Read, Sent]):
    """A property that reads one type and is set with a wider one (a wave is
    read as a WaveType and set by member, name or code)."""

    def __init__(self, read: Callable[["Channel"], Read], send: Callable[["Channel", Sent], None], doc: str):
        self._read = read
        self._send = send
        self.__doc__ = doc

    @overload
    def __get__(self, channel: None, owner: type | None = None) -> "_Property[Read, Sent]": ...

    @overload
    def __get__(self, channel: "Channel", owner: type | None = None) -> Read: ...

    def __get__(self, channel: "Channel | None", owner: type | None = None) -> "Read | _Property[Read, Sent]":
        return self if channel is None else self._read(channel)

    def __set__(self, channel: "Channel", value: Sent) -> None:
        self._send(channel, value)


def _setting(key: str) -> property:
    """The property of a setting: its read-back, and sending it."""

    def read(channel: "Channel") -> float:
        value: float = getattr(channel._readback(), key)
        return value

    def send(channel: "Channel", value: float) -> None:
        channel._send(key, value)

    return property(read, send, doc=f"The {key}, in {_library.SETTING_UNITS[key]}, as the channel reads it back.")


class Channel(Guarded):
    """One channel of a Generator: gen.ch1 or gen.ch2 (gen.channel(1), gen.channel(2)).

    Its settings are properties: reading one reads the channel back (once for
    a whole `with channel.cached():` block), setting one sends it at once.
    Which settings a channel has depends on its wave (as last read or set
    through this package; read once when not known): sine and arb have
    frequency, amplitude, offset and phase; square also duty; ramp also
    symmetry; pulse frequency, amplitude, offset, duty and delay; noise stdev
    and mean; dc offset. Every wave has wave and output. A setting the wave
    lacks raises SettingError and sends nothing.

    Setters return nothing. A refused value raises ArgumentError and nothing
    is sent; a failed exchange raises VisaError; a positive VISA completion
    code is issued as a VisaWarning.
    """

    __slots__ = ("_session", "_state", "_fast", "index", "number")
    _session: Session
    _state: _State
    _fast: dict[str, "partial[int]"]
    index: int
    number: int

    def __init__(self, session: Session, index: int) -> None:
        object.__setattr__(self, "_session", session)
        object.__setattr__(self, "_state", _State())
        # The senders of the settings that can go without a thought: those of
        # the known wave, outside a cached() block. Empty otherwise, so that
        # every assignment takes the properties' way.
        object.__setattr__(self, "_fast", {})
        object.__setattr__(self, "index", index)
        object.__setattr__(self, "number", index + 1)

    def __repr__(self) -> str:
        return f"<vq42xx.Channel {self.number} of session {self._session.handle}>"

    def __setattr__(self, name: str, value: Any) -> None:
        try:
            send = self._fast[name]
        except KeyError:
            assign(self, name, value)
            return
        try:
            status = send(ctypes.c_double(value))
        except (TypeError, OverflowError):
            raise ArgumentError(name, value, _NUMBER) from None
        if status:
            self._session.outcome(status, name, value, send.func.__name__)

    # The settings' own way: learns the wave, checks that it has the setting,
    # drops a cached read-back, then sends.
    def _send(self, key: str, value: Any) -> None:
        state = self._state
        state.readback = None
        if state.wave is None:
            self.read()
        if key not in state.settings:
            raise SettingError(key, state.wave, state.settings)
        wave = state.wave
        assert wave is not None
        send = self._senders(wave)[key]
        status = send(_as_double(key, value))
        if status:
            self._session.outcome(status, key, value, send.func.__name__)

    def _senders(self, wave: WaveType) -> dict[str, "partial[int]"]:
        """The C call of each setting that `wave` has, the session, channel
        and wave already in place."""
        fast = self._session.fast
        session, index = self._session.handle, self.index
        senders = {
            "frequency": partial(fast.vq42xx_MainFreq, session, index),
            "amplitude": partial(fast.vq42xx_MainAmplitude, session, index, wave),
            "offset": partial(fast.vq42xx_MainOffset, session, index, wave),
            "phase": partial(fast.vq42xx_MainPhase, session, index),
            "duty": partial(fast.vq42xx_MainSym, session, index, wave),
            "symmetry": partial(fast.vq42xx_MainSym, session, index, WaveType.RAMP),
            "stdev": partial(fast.vq42xx_MainAmplitude, session, index, WaveType.NOISE),
            "mean": partial(fast.vq42xx_MainOffset, session, index, WaveType.NOISE),
        }
        return {key: senders[key] for key in _library.settings_of(_library.wave_settings(wave)) if key in senders}

    def _learn(self, wave: WaveType) -> None:
        """Takes `wave` as the channel's wave."""
        state = self._state
        if wave is not state.wave:
            state.wave = wave
            state.settings = _library.settings_of(_library.wave_settings(wave))
            self._refill()

    def _refill(self) -> None:
        fast, state = self._fast, self._state
        fast.clear()
        if state.wave is not None and not state.cached:
            fast.update(self._senders(state.wave))

    def _readback(self) -> ChannelSetup:
        state = self._state
        if state.readback is not None:
            return state.readback
        setup = self.read()
        if state.cached:
            state.readback = setup
        return setup

    @contextmanager
    def cached(self) -> Iterator["Channel"]:
        """A block in which the settings read the channel back once, at the
        first read; a setting sent in the block is read back anew."""
        state = self._state
        state.cached += 1
        self._refill()
        try:
            yield self
        finally:
            state.cached -= 1
            if not state.cached:
                state.readback = None
            self._refill()

    def _send_wave(self, wave: WaveType | str | int) -> None:
        chosen = member(WaveType, wave, _WAVE)
        self._state.readback = None
        status = self._session.call(_CONFIG_MAIN, self.index, chosen)
        self._learn(chosen)
        if status:
            self._session.outcome(status, "wave", wave, _CONFIG_MAIN.function)

    def _send_output(self, output: bool | SwitchState | str) -> None:
        self._state.readback = None
        status = self._session.call(_MAIN_OUT, self.index, member(SwitchState, output, _OUTPUT))
        if status:
            self._session.outcome(status, "output", output, _MAIN_OUT.function)

    wave: "_Property[WaveType, WaveType | str | int]"
    output: "_Property[bool, bool | SwitchState | str]"
    frequency: float
    amplitude: float
    offset: float
    phase: float
    duty: float
    symmetry: float
    delay: float
    stdev: float
    mean: float

    def read(self) -> ChannelSetup:
        """Reads the channel back: its wave, output and the wave's settings."""
        values = SetupStruct()
        base = ctypes.addressof(values)
        self._session.call(_SETUP, self.index, *(base + offset for offset in SETUP_OFFSETS))
        setup = ChannelSetup(self.number, _library.channel_of_setup(values))
        self._learn(setup.wave)
        return setup

    def configure(
        self,
        wave: WaveType | str,
        frequency: float,
        amplitude: float,
        offset: float = 0.0,
        phase: float = 0.0,
        duty: float = 50.0,
        output: SwitchState | bool | str = False,
    ) -> None:
        """Writes the whole basic waveform in one command, then, after a pause
        of 0.5 s, the output state. Ranges as at the single settings, except
        duty: 0 to 100 %, sent only for square, pulse (duty cycle) and ramp
        (symmetry). For noise, amplitude and offset are the standard deviation
        and the mean."""
        chosen = member(WaveType, wave, _WAVE)
        self._state.readback = None
        status = self._session.call(
            _SEND_SETUP,
            self.index,
            chosen,
            frequency,
            amplitude,
            offset,
            phase,
            duty,
            member(SwitchState, output, _OUTPUT),
        )
        self._learn(chosen)
        if status:
            self._session.outcome(status, "wave", wave, _SEND_SETUP.function)

    def set_wave(self, wave: WaveType) -> int:
        """Deprecated: `channel.wave = wave`."""
        _deprecated("set_wave", "assign channel.wave")
        status = self._session.call(_CONFIG_MAIN, self.index, member(WaveType, wave, _WAVE))
        self._learn(member(WaveType, wave, _WAVE))
        return status

    def set_frequency(self, frequency: float) -> int:
        """Deprecated: `channel.frequency = frequency`."""
        _deprecated("set_frequency", "assign channel.frequency")
        return self._session.call(_MAIN_FREQ, self.index, frequency)

    def set_amplitude(self, amplitude: float, wave: WaveType = WaveType.SINE) -> int:
        """Deprecated: `channel.amplitude = amplitude` (for noise `channel.stdev`)."""
        _deprecated("set_amplitude", "assign channel.amplitude or channel.stdev")
        return self._session.call(_MAIN_AMPLITUDE, self.index, member(WaveType, wave, _WAVE), amplitude)

    def set_offset(self, offset: float, wave: WaveType = WaveType.SINE) -> int:
        """Deprecated: `channel.offset = offset` (for noise `channel.mean`)."""
        _deprecated("set_offset", "assign channel.offset or channel.mean")
        return self._session.call(_MAIN_OFFSET, self.index, member(WaveType, wave, _WAVE), offset)

    def set_phase(self, phase: float) -> int:
        """Deprecated: `channel.phase = phase`."""
        _deprecated("set_phase", "assign channel.phase")
        return self._session.call(_MAIN_PHASE, self.index, phase)

    def set_duty(self, duty: float, wave: WaveType = WaveType.SQUARE) -> int:
        """Deprecated: `channel.duty = duty` (for a ramp `channel.symmetry`)."""
        _deprecated("set_duty", "assign channel.duty or channel.symmetry")
        return self._session.call(_MAIN_DUTY, self.index, member(WaveType, wave, _DUTY_WAVE), duty)

    def set_symmetry(self, symmetry: float) -> int:
        """Deprecated: `channel.symmetry = symmetry`."""
        _deprecated("set_symmetry", "assign channel.symmetry")
        return self._session.call(_MAIN_SYMMETRY, self.index, WaveType.RAMP, symmetry)

    def set_output(self, output: SwitchState | bool) -> int:
        """Deprecated: `channel.output = output`."""
        _deprecated("set_output", "assign channel.output")
        return self._session.call(_MAIN_OUT, self.index, member(SwitchState, output, _OUTPUT))

    def modulation(
        self,
        kind: ModulationType,
        *,
        frequency: float | None = None,
        depth: float | None = None,
        deviation: float | None = None,
        hop_frequency: float | None = None,
        shape: ModulationShape = ModulationShape.SINE,
        source: TriggerSource = TriggerSource.INT,
    ) -> int:
        """Switches modulation off (kind OFF, which sends nothing else) or on
        with the settings of `kind`:

        - frequency: the modulating frequency, hertz; for ASK and FSK the keying rate;
        - depth: the AM depth, percent;
        - deviation: the FM deviation, hertz, or the PM deviation, degrees;
        - hop_frequency: the FSK hop frequency, hertz;
        - shape: the modulating waveform (AM, DSBAM, FM, PM);
        - source: where the modulating signal comes from.

        A value that `kind` sends must be given and finite; the others are not sent.
        """
        kind = member(ModulationType, kind, _MODULATION)
        arg = depth if kind == ModulationType.AM else deviation
        frequency_b = deviation if kind == ModulationType.FM else hop_frequency
        return self._session.call(
            _SET_MODULATION[kind],
            self.index,
            kind,
            real_or_nan(arg),
            real_or_nan(frequency),
            real_or_nan(frequency_b),
            member(ModulationShape, shape, _SHAPE),
            member(TriggerSource, source, _SOURCE),
        )

    def sweep(
        self,
        start: float,
        stop: float,
        time: float,
        *,
        source: TriggerSource = TriggerSource.INT,
        trigger_output: SwitchState | bool = False,
        mode: SweepLaw = SweepLaw.LINEAR,
        direction: SweepDirection = SweepDirection.UP,
    ) -> int:
        """Switches a frequency sweep on: from `start` to `stop`, hertz, in
        `time` seconds, started by `source`, with the trigger output on or off."""
        return self._session.call(
            _SET_SWEEP,
            self.index,
            start,
            stop,
            time,
            member(TriggerSource, source, _SOURCE),
            member(SwitchState, trigger_output, _TRIGGER_OUTPUT),
            member(SweepLaw, mode, _SWEEP_MODE),
            member(SweepDirection, direction, _DIRECTION),
        )

    def burst(
        self,
        kind: BurstType,
        *,
        phase: float = 0.0,
        period: float = 0.01,
        cycles: int = 1,
        source: TriggerSource = TriggerSource.INT,
        edge: TriggerEdge = TriggerEdge.OFF,
        polarity: BurstPolarity = BurstPolarity.POS,
    ) -> int:
        """Switches a burst on, starting at `phase` degrees. An N-cycle burst
        sends `cycles` cycles (as given) every `period` seconds, started by
        `source`, with trigger output `edge`; a gated burst runs while the gate
        has `polarity`. The settings of the other kind are not sent."""
        return self._session.call(
            _SET_BURST,
            self.index,
            member(BurstType, kind, _BURST),
            phase,
            member(TriggerSource, source, _SOURCE),
            period,
            member(TriggerEdge, edge, _EDGE),
            c_int(cycles, _CYCLES),
            member(BurstPolarity, polarity, _POLARITY),
        )

    def trigger_sweep(self) -> int:
        """Fires the manual trigger of the sweep."""
        return self._session.call(_TRIG_SWEEP, self.index)

    def trigger_burst(self) -> int:
        """Fires the manual trigger of the burst."""
        return self._session.call(_TRIG_BURST, self.index)

    def select_arb(self, waveform: int | Store) -> int:
        """Selects the arbitrary waveform the channel plays: a waveform index
        from 2 to 59, or a user store (gen.stores[n] is index 49 + n)."""
        index = waveform.index if isinstance(waveform, Store) else waveform
        return self._session.call(_ARB_SELECT, self.index, c_int(index, _WAVEFORM))


for _key, _bit in _library.SETTING_BITS.items():
    setattr(Channel, _key, _setting(_key))
Channel.wave = _Property(
    lambda channel: channel._readback().wave, Channel._send_wave, "The wave: read as a WaveType, set by member or name."
)
Channel.output = _Property(
    lambda channel: channel._readback().output,
    Channel._send_output,
    'Whether the output is on; set with a bool, a SwitchState or "on"/"off".',
)
