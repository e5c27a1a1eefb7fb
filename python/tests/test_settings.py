"""The basic waveform through the setters and the complete setup write, each
read back from the simulated instrument."""

from collections.abc import Callable

import pytest

import vq42xx
from vq42xx import ChannelSetup, SwitchState, WaveType

Setting = Callable[[vq42xx.Channel], int]

# Each case: the wave the channel has first, the setting, and the field of
# the read-back that shows it with the value expected.
SETTINGS = [
    pytest.param(WaveType.SINE, lambda ch: ch.set_frequency(12345.678), "frequency", 12345.678, id="frequency"),
    pytest.param(WaveType.SINE, lambda ch: ch.set_amplitude(2.5), "amplitude", 2.5, id="amplitude"),
    pytest.param(
        WaveType.NOISE, lambda ch: ch.set_amplitude(0.125, wave=WaveType.NOISE), "amplitude", 0.125, id="deviation"
    ),
    pytest.param(WaveType.SINE, lambda ch: ch.set_offset(-1.25), "offset", -1.25, id="offset"),
    pytest.param(WaveType.NOISE, lambda ch: ch.set_offset(0.75, wave=WaveType.NOISE), "offset", 0.75, id="mean"),
    pytest.param(WaveType.SINE, lambda ch: ch.set_phase(90.0), "phase", 90.0, id="phase"),
    pytest.param(WaveType.SQUARE, lambda ch: ch.set_duty(30.0), "duty", 30.0, id="duty-square"),
    pytest.param(WaveType.PULSE, lambda ch: ch.set_duty(70.0, wave=WaveType.PULSE), "duty", 70.0, id="duty-pulse"),
    pytest.param(WaveType.RAMP, lambda ch: ch.set_symmetry(25.0), "duty", 25.0, id="symmetry"),
    pytest.param(WaveType.RAMP, lambda ch: ch.set_duty(35.0, wave=WaveType.RAMP), "duty", 35.0, id="duty-ramp"),
    pytest.param(WaveType.SINE, lambda ch: ch.set_output(True), "output", True, id="output-on"),
    pytest.param(WaveType.SINE, lambda ch: ch.set_output(SwitchState.OFF), "output", False, id="output-off"),
]


@pytest.mark.parametrize("number", [1, 2])
@pytest.mark.parametrize(("wave", "setting", "field", "expected"), SETTINGS)
def test_a_setting_reads_back_on_its_channel_only(
    gen: vq42xx.Generator, number: int, wave: WaveType, setting: Setting, field: str, expected: object
) -> None:
    channel, other = (gen.ch1, gen.ch2) if number == 1 else (gen.ch2, gen.ch1)
    channel.set_wave(wave)
    other.set_wave(WaveType.SINE)
    other.set_frequency(4321.0)
    other_before = other.read()

    assert setting(channel) == 0
    setup = channel.read()

    assert getattr(setup, field) == pytest.approx(expected)
    assert setup.wave == wave
    assert other.read() == other_before


@pytest.mark.parametrize("wave", list(WaveType))
def test_every_wave_type_reads_back(gen: vq42xx.Generator, wave: WaveType) -> None:
    assert gen.ch2.set_wave(wave) == 0
    assert gen.ch2.read().wave is wave


# Each case: the channel, the arguments of configure, and the read-back.
# A type without a duty cycle reads back 0 there; noise has no frequency and
# no phase in its reply, and its amplitude and offset are the deviation and
# the mean.
CONFIGURATIONS = [
    pytest.param(
        1,
        dict(wave=WaveType.SQUARE, frequency=1500.0, amplitude=2.0, offset=0.5, phase=10.0, duty=25.0, output=True),
        ChannelSetup(WaveType.SQUARE, 1500.0, 2.0, 0.5, 10.0, 25.0, True),
        id="square",
    ),
    pytest.param(
        2,
        dict(wave=WaveType.RAMP, frequency=2e4, amplitude=3.0, offset=-1.0, phase=90.0, duty=30.0, output=True),
        ChannelSetup(WaveType.RAMP, 2e4, 3.0, -1.0, 90.0, 30.0, True),
        id="ramp",
    ),
    pytest.param(
        1,
        dict(wave=WaveType.NOISE, frequency=1e3, amplitude=0.2, offset=0.1, output=SwitchState.OFF),
        ChannelSetup(WaveType.NOISE, 0.0, 0.2, 0.1, 0.0, 0.0, False),
        id="noise",
    ),
    pytest.param(
        2,
        dict(wave=WaveType.SINE, frequency=1e6, amplitude=1.0),
        ChannelSetup(WaveType.SINE, 1e6, 1.0, 0.0, 0.0, 0.0, False),
        id="sine-defaults",
    ),
]


@pytest.mark.parametrize(("number", "arguments", "expected"), CONFIGURATIONS)
def test_configure_writes_the_whole_setup(
    gen: vq42xx.Generator, number: int, arguments: dict[str, object], expected: ChannelSetup
) -> None:
    channel = gen.channels[number - 1]
    channel.set_output(not expected.output)

    assert channel.configure(**arguments) == 0  # type: ignore[arg-type]

    assert channel.read() == expected

