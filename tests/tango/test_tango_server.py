"""vq42xx-tango as a facility runs it: registered in a Tango database (MariaDB
and DataBaseds started for the test), two devices on the simulated VQ4220
and VQ4210 and one on a stand-in VISA library the test can make fail or
hold, and PyTango clients in processes of their own; and without a
database. Run under /usr/bin/python3 -m pytest, one test per ctest entry."""

import json
import math
import os
import subprocess
import sys
import time
from dataclasses import dataclass

import pytest
import tango

import harness

SIM = "@sim:VQ4220,VQ4210"
FIRST, SECOND, STANDIN = "test/vq42xx/1", "test/vq42xx/2", "test/vq42xx/standin"
WAVES = ["sine", "square", "ramp", "pulse", "noise", "arb", "dc"]
WAVE = {name: code for code, name in enumerate(WAVES)}
POINTS = 16384


@dataclass
class Facility:
    processes: harness.Processes
    state_file: str
    fail_file: str
    hold_file: str

    def name(self, device):
        return harness.client_name(device)

    def proxy(self, device):
        return tango.DeviceProxy(self.name(device))

    def standin_state(self):
        with open(self.state_file) as state:
            return json.load(state)


@pytest.fixture
def facility():
    with harness.work_area() as processes:
        harness.start_database(processes)
        files = [os.path.join(processes.directory, name) for name in ("standin.json", "standin.fail", "standin.hold")]
        harness.register("test", {
            FIRST: {"Backend": SIM, "Resource": "USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR"},
            SECOND: {"Backend": SIM, "Resource": "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR", "TimeoutMs": "2000"},
            STANDIN: {"Backend": harness.STANDIN_VISA, "AllowPassThrough": "true"},
        })
        environment = dict(os.environ, VQ42XX_STANDIN_STATE=files[0], VQ42XX_STANDIN_FAIL=files[1],
                           VQ42XX_STANDIN_HOLD=files[2])
        found = Facility(processes, *files)
        harness.start_server(processes, "test", environment=environment, devices=[FIRST, SECOND, STANDIN])
        yield found


def refusal(call):
    """The first error of the DevFailed that `call` raises."""
    with pytest.raises(tango.DevFailed) as raised:
        call()
    return raised.value.args[0]


def test_every_attribute_writes_and_reads_back_on_both_models(facility):
    script = """
import json, sys, tango
device = tango.DeviceProxy(sys.argv[1])
seen = {"identity": [device.model, device.serial, device.firmware, device.max_frequency],
        "state": str(device.state()), "ceiling": device.get_attribute_config("ch1_frequency").max_value,
        "labels": list(device.get_attribute_config("ch2_wave").enum_labels)}
def back(name):
    value = device.read_attribute(name)
    return None if value.quality == tango.AttrQuality.ATTR_INVALID else value.value
for channel in ("ch1", "ch2"):
    waves = []
    for wave in range(7):
        device.write_attribute(channel + "_wave", wave)
        waves.append(back(channel + "_wave"))
    written = {}
    for wave, settings in ((0, {"frequency": 12345.678, "amplitude": 2.5, "offset": -1.25, "phase": 90.0}),
                           (1, {"duty": 30.0}), (2, {"symmetry": 70.0}), (3, {}), (4, {"amplitude": 0.25,
                           "offset": 0.5})):
        device.write_attribute(channel + "_wave", wave)
        for name, value in settings.items():
            device.write_attribute(channel + "_" + name, value)
        written[wave] = {name: back(channel + "_" + name)
                         for name in ("frequency", "amplitude", "offset", "phase", "duty", "symmetry", "delay")}
    outputs = []
    for output in (True, False):
        device.write_attribute(channel + "_output", output)
        outputs.append(back(channel + "_output"))
    seen[channel] = {"waves": waves, "written": written, "outputs": outputs}
print(json.dumps(seen))
"""
    for device, model, serial, ceiling in ((FIRST, "VQ4220", "SIM0001", 50e6), (SECOND, "VQ4210", "SIM0002", 25e6)):
        seen = json.loads(harness.client(script, facility.name(device)))
        assert seen["identity"][:2] == [model, serial] and seen["identity"][2] and seen["identity"][3] == ceiling
        assert seen["state"] == "ON" and float(seen["ceiling"]) == ceiling
        assert seen["labels"] == WAVES
        for channel in ("ch1", "ch2"):
            assert seen[channel]["waves"] == list(range(7))
            assert seen[channel]["outputs"] == [True, False]
            written = seen[channel]["written"]
            # Written one by one on a sine, then on a square, a ramp, a pulse
            # and noise; the read-back holds the phase or the delay, the duty
            # cycle or the symmetry, by wave.
            assert written["0"] == {"frequency": 12345.678, "amplitude": 2.5, "offset": -1.25, "phase": 90.0,
                                    "duty": 0.0, "symmetry": None, "delay": None}
            assert written["1"]["duty"] == 30.0 and written["1"]["symmetry"] is None
            assert written["2"]["symmetry"] == 70.0 and written["2"]["duty"] is None
            assert written["3"]["duty"] == 30.0 and written["3"]["delay"] == 0.0 and written["3"]["phase"] is None
            # Noise takes the amplitude and the offset as its standard deviation and mean.
            assert written["4"]["amplitude"] == 0.25 and written["4"]["offset"] == 0.5


def test_a_refused_value_raises_and_changes_nothing(facility):
    for device, ceiling in ((facility.proxy(FIRST), 50e6), (facility.proxy(SECOND), 25e6)):
        device.ch1_frequency = 2000.0
        device.ch1_amplitude = 3.0
        # Above the model's ceiling: refused by Tango itself, from the limit
        # the device set from the connected model.
        error = refusal(lambda: device.write_attribute("ch1_frequency", ceiling * 1.01))
        assert error.reason == "API_WAttrOutsideLimit"
        assert float(device.get_attribute_config("ch1_frequency").max_value) == ceiling
        device.write_attribute("ch1_frequency", ceiling)
        assert device.ch1_frequency == ceiling
        device.ch1_frequency = 2000.0
        # Refused by the session API: its status name and text, nothing sent.
        for name, value, code in (("ch1_frequency", 0.0, -2), ("ch1_amplitude", 100.0, -2), ("ch1_phase", 400.0, -2),
                                  ("ch1_offset", -11.0, -2), ("ch1_duty", 90.0, -3), ("ch1_symmetry", 10.0, -3)):
            error = refusal(lambda: device.write_attribute(name, value))
            assert (error.reason, error.desc) == harness.status_texts(code), name
        assert (device.ch1_frequency, device.ch1_amplitude, device.ch1_offset, device.ch1_phase) == (2000.0, 3.0,
                                                                                                     0.0, 0.0)
        assert str(device.state()) == "ON"


def test_mode_commands_send_their_settings(facility):
    device = facility.proxy(STANDIN)
    device.modulation_on([[1, 50, 1000], ["channel", "depth", "frequency", "type=am", "shape=square", "source=ext"]])
    modulation = facility.standin_state()["C1"]["modulation"]
    assert (modulation["state"], modulation["type"], modulation["depth"], modulation["frequency"],
            modulation["shape"], modulation["source"]) == ("ON", "AM", 50, 1000, "SQUARE", "EXT")
    device.modulation_on([[2, 200, 5000, 1e6], ["channel", "frequency", "deviation", "hop_frequency", "type=FM"]])
    modulation = facility.standin_state()["C2"]["modulation"]
    assert (modulation["type"], modulation["frequency"], modulation["frequency_deviation"],
            modulation["shape"], modulation["source"]) == ("FM", 200, 5000, "SINE", "INT")
    device.modulation_off(1)
    assert facility.standin_state()["C1"]["modulation"]["state"] == "OFF"

    device.sweep_on([[2, 100, 20000, 2.5], ["channel", "start", "stop", "time", "law=log", "direction=down",
                                            "source=man", "trigger_output=on"]])
    device.trigger_sweep(2)
    sweep = facility.standin_state()["C2"]["sweep"]
    assert sweep == {"state": "ON", "start": 100, "stop": 20000, "time": 2.5, "source": "MAN", "trigger_output": "ON",
                     "mode": "LOG", "direction": "DOWN", "manual_triggers": 1}

    device.burst_on([[1, 5, 0.02, 45], ["channel", "cycles", "period", "phase", "kind=ncycle", "source=man",
                                        "edge=rise"]])
    device.trigger_burst(1)
    burst = facility.standin_state()["C1"]["burst"]
    assert (burst["state"], burst["kind"], burst["cycles"], burst["period"], burst["start_phase"], burst["source"],
            burst["edge"], burst["manual_triggers"]) == ("ON", "NCYC", 5, 0.02, 45, "MAN", "RISE", 1)
    device.burst_on([[2, 90], ["channel", "phase", "kind=gated", "polarity=neg"]])
    burst = facility.standin_state()["C2"]["burst"]
    assert (burst["kind"], burst["polarity"], burst["start_phase"]) == ("GATE", "NEG", 90)

    # What the form refuses names the setting; what the session API refuses
    # carries its status name and text behind the setting's name.
    before = facility.standin_state()
    name, text = harness.status_texts(-1)
    for settings, reason, described in (
            ([[1, 1000], ["channel", "frequency", "type=am"]], "ARGUMENT_3", "depth: "),
            ([[3, 50, 1000], ["channel", "depth", "frequency", "type=am"]], name, "channel: " + text),
            ([[1], ["channel", "type=am", "shape=circle"]], "UNKNOWN_KEYWORD", "shape: \"circle\" is none of"),
            ([[1, 2], ["channel", "depht", "type=am"]], "UNKNOWN_SETTING", "\"depht\" is no setting"),
            ([[1, 2], ["channel", "type=am"]], "VALUE_MISSING", "2 doubles for 1 settings"),
            ([[1.5], ["channel", "type=am"]], "NOT_A_WHOLE_NUMBER", "channel"),
            ([[50], ["depth", "type=am"]], "SETTING_MISSING", "channel")):
        error = refusal(lambda: device.modulation_on(settings))
        assert error.reason == reason and error.desc.startswith(described), (settings, error)
    error = refusal(lambda: device.sweep_on([[1, 100, 200], ["channel", "start", "stop"]]))
    assert (error.reason, error.desc) == ("ARGUMENT_4", "time: " + harness.status_texts(-4)[1])
    error = refusal(lambda: device.burst_on([[1, 0.01, 0], ["channel", "period", "phase", "kind=ncycle"]]))
    assert (error.reason, error.desc) == ("SETTING_MISSING", "cycles must be given")
    assert facility.standin_state() == before
    assert "type=off|am|dsbam|ask|fm|fsk|pm" in device.command_query("modulation_on").in_type_desc


def test_a_waveform_uploads_and_downloads_equal(facility):
    codes = [(point * 7) % POINTS - POINTS // 2 for point in range(POINTS)]
    for device_name, store in ((FIRST, 3), (SECOND, 10)):
        device = facility.proxy(device_name)
        error = refusal(lambda: device.arb_upload(codes))
        assert error.reason == "ARGUMENT_1" and error.desc.startswith("arb_store: ")
        device.arb_store, device.arb_name, device.arb_frequency = store, "tango ramp", 1000.0
        device.arb_amplitude, device.arb_offset = 2.0, 0.0
        assert (device.arb_store, device.arb_name) == (store, "tango ramp")
        device.arb_upload(codes)
        assert list(device.arb_download(store)) == codes
        error = refusal(lambda: device.arb_upload(codes[:100]))
        assert (error.reason, error.desc) == ("WRONG_LENGTH", "arb_upload takes 16384 codes, not 100")
        error = refusal(lambda: device.arb_download(11))
        assert error.reason == "ARGUMENT_1" and error.desc.startswith("store: ")
    standin = facility.proxy(STANDIN)
    standin.arb_select([2, 52])
    standin.ch2_wave = WAVE["arb"]
    assert facility.standin_state()["C2"]["arb_index"] == 52 and standin.ch2_wave == WAVE["arb"]


SUBSCRIBER = """
import json, sys, time, tango
device = tango.DeviceProxy(sys.argv[1])
expected = json.loads(sys.argv[2])
ready = sys.argv[3]
seen = {name: [] for name in expected}
def received(event):
    if event.err:
        return
    name = event.attr_name.rsplit("/", 1)[-1]
    value = event.attr_value.value
    if not seen[name] or seen[name][-1] != value:
        seen[name].append(value)
ids = [device.subscribe_event(name, tango.EventType.CHANGE_EVENT, received) for name in expected]
open(ready, "w").close()
deadline = time.monotonic() + 30
while time.monotonic() < deadline and any(seen[name][-len(values):] != values for name, values in expected.items()):
    time.sleep(0.05)
for id in ids:
    device.unsubscribe_event(id)
print(json.dumps(seen))
"""


def subscribe(facility, device, expected):
    """A subscriber in a process of its own, waiting (30 s at most) until the
    change events it receives end with `expected` (values by attribute)."""
    ready = os.path.join(facility.processes.directory, f"subscribed-{time.monotonic_ns()}")
    subscriber = subprocess.Popen([sys.executable, "-c", SUBSCRIBER, facility.name(device), json.dumps(expected),
                                   ready], stdout=subprocess.PIPE)
    harness.wait_until(lambda: os.path.exists(ready) or subscriber.poll() is not None, "the subscriber")
    return subscriber


def events_of(subscriber):
    output, _ = subscriber.communicate(timeout=60)
    return json.loads(output)


def test_change_events_follow_writes_and_polling(facility):
    # Writes of one channel push events for every attribute of it whose
    # read-back changed: switching to noise shows its standard deviation as
    # the amplitude.
    expected = {"ch1_frequency": [1000.0, 1111.0, 2222.0, 0.0], "ch1_amplitude": [4.0, 0.5],
                "ch1_output": [False, True], "ch1_wave": [WAVE["sine"], WAVE["noise"]]}
    subscriber = subscribe(facility, FIRST, expected)
    device = facility.proxy(FIRST)
    device.ch1_frequency = 1111.0
    device.ch1_frequency = 2222.0
    device.ch1_output = True
    device.ch1_wave = WAVE["noise"]
    seen = events_of(subscriber)
    assert seen == expected

    # A change behind the server's back shows through polling.
    standin = facility.proxy(STANDIN)
    standin.poll_attribute("ch2_offset", 100)
    subscriber = subscribe(facility, STANDIN, {"ch2_offset": [0.0, 1.5]})
    standin.write("C2:BSWV OFST,1.5\r")
    assert events_of(subscriber) == {"ch2_offset": [0.0, 1.5]}
    assert standin.is_attribute_polled("ch2_offset")


def test_fault_when_the_link_is_lost_and_init_reconnects(facility):
    device = facility.proxy(STANDIN)
    assert str(device.state()) == "ON" and device.ch1_frequency == 1000.0
    open(facility.fail_file, "w").close()
    error = refusal(lambda: device.read_attribute("ch1_frequency"))
    assert (error.reason, error.desc) == harness.status_texts(harness.ERROR_CONN_LOST)
    assert str(device.state()) == "FAULT" and device.status().startswith("Lost: ")
    assert refusal(lambda: device.read_attribute("ch1_frequency")).reason == "API_AttrNotAllowed"
    assert refusal(lambda: device.trigger_sweep(1)).reason == "API_CommandNotAllowed"
    device.Init()
    assert str(device.state()) == "FAULT" and device.status().startswith("No instrument: ")
    # The other devices go on.
    assert str(facility.proxy(FIRST).state()) == "ON" and facility.proxy(FIRST).ch1_frequency == 1000.0
    os.remove(facility.fail_file)
    device.Init()
    assert str(device.state()) == "ON" and device.status().startswith("Connected to the VQ4220 ")
    device.ch1_frequency = 4321.0
    assert device.ch1_frequency == 4321.0


def test_pass_through_only_where_a_property_allows_it(facility):
    error = refusal(lambda: facility.proxy(FIRST).query("*IDN?\n"))
    assert error.reason == "API_CommandNotAllowed" and "AllowPassThrough" in error.desc
    assert refusal(lambda: facility.proxy(FIRST).write("C1:OUTP ON\r")).reason == "API_CommandNotAllowed"
    assert "STANDIN" in facility.proxy(STANDIN).query("*IDN?\n")


def test_devices_drive_their_instruments_in_parallel(facility):
    # A read of the stand-in waits inside the instrument; the simulated
    # instruments answer meanwhile.
    open(facility.hold_file, "w").close()
    reader = subprocess.Popen([sys.executable, "-c", """
import sys, tango
device = tango.DeviceProxy(sys.argv[1])
device.set_timeout_millis(60000)
print(device.ch1_frequency)
""", facility.name(STANDIN)], stdout=subprocess.PIPE)
    try:
        harness.wait_until(lambda: os.path.exists(facility.hold_file + ".held"), "the held read")
        for device in (FIRST, SECOND):
            proxy = facility.proxy(device)
            proxy.ch2_frequency = 3000.0
            assert proxy.ch2_frequency == 3000.0
        assert reader.poll() is None
    finally:
        os.remove(facility.hold_file)
    output, _ = reader.communicate(timeout=60)
    assert float(output) == 1000.0


def test_without_a_database():
    with harness.work_area() as processes:
        devices = ["bench/vq42xx/1", "bench/vq42xx/2"]
        _, port = harness.start_server(processes, "bench", ["-nodb", "-dlist", ",".join(devices)],
                                       dict(os.environ, VQ4210_VISA="@sim:VQ4210"), devices, database=False)
        first, second = (tango.DeviceProxy(harness.client_name(device, port)) for device in devices)
        # Both devices look for the first instrument: the second finds it locked.
        assert str(first.state()) == "ON" and first.model == "VQ4210" and first.max_frequency == 25e6
        assert str(second.state()) == "FAULT" and second.status().startswith("Locked: ")
        first.ch2_amplitude = 1.5
        assert first.ch2_amplitude == 1.5


def test_properties_from_a_file_without_a_database():
    with harness.work_area() as processes:
        properties = os.path.join(processes.directory, "vq42xx-tango.db")
        with open(properties, "w") as file:
            file.write("vq42xx-tango/bench/DEVICE/Vq42xx: bench/vq42xx/1, bench/vq42xx/2\n"
                       "bench/vq42xx/1->Backend: @sim:VQ4220,VQ4210\n"
                       "bench/vq42xx/1->Resource: USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR\n"
                       "bench/vq42xx/1->TimeoutMs: 1500\n"
                       "bench/vq42xx/2->Backend: @sim\n"
                       "bench/vq42xx/2->TimeoutMs: soon\n")
        devices = ["bench/vq42xx/1", "bench/vq42xx/2"]
        _, port = harness.start_server(processes, "bench", [f"-file={properties}"], devices=devices, database=False)
        first, second = (tango.DeviceProxy(harness.client_name(device, port)) for device in devices)
        assert str(first.state()) == "ON" and (first.model, first.serial) == ("VQ4210", "SIM0002")
        assert str(second.state()) == "FAULT"
        assert second.status() == "Bad property: TimeoutMs is \"soon\", not a whole number of milliseconds"
