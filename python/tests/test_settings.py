"""A channel's settings as properties, each read back from the simulated
instrument; the wave decides which settings a channel has; reading once in a
cached() block; the whole setup write; the 1.0 setters, deprecated."""

from collections.abc import Iterator

import pytest

import vq42xx
from vq42xx import ChannelSetup, SwitchState, WaveType

# Each case: the wave, a setting it has and a value to set it to.
SETTINGS = [
    (WaveType.SINE, "frequency", 12345.678),
    (WaveType.SINE, "amplitude", 2.5),
    (WaveType.SINE, "offset", -1.25),
    (WaveType.SINE, "phase", 90.0),
    (WaveType.SQUARE, "duty", 30.0),
    (WaveType.RAMP, "symmetry", 25.0),
    (WaveType.PULSE, "duty", 70.0),
    (WaveType.PULSE, "frequency", 2e4),
    (WaveType.PULSE, "delay", 2.5e-4),
    (WaveType.NOISE, "stdev", 0.125),
    (WaveType.NOISE, "mean", 0.75),
    (WaveType.ARB, "frequency", 300.0),
    (WaveType.DC, "offset", 1.5),
]


@pytest.mark.parametrize("number", [1, 2])
@pytest.mark.parametrize(("wave", "key", "value"), SETTINGS, ids=lambda case: str(case))
def test_a_setting_reads_back_on_its_channel_only(
    gen: vq42xx.Generator, number: int, wave: WaveType, key: str, value: float
) -> None:
    channel, other = gen.channel(number), gen.channel(3 - number)
    channel.wave = wave
    other.wave = WaveType.SINE
    other.frequency = 4321.0
    other_before = other.read()

    assert setattr(channel, key, value) is None

    assert getattr(channel, key) == pytest.approx(value)
    assert channel.read().asdict()[key] == pytest.approx(value)
    assert channel.wave is wave
    assert other.read() == other_before


@pytest.mark.parametrize("wave", [*WaveType, "square", "PULSE", "Noise", 6])
def test_the_wave_takes_members_names_and_codes(gen: vq42xx.Generator, wave: WaveType | str | int) -> None:
    gen.ch2.wave = wave  # type: ignore[assignment]
    assert gen.ch2.wave is WaveType(wave)
    assert f"{gen.ch2.wave}" == WaveType(wave).name.lower()


@pytest.mark.parametrize(
    ("output", "expected"),
    [(True, True), (False, False), (SwitchState.ON, True), ("off", False), ("ON", True), (0, False)],
)
def test_the_output_takes_bools_members_and_names(
    gen: vq42xx.Generator, output: bool | SwitchState | str, expected: bool
) -> None:
    gen.ch1.output = not expected
    gen.ch1.output = output
    assert gen.ch1.output is expected


# Each case: a wave and a setting it does not have.
FOREIGN_SETTINGS = [
    (WaveType.SINE, "duty"),
    (WaveType.SINE, "stdev"),
    (WaveType.SQUARE, "symmetry"),
    (WaveType.RAMP, "duty"),
    (WaveType.PULSE, "phase"),
    (WaveType.NOISE, "amplitude"),
    (WaveType.NOISE, "frequency"),
    (WaveType.DC, "frequency"),
]


@pytest.mark.parametrize(("wave", "key"), FOREIGN_SETTINGS, ids=lambda case: str(case))
def test_a_setting_the_wave_lacks_is_refused_and_not_read(
    gen: vq42xx.Generator, wire: list[bytes], wave: WaveType, key: str
) -> None:
    gen.ch1.wave = wave
    wire.clear()
    with pytest.raises(vq42xx.SettingError, match=f"{key} is not a setting of a {wave} wave") as refused:
        setattr(gen.ch1, key, 50.0)
    assert (refused.value.setting, refused.value.wave) == (key, wave)
    assert wire == []
    with pytest.raises(vq42xx.SettingError):
        getattr(gen.ch1, key)
    assert key not in gen.ch1.read().asdict()


@pytest.fixture
def fresh() -> Iterator[tuple[vq42xx.Generator, list[bytes]]]:
    """A VQ4210 opened anew, its channels' waves not known yet, and its wire."""
    written: list[bytes] = []
    with vq42xx.open(backend="@sim:VQ4210") as gen:
        gen.write("C1:BSWV WVTP,SQUARE\r")
        gen.set_trace(lambda direction, data, status: written.append(data) if direction == 0 else None)
        yield gen, written


def test_an_unknown_wave_is_read_once(fresh: tuple[vq42xx.Generator, list[bytes]]) -> None:
    gen, wire = fresh
    gen.ch1.duty = 40.0
    gen.ch1.duty = 45.0
    assert wire == [b"C1:BSWV?\r", b"C1:OUTP?\r", b"C1:BSWV DUTY,40.000000\r", b"C1:BSWV DUTY,45.000000\r"]


def test_each_read_reads_back_and_a_cached_block_reads_once(gen: vq42xx.Generator, wire: list[bytes]) -> None:
    gen.ch2.wave = "sine"
    wire.clear()
    assert (gen.ch2.frequency, gen.ch2.amplitude) == (gen.ch2.read().frequency, gen.ch2.read().amplitude)
    assert wire.count(b"C2:BSWV?\r") == 4
    wire.clear()
    with gen.ch2.cached() as channel:
        readings = (channel.frequency, channel.amplitude, channel.offset, channel.output)
        assert wire.count(b"C2:BSWV?\r") == 1
        channel.frequency = 777.0
        assert channel.frequency == 777.0
        assert channel.amplitude == readings[1]
    assert wire.count(b"C2:BSWV?\r") == 2


def test_a_wave_set_in_a_cached_block_is_read_anew(gen: vq42xx.Generator) -> None:
    gen.ch1.wave = "sine"
    with gen.ch1.cached():
        assert gen.ch1.wave is WaveType.SINE
        gen.ch1.wave = "ramp"
        gen.ch1.symmetry = 35.0
        assert (gen.ch1.wave, gen.ch1.symmetry) == (WaveType.RAMP, 35.0)


def test_the_read_back_has_the_keys_of_its_wave(gen: vq42xx.Generator) -> None:
    gen.ch1.configure("pulse", 1e3, 2.0, duty=30.0, output=True)
    setup = gen.ch1.read()
    assert setup.asdict() == {
        "channel": 1,
        "wave": "pulse",
        "frequency": 1e3,
        "amplitude": 2.0,
        "offset": 0.0,
        "duty": 30.0,
        "delay": setup.delay,
        "output": True,
    }
    assert setup.settings == ("frequency", "amplitude", "offset", "duty", "delay")
    assert f"{setup.wave}" == "pulse" and repr(setup).startswith("ChannelSetup(channel=1, wave=pulse, frequency=1000.0")
    with pytest.raises(AttributeError):
        setup.phase


# Each case: the channel, the arguments of configure, and the read-back.
CONFIGURATIONS = [
    pytest.param(
        1,
        dict(wave=WaveType.SQUARE, frequency=1500.0, amplitude=2.0, offset=0.5, phase=10.0, duty=25.0, output=True),
        dict(wave="square", frequency=1500.0, amplitude=2.0, offset=0.5, phase=10.0, duty=25.0, output=True),
        id="square",
    ),
    pytest.param(
        2,
        dict(wave="ramp", frequency=2e4, amplitude=3.0, offset=-1.0, phase=90.0, duty=30.0, output=True),
        dict(wave="ramp", frequency=2e4, amplitude=3.0, offset=-1.0, phase=90.0, symmetry=30.0, output=True),
        id="ramp",
    ),
    pytest.param(
        1,
        dict(wave=WaveType.NOISE, frequency=1e3, amplitude=0.2, offset=0.1, output=SwitchState.OFF),
        dict(wave="noise", stdev=0.2, mean=0.1, output=False),
        id="noise",
    ),
    pytest.param(
        2,
        dict(wave=WaveType.SINE, frequency=1e6, amplitude=1.0),
        dict(wave="sine", frequency=1e6, amplitude=1.0, offset=0.0, phase=0.0, output=False),
        id="sine-defaults",
    ),
]


@pytest.mark.parametrize(("number", "arguments", "expected"), CONFIGURATIONS)
def test_configure_writes_the_whole_setup(
    gen: vq42xx.Generator, number: int, arguments: dict[str, object], expected: dict[str, object]
) -> None:
    channel = gen.channel(number)
    channel.output = not expected["output"]

    assert channel.configure(**arguments) is None  # type: ignore[arg-type, func-returns-value]

    assert channel.read().asdict() == {"channel": number} | expected


def test_the_1_0_setters_still_work_and_say_what_replaces_them(gen: vq42xx.Generator) -> None:
    with pytest.deprecated_call(match="assign channel.frequency"):
        assert gen.ch1.set_frequency(2468.0) == 0
    with pytest.deprecated_call(match="assign channel.wave"):
        assert gen.ch1.set_wave(WaveType.NOISE) == 0
    with pytest.deprecated_call(match="channel.stdev"):
        gen.ch1.set_amplitude(0.5, wave=WaveType.NOISE)
    assert gen.ch1.stdev == 0.5
    gen.ch1.wave = "sine"
    assert gen.ch1.frequency == 2468.0
    assert isinstance(gen.ch1.read(), ChannelSetup)
