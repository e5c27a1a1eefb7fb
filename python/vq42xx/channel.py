"""The two channels of a generator: the basic settings as properties, each
read back from the instrument and sent when set, the whole setup in one
write, and modulation, sweep, burst and arbitrary waveform selection."""

import ctypes
import warnings
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from typing import Any, Generic, TypeVar, overload

from . import _library
from ._calls import Operation, Parameter, Sender, Session, c_int, member
from ._guard import Frozen, Guarded, assign
from ._library import ChannelStruct
from .codes import SETTING_BITS, SwitchState, WaveType
from .errors import ArgumentError, SettingError
from .modes import Burst, Modes, Modulation, Sweep
from .stores import Store

# The parameters, by the name of the Python argument and what it accepts.
_CHANNEL = Parameter("channel", "0 or 1")
_NUMBER = "a real number"
_WAVE = Parameter("wave", "a WaveType or its name: " + ", ".join(map(str, WaveType)))
_FREQUENCY = Parameter("frequency", _NUMBER)
_AMPLITUDE = Parameter("amplitude", _NUMBER)
_OFFSET = Parameter("offset", _NUMBER)
_PHASE = Parameter("phase", _NUMBER)
_DUTY = Parameter("duty", _NUMBER)
_SYMMETRY = Parameter("symmetry", _NUMBER)
_OUTPUT = Parameter("output", "True or False, SwitchState.OFF or ON, or 'on' or 'off'")
_WAVEFORM = Parameter("waveform", "a whole number that fits a C int, or a Store")

_CONFIG_MAIN = Operation("vq42xx_ConfigMain", (_CHANNEL, _WAVE), (0, 1))
_MAIN_FREQ = Operation("vq42xx_MainFreq", (_CHANNEL, _FREQUENCY), (0, 1))
_MAIN_AMPLITUDE = Operation("vq42xx_MainAmplitude", (_CHANNEL, _WAVE, _AMPLITUDE), (0, 2))
_MAIN_OFFSET = Operation("vq42xx_MainOffset", (_CHANNEL, _WAVE, _OFFSET), (0, 2))
_MAIN_DUTY = Operation("vq42xx_MainSym", (_CHANNEL, _WAVE, _DUTY), (0, 1, 2))
_MAIN_SYMMETRY = Operation("vq42xx_MainSym", (_CHANNEL, _WAVE, _SYMMETRY), (0, 1, 2))
_MAIN_PHASE = Operation("vq42xx_MainPhase", (_CHANNEL, _PHASE), (0, 1))
_MAIN_OUT = Operation("vq42xx_MainOut", (_CHANNEL, _OUTPUT), (0, 1))
_ARB_SELECT = Operation("vq42xx_ArbSelect", (_CHANNEL, _WAVEFORM), (0, 1))
_SEND_SETUP = Operation(
    "vq42xx_SendSetup",
    (_CHANNEL, _WAVE, _FREQUENCY, _AMPLITUDE, _OFFSET, _PHASE, _DUTY, _OUTPUT),
    (0, 1, 2, 3, 4, 5, 6, 7),
)
_WAVES = tuple(WaveType)  # by code: the read-back's codes are those of WaveType


def _deprecated(method: str, instead: str) -> None:
    warnings.warn(f"{method} is deprecated: {instead}", DeprecationWarning, stacklevel=3)


class _Settings:
    """The settings a channel can have, by the vocabulary's keys (for the type
    checker: their properties are made from SETTING_BITS below)."""

    __slots__ = ()
    frequency: float
    amplitude: float
    offset: float
    phase: float
    duty: float
    symmetry: float
    delay: float
    stdev: float
    mean: float


class ChannelSetup(Frozen, _Settings):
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


for _key, _bit in SETTING_BITS.items():
    setattr(ChannelSetup, _key, _reading(_key, _bit))


_new_setup = ChannelSetup.__new__
_set_setup_channel = vars(ChannelSetup)["channel"].__set__
_set_setup_raw = vars(ChannelSetup)["_raw"].__set__
_byref = ctypes.byref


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


def _deliver(session: Session, send: Sender, key: str, value: Any) -> None:
    """Sends the setting `key` by its sender: raises for a value that is not
    a real number or a failed call, warns of a completion code."""
    try:
        status = send(value)
    except (TypeError, OverflowError):
        raise ArgumentError(key, value, _NUMBER) from None
    if status:
        session.outcome(status, key, value, send.name)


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

    return property(read, send, doc=f"The {key} as the channel reads it back; setting it sends it.")


class Channel(Guarded, _Settings):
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

    __slots__ = ("_session", "_state", "_fast", "index", "number", "modulation", "sweep", "burst", "__weakref__")
    _session: Session
    _state: _State
    _fast: dict[str, Sender]
    index: int
    number: int
    modulation: Modulation
    sweep: Sweep
    burst: Burst

    def __init__(self, session: Session, index: int) -> None:
        object.__setattr__(self, "_session", session)
        object.__setattr__(self, "_state", _State())
        # The senders of the settings that can go without a thought: those of
        # the known wave, outside a cached() block. Empty otherwise, so that
        # every assignment takes the properties' way.
        object.__setattr__(self, "_fast", {})
        object.__setattr__(self, "index", index)
        object.__setattr__(self, "number", index + 1)
        object.__setattr__(self, "modulation", Modulation(session, index))
        object.__setattr__(self, "sweep", Sweep(session, index))
        object.__setattr__(self, "burst", Burst(session, index))

    def __repr__(self) -> str:
        return f"<vq42xx.Channel {self.number} of session {self._session.handle}>"

    def __setattr__(self, name: str, value: Any) -> None:
        try:
            send = self._fast[name]
        except KeyError:
            assign(self, name, value)
            return
        _deliver(self._session, send, name, value)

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
        _deliver(self._session, self._senders(wave)[key], key, value)

    def _senders(self, wave: WaveType) -> dict[str, Sender]:
        """The C call of each setting that `wave` has, the session, channel
        and wave already in place."""
        calls = {
            "frequency": ("vq42xx_MainFreq", None),
            "amplitude": ("vq42xx_MainAmplitude", wave),
            "offset": ("vq42xx_MainOffset", wave),
            "phase": ("vq42xx_MainPhase", None),
            "duty": ("vq42xx_MainSym", wave),
            "symmetry": ("vq42xx_MainSym", WaveType.RAMP),
            "stdev": ("vq42xx_MainAmplitude", WaveType.NOISE),
            "mean": ("vq42xx_MainOffset", WaveType.NOISE),
            "delay": ("vq42xx_set_delay", None),
        }
        senders = {}
        for key in _library.wave_settings(wave):
            function, bound_wave = calls[key]
            senders[key] = self._session.sender(function, self.index, bound_wave)
        return senders

    def _learn(self, wave: WaveType) -> None:
        """Takes `wave` as the channel's wave."""
        state = self._state
        if wave is not state.wave:
            state.wave = wave
            state.settings = _library.wave_settings(wave)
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

    def read(self) -> ChannelSetup:
        """Reads the channel back: its wave, output and the wave's settings."""
        raw = ChannelStruct()
        session = self._session
        status = session.fast.vq42xx_read_channel(session.handle, self.index, _byref(raw))
        if status:
            session.outcome(status, "channel", self.number, "vq42xx_read_channel")
        # Made without __init__: the read-back is the hot path of every property.
        setup = _new_setup(ChannelSetup)
        _set_setup_channel(setup, self.number)
        _set_setup_raw(setup, raw)
        wave = _WAVES[raw.wave]
        if wave is not self._state.wave:
            self._learn(wave)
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
        return self._session.call(_MAIN_DUTY, self.index, member(WaveType, wave, _WAVE), duty)

    def set_symmetry(self, symmetry: float) -> int:
        """Deprecated: `channel.symmetry = symmetry`."""
        _deprecated("set_symmetry", "assign channel.symmetry")
        return self._session.call(_MAIN_SYMMETRY, self.index, WaveType.RAMP, symmetry)

    def set_output(self, output: SwitchState | bool) -> int:
        """Deprecated: `channel.output = output`."""
        _deprecated("set_output", "assign channel.output")
        return self._session.call(_MAIN_OUT, self.index, member(SwitchState, output, _OUTPUT))

    @property
    def modes(self) -> Modes:
        """The channel's modulation, sweep and burst as this session last sent them."""
        return Modes.read(self._session, self.index)

    def trigger_sweep(self) -> int:
        """Deprecated: `channel.sweep.trigger()`."""
        _deprecated("trigger_sweep", "call channel.sweep.trigger()")
        self.sweep.trigger()
        return 0

    def trigger_burst(self) -> int:
        """Deprecated: `channel.burst.trigger()`."""
        _deprecated("trigger_burst", "call channel.burst.trigger()")
        self.burst.trigger()
        return 0

    def select_arb(self, waveform: int | Store) -> None:
        """Selects the arbitrary waveform the channel plays when its wave is
        arb: a waveform index from 2 to 59, or a user store (gen.stores[n] is
        index 49 + n). store.play(channel) selects and plays."""
        index = waveform.index if isinstance(waveform, Store) else waveform
        status = self._session.call(_ARB_SELECT, self.index, c_int(index, _WAVEFORM))
        if status:
            self._session.outcome(status, "waveform", waveform, _ARB_SELECT.function)


for _key in SETTING_BITS:
    setattr(Channel, _key, _setting(_key))
Channel.wave = _Property(
    lambda channel: channel._readback().wave, Channel._send_wave, "The wave: read as a WaveType, set by member or name."
)
Channel.output = _Property(
    lambda channel: channel._readback().output,
    Channel._send_output,
    'Whether the output is on; set with a bool, a SwitchState or "on"/"off".',
)
