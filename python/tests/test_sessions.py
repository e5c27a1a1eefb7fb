"""Finding and opening instruments, several at once and from several
threads; identity, pass-through, trace and the session's end."""

import gc
import json
import threading
from collections.abc import Callable
from pathlib import Path

import pytest

import vq42xx
from conftest import TWO_INSTRUMENTS
from vq42xx import Status, TraceDirection, WaveType

RESOURCE = "USB0::0xF4ED::0xEE3A::{}::0::INSTR"


def test_find_lists_every_instrument_in_order() -> None:
    assert vq42xx.find(TWO_INSTRUMENTS) == [RESOURCE.format("SIM0001"), RESOURCE.format("SIM0002")]


def test_find_lists_more_names_than_a_first_buffer_holds() -> None:
    many = 150
    names = vq42xx.find("@sim:" + ",".join(["VQ4210"] * many))
    assert names == [RESOURCE.format(f"SIM{number:04}") for number in range(1, many + 1)]


def test_each_generator_knows_its_instrument(pair: tuple[vq42xx.Generator, vq42xx.Generator]) -> None:
    assert [gen.identity for gen in pair] == [
        vq42xx.Identity(RESOURCE.format("SIM0001"), "VQ Instruments", "VQ4220", "SIM0001", "1.0", 50e6),
        vq42xx.Identity(RESOURCE.format("SIM0002"), "VQ Instruments", "VQ4210", "SIM0002", "1.0", 25e6),
    ]


def test_settings_stay_on_their_instrument(pair: tuple[vq42xx.Generator, vq42xx.Generator]) -> None:
    first, second = pair
    first.ch1.frequency = 1111.0
    second.ch1.frequency = 2222.0
    assert (first.ch1.read().frequency, second.ch1.read().frequency) == (1111.0, 2222.0)


def test_the_with_block_closes_the_session_and_releases_the_instrument() -> None:
    with pytest.raises(RuntimeError, match="inside"):
        with vq42xx.open(backend="@sim:VQ4210") as gen:
            assert not gen.closed
            gen.ch1.frequency = 3000.0
            raise RuntimeError("inside the block")
    assert gen.closed
    with pytest.raises(vq42xx.VisaError) as failed:
        gen.ch1.read()
    assert failed.value.status == Status.ERROR_INV_OBJECT
    with vq42xx.open(backend="@sim:VQ4210") as again:
        assert again.ch1.read().frequency == 3000.0
    again.close()


def test_a_dropped_generator_closes_its_session() -> None:
    vq42xx.open(backend="@sim:VQ4210").ch1.frequency = 1e3
    gc.collect()
    with vq42xx.open(backend="@sim:VQ4210") as gen:
        assert gen.identity.serial == "SIM0001"


def test_a_channel_keeps_its_generator_open() -> None:
    channel = vq42xx.open(backend="@sim:VQ4210").ch2
    gc.collect()
    channel.frequency = 4e3
    assert channel.read().frequency == 4e3


def test_a_refused_timeout_at_open_leaves_nothing_open() -> None:
    with pytest.raises(vq42xx.ArgumentError):
        vq42xx.open(backend="@sim:VQ4210", timeout=-1)
    with vq42xx.open(backend="@sim:VQ4210", timeout=0.05) as gen:
        with pytest.raises(vq42xx.VisaError) as failed:
            gen.query("C1:OUTP OFF\r")
    assert failed.value.status == Status.ERROR_TMO


@pytest.mark.parametrize("text", ["C1:BSWV FRQ,777\r", b"C1:BSWV FRQ,777\r"])
def test_write_and_query_pass_through(gen: vq42xx.Generator, text: str | bytes) -> None:
    gen.ch1.wave = WaveType.SINE
    assert gen.write(text) is None
    assert gen.ch1.read().frequency == 777.0
    assert gen.query(b"C1:BSWV?\r").startswith("C1:BSWV WVTP,SINE,FRQ,777HZ,")


def test_a_reply_keeps_every_byte(gen: vq42xx.Generator) -> None:
    codes = list(range(-8192, 8192))
    gen.stores[8].upload(codes, name="bytes")
    reply = gen.query("WVDT M57?\r").encode("latin-1")
    block = reply[reply.index(b"WAVEDATA,") + 9 :][: 2 * len(codes)]
    assert list(block[:4]) == [0x00, 0x20, 0x01, 0x20]  # -8192 and -8191 as 14-bit words, low byte first
    assert len(block) == 2 * len(codes)


def test_the_trace_sees_every_transfer_until_removed(gen: vq42xx.Generator) -> None:
    seen: list[tuple[TraceDirection, bytes, int]] = []
    gen.set_trace(lambda direction, data, status: seen.append((direction, data, status)))
    gen.ch1.output = False
    gen.query("C1:OUTP?\r")
    gen.set_trace(None)
    gen.ch1.output = True
    assert seen == [
        (TraceDirection.WRITE, b"C1:OUTP OFF\r", 0),
        (TraceDirection.WRITE, b"C1:OUTP?\r", 0),
        (TraceDirection.READ, b"C1:OUTP OFF,LOAD,HZ,PLRT,NOR\n", 0),
    ]


def test_a_failing_trace_handler_does_not_stop_the_operation(
    gen: vq42xx.Generator, monkeypatch: pytest.MonkeyPatch
) -> None:
    reported: list[BaseException | None] = []
    monkeypatch.setattr("sys.unraisablehook", lambda unraisable: reported.append(unraisable.exc_value))

    def fail(direction: TraceDirection, data: bytes, status: int) -> None:
        raise ValueError("handler failed")

    gen.ch2.wave = "sine"
    gen.set_trace(fail)
    try:
        gen.ch2.frequency = 5555.0
    finally:
        gen.set_trace(None)
    assert gen.ch2.read().frequency == 5555.0
    assert [type(error) for error in reported] == [ValueError]


def run_in_threads(work: list[Callable[[], None]]) -> list[BaseException]:
    """Runs each of `work` in a thread of its own, all started together; the exceptions they raised."""
    start = threading.Barrier(len(work))
    failures: list[BaseException] = []

    def run(job: Callable[[], None]) -> None:
        start.wait()
        try:
            job()
        except BaseException as error:  # reported to the test
            failures.append(error)

    threads = [threading.Thread(target=run, args=(job,)) for job in work]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return failures


def test_two_threads_on_two_generators(pair: tuple[vq42xx.Generator, vq42xx.Generator]) -> None:
    def work_on(gen: vq42xx.Generator, base: int) -> Callable[[], None]:
        def job() -> None:
            gen.ch1.wave = WaveType.SINE
            for step in range(200):
                gen.ch1.frequency = base + step
                assert gen.ch1.read().frequency == base + step
            for step in range(20):
                gen.stores[9].upload([base // 1000 + step] * vq42xx.ARB_POINTS)
                assert set(gen.stores[9].download()) == {base // 1000 + step}

        return job

    assert run_in_threads([work_on(pair[0], 100_000), work_on(pair[1], 200_000)]) == []
    assert [gen.ch1.read().frequency for gen in pair] == [100_199, 200_199]


def test_threads_on_one_generator_each_meet_their_own_reply(gen: vq42xx.Generator) -> None:
    gen.ch1.output = True
    gen.ch2.output = False

    def ask(channel: int, state: str) -> Callable[[], None]:
        def job() -> None:
            for _ in range(500):
                assert gen.query(f"C{channel}:OUTP?\r") == f"C{channel}:OUTP {state},LOAD,HZ,PLRT,NOR\n"

        return job

    assert run_in_threads([ask(1, "ON"), ask(2, "OFF"), ask(1, "ON")]) == []


def test_the_package_and_the_library_have_one_version() -> None:
    assert vq42xx.library_version() == vq42xx.__version__


def test_the_snapshot_has_the_identity_both_channels_and_their_modes(gen: vq42xx.Generator) -> None:
    gen.ch1.configure("dc", 1e3, 1.0, offset=1.5, output=False)
    gen.ch2.wave = "noise"
    gen.ch2.sweep.off()
    snapshot = gen.snapshot()
    assert snapshot["identity"] == gen.identity.asdict()
    first, second = snapshot["channels"]
    assert first == {"channel": 1, "wave": "dc", "offset": 1.5, "output": False, "modes": gen.ch1.modes.asdict()}
    assert (second["channel"], second["wave"], second["modes"]["sweep"]) == (2, "noise", {"state": "off"})
    assert set(second) == {"channel", "wave", "stdev", "mean", "output", "modes"}
    assert json.loads(json.dumps(snapshot)) == snapshot


def test_the_timeout_is_a_property_in_seconds(gen: vq42xx.Generator) -> None:
    assert gen.timeout == 1.0
    gen.timeout = 0.25
    try:
        assert gen.timeout == 0.25
        with pytest.deprecated_call(match="assign gen.timeout"):
            gen.set_timeout(0.5)
        assert gen.timeout == 0.5
    finally:
        gen.timeout = 1.0


def test_channels_are_counted_1_and_2(gen: vq42xx.Generator) -> None:
    assert (gen.channel(1), gen.channel(2)) == (gen.ch1, gen.ch2) == gen.channels
    assert (gen.ch1.number, gen.ch2.number) == (1, 2)
    for number in (0, 3, True):
        with pytest.raises(IndexError):
            gen.channel(number)


def test_a_recording_holds_the_traffic_and_replays(tmp_path: Path) -> None:
    path = tmp_path / "session.jsonl"
    with vq42xx.open(backend="@sim:VQ4210") as gen:
        gen.record(path)
        gen.ch1.wave = "square"
        gen.ch1.duty = 30.0
        duty = gen.ch1.duty
        gen.record(None)
        gen.ch1.duty = 40.0
    lines = [json.loads(line) for line in path.read_text().splitlines()]
    assert (lines[0]["format"], lines[0]["model"]) == ("vq42xx recording", "VQ4210")
    written = [line["text"] for line in lines[1:] if line["dir"] == "write"]
    assert written[-4:] == ["C1:BSWV WVTP,SQUARE\r", "C1:BSWV DUTY,30.000000\r", "C1:BSWV?\r", "C1:OUTP?\r"]
    with vq42xx.open(backend=f"@replay:{path}") as replayed:
        replayed.ch1.wave = "square"
        replayed.ch1.duty = 30.0
        assert replayed.ch1.duty == duty


def test_a_recording_that_cannot_be_written_says_so(gen: vq42xx.Generator, tmp_path: Path) -> None:
    with pytest.raises(vq42xx.VisaError) as failed:
        gen.record(tmp_path / "no such folder" / "session.jsonl")
    assert failed.value.status == Status.ERROR_RECORDING
    with pytest.raises(vq42xx.ArgumentError):
        gen.record("zero\0byte")
