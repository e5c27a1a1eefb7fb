"""The two channels of a generator: the basic waveform setting by setting or
in one write, its read-back, and modulation, sweep, burst and arbitrary
waveform selection."""

import ctypes
from dataclasses import dataclass

from ._calls import Operation, Parameter, Session, c_int, member, real_or_nan
from ._library import SETUP_OFFSETS, SetupStruct
from .codes import (
    BurstPolarity,
    BurstType,
    ModulationShape,
    ModulationType,
    SweepDirection,
    SweepMode,
    SwitchState,
    TriggerEdge,
    TriggerSource,
    WaveType,
)

from .stores import Store

# The parameters, by the name of the Python argument and what it accepts.
_CHANNEL = Parameter("channel", "0 or 1")
_WAVE = Parameter("wave", "a WaveType, SINE to DC")
_FREQUENCY = Parameter("frequency", "1e-06 Hz up to the model's ceiling, {ceiling} here")
_AMPLITUDE = Parameter("amplitude", "0.004 to 20 V peak-to-peak; for NOISE a standard deviation of 0.0005 to 20 V")
_OFFSET = Parameter("offset", "-10 to 10 V (for NOISE the mean)")
_PHASE = Parameter("phase", "0 to 360 degrees")
_DUTY_WAVE = Parameter("wave", "SQUARE, RAMP or PULSE")
_DUTY = Parameter("duty", "20 to 80 %")
_SYMMETRY = Parameter("symmetry", "20 to 80 %")
_SETUP_DUTY = Parameter("duty", "0 to 100 %")
_OUTPUT = Parameter("output", "SwitchState.OFF or ON, or a bool")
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
_SWEEP_MODE = Parameter("mode", "a SweepMode")
_DIRECTION = Parameter("direction", "a SweepDirection")
_BURST = Parameter("kind", "a BurstType")
_BURST_PHASE = Parameter("phase", "a finite number, degrees")
_PERIOD = Parameter("period", "a finite number, seconds; N-cycle bursts send it")
_EDGE = Parameter("edge", "a TriggerEdge")
_CYCLES = Parameter("cycles", "a whole number that fits a C int")
_POLARITY = Parameter("polarity", "a BurstPolarity")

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
    (0, 1, 2, 3, 4, 5, 6, 7),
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


@dataclass(frozen=True)
class ChannelSetup:
    """A channel's basic waveform and output state as the instrument reports them.

    Attributes:
        wave: the waveform type.
        frequency: hertz.
        amplitude: volts peak-to-peak; for NOISE the standard deviation.
        offset: volts; for NOISE the mean.
        phase: degrees; for PULSE the delay, seconds.
        duty: percent, the duty cycle; for RAMP the symmetry.
        output: whether the output is on.
    """

    wave: WaveType
    frequency: float
    amplitude: float
    offset: float
    phase: float
    duty: float
    output: bool


class Channel:
    """One channel of a Generator: gen.ch1 (index 0) or gen.ch2 (index 1).

    Every method sends its command at once and returns the C function's
    status: 0, or a positive VISA completion code. A refused argument raises
    ArgumentError, and nothing is sent; a failed exchange raises VisaError.
    """

    def __init__(self, session: Session, index: int) -> None:
        self._session = session
        self.index = index
        """0 for the first channel, 1 for the second."""

    def __repr__(self) -> str:
        return f"<vq42xx.Channel {self.index + 1} of session {self._session.handle}>"

    def set_wave(self, wave: WaveType) -> int:
        """Sets the waveform type."""
        return self._session.call(_CONFIG_MAIN, self.index, member(WaveType, wave, _WAVE))

    def set_frequency(self, frequency: float) -> int:
        """Sets the frequency, hertz: 1 uHz up to 25 MHz (VQ4210) or 50 MHz (VQ4220)."""
        return self._session.call(_MAIN_FREQ, self.index, frequency)

    def set_amplitude(self, amplitude: float, wave: WaveType = WaveType.SINE) -> int:
        """Sets the amplitude, volts peak-to-peak (0.004 to 20 V). With wave
        NOISE it sets the standard deviation instead (0.0005 to 20 V); any other
        wave sets the amplitude."""
        return self._session.call(_MAIN_AMPLITUDE, self.index, member(WaveType, wave, _WAVE), amplitude)

    def set_offset(self, offset: float, wave: WaveType = WaveType.SINE) -> int:
        """Sets the offset, volts (-10 to 10 V). With wave NOISE it sets the mean instead."""
        return self._session.call(_MAIN_OFFSET, self.index, member(WaveType, wave, _WAVE), offset)

    def set_phase(self, phase: float) -> int:
        """Sets the phase, degrees (0 to 360)."""
        return self._session.call(_MAIN_PHASE, self.index, phase)

    def set_duty(self, duty: float, wave: WaveType = WaveType.SQUARE) -> int:
        """Sets the duty cycle of a SQUARE or PULSE wave, percent (20 to 80);
        wave RAMP sets its symmetry, as set_symmetry does."""
        return self._session.call(_MAIN_DUTY, self.index, member(WaveType, wave, _DUTY_WAVE), duty)

    def set_symmetry(self, symmetry: float) -> int:
        """Sets the symmetry of a ramp, percent (20 to 80)."""
        return self._session.call(_MAIN_SYMMETRY, self.index, WaveType.RAMP, symmetry)

    def set_output(self, output: SwitchState | bool) -> int:
        """Switches the output on or off."""
        return self._session.call(_MAIN_OUT, self.index, member(SwitchState, output, _OUTPUT))

    def configure(
        self,
        wave: WaveType,
        frequency: float,
        amplitude: float,
        offset: float = 0.0,
        phase: float = 0.0,
        duty: float = 50.0,
        output: SwitchState | bool = False,
    ) -> int:
        """Writes the whole basic waveform in one command, then, after a pause
        of 0.5 s, the output state. Ranges as at the single settings, except
        duty: 0 to 100 %, sent only for SQUARE, PULSE (duty cycle) and RAMP
        (symmetry). For NOISE, amplitude and offset are the standard deviation
        and the mean."""
        return self._session.call(
            _SEND_SETUP,
            self.index,
            member(WaveType, wave, _WAVE),
            frequency,
            amplitude,
            offset,
            phase,
            duty,
            member(SwitchState, output, _OUTPUT),
        )

    def read(self) -> ChannelSetup:
        """Reads back the basic waveform and the output state."""
        values = SetupStruct()
        base = ctypes.addressof(values)
        self._session.call(_SETUP, self.index, *(base + offset for offset in SETUP_OFFSETS))
        return ChannelSetup(
            _WAVES[values.wave], values.frequency, values.amplitude, values.offset, values.phase, values.duty,
            values.state != 0,
        )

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
        mode: SweepMode = SweepMode.LINEAR,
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
            member(SweepMode, mode, _SWEEP_MODE),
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
