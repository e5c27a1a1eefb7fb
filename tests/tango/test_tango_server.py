"""vq42xx-tango as a facility runs it: registered in a Tango database (MariaDB
and DataBaseds started for the test), two devices on the simulated VQ4220
and VQ4210 and one on a stand-in VISA library the test can make fail or
hold, and PyTango clients in processes of their own; and without a
database. Run under /usr/bin/python3 -m pytest, one test per ctest entry."""

import json
import math
import os
import re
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


SETTINGS = ["frequency", "amplitude", "offset", "phase", "duty", "symmetry", "delay", "stdev", "mean"]
# What each wave is given, in the order of the waves: the settings it has.
WRITTEN = [
    {"frequency": 12345.678, "amplitude": 2.5, "offset": -1.25, "phase": 90.0},
    {"frequency": 2000.0, "duty": 30.0},
    {"symmetry": 70.0},
    {"frequency": 1000.0, "duty": 40.0, "delay": 0.0001},
    {"stdev": 0.25, "mean": 0.5},
    {"amplitude": 1.5, "phase": 45.0},
    {"offset": 1.5},
]


def keys_of_waves():
    """The keys of a read-back per wave, from the shared table: {wave code: set of setting keys}."""
    table = harness.test_data("readback_keys.json")["waves"]
    return {WAVE[wave]: set(keys) for wave, keys in table.items()}


def test_every_attribute_writes_and_reads_back_on_both_models(facility):
    script = """
import json, sys, tango
device = tango.DeviceProxy(sys.argv[1])
written = json.loads(sys.argv[2])
settings = json.loads(sys.argv[3])
seen = {"identity": [device.model, device.serial, device.firmware, device.max_frequency],
        "state": str(device.state()),
        "labels": list(device.get_attribute_config("ch2_wave").enum_labels)}
def back(name):
    value = device.read_attribute(name)
    return None if value.quality == tango.AttrQuality.ATTR_INVALID else value.value
def limits(name):
    config = device.get_attribute_config(name)
    return [float(config.min_value), float(config.max_value), config.unit]
for channel in ("ch1", "ch2"):
    waves = []
    for wave, given in enumerate(written):
        device.write_attribute(channel + "_wave", wave)
        for name, value in given.items():
            device.write_attribute(channel + "_" + name, value)
        waves.append({"wave": back(channel + "_wave"),
                      "back": {name: back(channel + "_" + name) for name in settings},
                      "limits": {name: limits(channel + "_" + name) for name in settings}})
    outputs = []
    for output in (True, False):
        device.write_attribute(channel + "_output", output)
        outputs.append(back(channel + "_output"))
    seen[channel] = {"waves": waves, "outputs": outputs}
print(json.dumps(seen))
"""
    keys = keys_of_waves()
    assert sorted(keys) == list(range(len(WAVES)))
    for device, model, serial, ceiling in ((FIRST, "VQ4220", "SIM0001", 50e6), (SECOND, "VQ4210", "SIM0002", 25e6)):
        seen = json.loads(harness.client(script, facility.name(device), json.dumps(WRITTEN), json.dumps(SETTINGS)))
        assert seen["identity"][:2] == [model, serial] and seen["identity"][2] and seen["identity"][3] == ceiling
        assert seen["state"] == "ON"
        assert seen["labels"] == WAVES
        ranges = {wave: harness.ranges(model, wave) for wave in range(len(WAVES))}
        for channel in ("ch1", "ch2"):
            assert seen[channel]["outputs"] == [True, False]
            for wave, step in enumerate(seen[channel]["waves"]):
                assert step["wave"] == wave
                # The settings the wave has read back, what was written as it
                # was written; the others have no value.
                assert {name for name, value in step["back"].items() if value is not None} == keys[wave], wave
                for name, value in WRITTEN[wave].items():
                    assert step["back"][name] == pytest.approx(value), (wave, name)
                # Each setting's limits: its range for this model and this
                # wave, or for the first wave that has it.
                for name in SETTINGS:
                    range_wave = wave if name in keys[wave] else min(w for w in keys if name in keys[w])
                    low, high, unit = ranges[range_wave][name]
                    assert step["limits"][name] == [low, high, unit], (model, wave, name)
            assert seen[channel]["waves"][0]["limits"]["frequency"][1] == ceiling


def test_a_refused_value_raises_and_changes_nothing(facility):
    for device_name, model in ((FIRST, "VQ4220"), (SECOND, "VQ4210")):
        device = facility.proxy(device_name)
        device.ch1_wave = WAVE["sine"]
        device.ch1_frequency, device.ch1_amplitude, device.ch1_offset, device.ch1_phase = 2000.0, 3.0, 0.0, 10.0
        ranges = harness.ranges(model, WAVE["sine"])
        # Just outside each end of each range, and NaN: Tango refuses them
        # from the limits the device set, with the session API's text that
        # names the value, the range and the model.
        for name in ("frequency", "amplitude", "offset", "phase"):
            low, high, _ = ranges[name]
            for value in (low - max(abs(low), 1.0) * 0.01, high + max(abs(high), 1.0) * 0.01, math.nan):
                error = refusal(lambda: device.write_attribute("ch1_" + name, value))
                code, text = harness.check(model, name, WAVE["sine"], value)
                assert code < 0 and text, (name, value)
                assert (error.reason, error.desc) == ("API_WAttrOutsideLimit", text), (name, value)
            # The frequency's and the phase's highest, the middle of the
            # amplitude and the offset, which together must fit the output.
            accepted = high if name in ("frequency", "phase") else (low + high) / 2
            device.write_attribute("ch1_" + name, accepted)
            assert device.read_attribute("ch1_" + name).value == pytest.approx(accepted)
        device.ch1_frequency, device.ch1_amplitude, device.ch1_offset, device.ch1_phase = 2000.0, 3.0, 0.5, 10.0
        # Refused at the other end of a request of several writes: the others
        # are made, the refused one changes nothing.
        with pytest.raises(tango.DevFailed):
            device.write_attributes([("ch1_frequency", 4000.0), ("ch1_amplitude", 1e9)])
        assert (device.ch1_frequency, device.ch1_amplitude, device.ch1_offset, device.ch1_phase) == (4000.0, 3.0,
                                                                                                     0.5, 10.0)
        assert str(device.state()) == "ON"


# The command that sets a mode's settings, and settings it accepts beside the
# one a case of checks.json tries.
MODE_COMMANDS = {
    "modulation am": ("modulation_on", {"depth": 50, "frequency": 1000}, ["type=am"]),
    "modulation fm": ("modulation_on", {"frequency": 1000, "deviation": 1000}, ["type=fm"]),
    "modulation pm": ("modulation_on", {"frequency": 1000, "deviation": 90}, ["type=pm"]),
    "modulation fsk": ("modulation_on", {"frequency": 1000, "hop_frequency": 1e5}, ["type=fsk"]),
    "sweep": ("sweep_on", {"start": 100, "stop": 1000, "time": 1}, []),
    "burst ncycle": ("burst_on", {"phase": 0, "period": 0.01, "cycles": 5}, ["kind=ncycle"]),
}


def test_the_shared_checks_refuse_and_accept_alike(facility):
    """checks.json through the server: a wave's settings as attributes (Tango
    refuses what lies outside the limits, with the session API's text), the
    modes' settings through their commands, the store through arb_upload."""
    devices = {"VQ4220": facility.proxy(FIRST), "VQ4210": facility.proxy(SECOND)}
    codes = [0] * POINTS
    for device in devices.values():
        device.arb_name, device.arb_frequency, device.arb_amplitude, device.arb_offset = "table", 1000.0, 2.0, 0.0
    tried = set()
    for case in harness.test_data("checks.json")["quantities"]:
        device, key, setting = devices[case["model"]], case["key"], case["setting"]

        def attempt(value):
            if setting == "wave":
                device.write_attribute("ch1_" + key, value)
            elif setting == "store":
                device.arb_store = int(value)
                device.arb_upload(codes)
            else:
                command, others, keywords = MODE_COMMANDS[setting]
                given = dict(others, **{key: value})
                getattr(device, command)([[1, *given.values()], ["channel", *given, *keywords]])

        if setting == "wave":
            device.ch1_wave = WAVE[case["wave"]]
        for refused in case["refused"]:
            value = math.nan if refused["value"] == "NaN" else refused["value"]
            whole = not math.isnan(value) and value == int(value)
            if setting == "store" and not whole:
                continue  # arb_store is a DevShort: a fraction cannot be written
            error = refusal(lambda: attempt(value))
            if key == "cycles" and not whole:
                # The command takes a whole number of cycles, as the call does.
                assert (error.reason, error.desc) == ("NOT_A_WHOLE_NUMBER", "cycles must be a whole number")
                continue
            reason = "API_WAttrOutsideLimit" if setting == "wave" else f"ARGUMENT_{-case['code']}"
            assert (error.reason, error.desc) == (reason, refused["reason"]), (case["quantity"], value)
        for value in case["accepted"]:
            attempt(value)
            if setting == "wave":
                assert device.read_attribute("ch1_" + key).value == pytest.approx(value), (case["quantity"], value)
        tried.add(case["quantity"])
    assert len(tried) == 21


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
    for settings, reason, described in (
            ([[1, 1000], ["channel", "frequency", "type=am"]], "ARGUMENT_3", "depth NaN % refused: from 0 % to 120 %"),
            ([[3, 50, 1000], ["channel", "depth", "frequency", "type=am"]], "ARGUMENT_1", "channel 3 refused: 1 or 2"),
            ([[1], ["channel", "type=am", "shape=circle"]], "UNKNOWN_KEYWORD", "shape: \"circle\" is none of"),
            ([[1, 2], ["channel", "depht", "type=am"]], "UNKNOWN_SETTING", "\"depht\" is no setting"),
            ([[1, 2], ["channel", "type=am"]], "VALUE_MISSING", "2 doubles for 1 settings"),
            ([[1.5], ["channel", "type=am"]], "NOT_A_WHOLE_NUMBER", "channel"),
            ([[50], ["depth", "type=am"]], "SETTING_MISSING", "channel")):
        error = refusal(lambda: device.modulation_on(settings))
        assert error.reason == reason and error.desc.startswith(described), (settings, error)
    error = refusal(lambda: device.sweep_on([[1, 100, 200], ["channel", "start", "stop"]]))
    assert (error.reason, error.desc) == ("ARGUMENT_4", "time NaN s refused: from 1 ms to 500 s")
    error = refusal(lambda: device.burst_on([[1, 0.01, 0], ["channel", "period", "phase", "kind=ncycle"]]))
    assert (error.reason, error.desc) == ("SETTING_MISSING", "cycles must be given")
    assert facility.standin_state() == before
    assert "type=off|am|dsbam|ask|fm|fsk|pm" in device.command_query("modulation_on").in_type_desc


MODES_SCRIPT = """
import json, sys, tango
device = tango.DeviceProxy(sys.argv[1])
names = [channel + "_" + name for channel in ("ch1", "ch2") for name in json.loads(sys.argv[2])]
shown = {}
for name, value in zip(names, device.read_attributes(names)):
    if value.quality == tango.AttrQuality.ATTR_INVALID:
        shown[name] = None
    elif value.type == tango.CmdArgType.DevEnum:
        shown[name] = device.get_attribute_config(name).enum_labels[value.value]
    else:
        shown[name] = value.value
print(json.dumps(shown))
"""
MODE_ATTRIBUTES = {
    "modulation": ["state", "type", "depth", "frequency", "deviation", "hop_frequency", "shape", "source"],
    "sweep": ["state", "start", "stop", "time", "source", "trigger_output", "law", "direction"],
    "burst": ["state", "kind", "phase", "period", "source", "edge", "cycles", "polarity"],
}


def modes_shown(facility, device):
    """What a client in another process reads of every mode attribute of both
    channels: the value, an enum by its label, None where it has none."""
    names = [f"{mode}_{key}" for mode, keys in MODE_ATTRIBUTES.items() for key in keys]
    return json.loads(harness.client(MODES_SCRIPT, facility.name(device), json.dumps(names)))


def mode_of(shown, channel, mode):
    return {key: shown[f"{channel}_{mode}_{key}"] for key in MODE_ATTRIBUTES[mode]}


def test_modes_show_as_sent_and_switch_off(facility):
    device = facility.proxy(STANDIN)
    shown = modes_shown(facility, STANDIN)
    # Nothing sent since the device opened the instrument.
    for channel in ("ch1", "ch2"):
        for mode, keys in MODE_ATTRIBUTES.items():
            assert mode_of(shown, channel, mode) == {"state": "unknown", **{key: None for key in keys[1:]}}

    device.modulation_on([[1, 50, 1000], ["channel", "depth", "frequency", "type=am", "shape=square", "source=ext"]])
    device.sweep_on([[2, 100, 20000, 2.5], ["channel", "start", "stop", "time", "law=log", "direction=down",
                                            "source=man", "trigger_output=true"]])
    device.burst_on([[1, 5, 0.02, 45], ["channel", "cycles", "period", "phase", "kind=ncycle", "source=man",
                                        "edge=rise"]])
    device.burst_on([[2, 90], ["channel", "phase", "kind=gated", "polarity=negative"]])
    shown = modes_shown(facility, STANDIN)
    # Each shows the settings its kind sends and no others.
    assert mode_of(shown, "ch1", "modulation") == {
        "state": "on", "type": "am", "depth": 50.0, "frequency": 1000.0, "deviation": None, "hop_frequency": None,
        "shape": "square", "source": "external"}
    assert mode_of(shown, "ch2", "sweep") == {
        "state": "on", "start": 100.0, "stop": 20000.0, "time": 2.5, "source": "manual", "trigger_output": True,
        "law": "log", "direction": "down"}
    assert mode_of(shown, "ch1", "burst") == {
        "state": "on", "kind": "ncycle", "phase": 45.0, "period": 0.02, "source": "manual", "edge": "rise",
        "cycles": 5, "polarity": None}
    assert mode_of(shown, "ch2", "burst") == {
        "state": "on", "kind": "gated", "phase": 90.0, "period": None, "source": None, "edge": None, "cycles": None,
        "polarity": "negative"}
    assert mode_of(shown, "ch1", "sweep")["state"] == "unknown"

    # Off, in the form of the on commands; the instrument got them.
    device.modulation_off(1)
    device.sweep_off(2)
    device.burst_off(1)
    state = facility.standin_state()
    assert (state["C1"]["modulation"]["state"], state["C2"]["sweep"]["state"], state["C1"]["burst"]["state"],
            state["C2"]["burst"]["state"]) == ("OFF", "OFF", "OFF", "ON")
    shown = modes_shown(facility, STANDIN)
    for channel, mode in (("ch1", "modulation"), ("ch2", "sweep"), ("ch1", "burst")):
        assert mode_of(shown, channel, mode) == {"state": "off", **{key: None for key in MODE_ATTRIBUTES[mode][1:]}}
    assert mode_of(shown, "ch2", "burst")["state"] == "on"

    # A refused off names its argument and changes nothing shown.
    error = refusal(lambda: device.sweep_off(3))
    assert (error.reason, error.desc) == ("ARGUMENT_1", "channel 3 refused: 1 or 2")
    assert modes_shown(facility, STANDIN) == shown
    # The modes are this session's: another device on the same kind of
    # instrument has sent nothing.
    assert modes_shown(facility, FIRST)["ch1_modulation_state"] == "unknown"


def test_a_waveform_uploads_and_downloads_equal(facility):
    codes = [(point * 7) % POINTS - POINTS // 2 for point in range(POINTS)]
    for device_name, store in ((FIRST, 3), (SECOND, 10)):
        device = facility.proxy(device_name)
        error = refusal(lambda: device.arb_upload(codes))
        assert (error.reason, error.desc) == ("ARGUMENT_1", "store 0 refused: a whole number from 1 to 10")
        device.arb_store, device.arb_name, device.arb_frequency = store, "tango ramp", 1000.0
        device.arb_amplitude, device.arb_offset = 2.0, 0.0
        assert (device.arb_store, device.arb_name) == (store, "tango ramp")
        device.arb_upload(codes)
        assert list(device.arb_download(store)) == codes
        error = refusal(lambda: device.arb_upload(codes[:100]))
        assert (error.reason, error.desc) == ("WRONG_LENGTH", "arb_upload takes 16384 codes, not 100")
        error = refusal(lambda: device.arb_download(11))
        assert (error.reason, error.desc) == ("ARGUMENT_1", "store 11 refused: a whole number from 1 to 10")
    standin = facility.proxy(STANDIN)
    standin.arb_select([2, 52])
    standin.ch2_wave = WAVE["arb"]
    assert facility.standin_state()["C2"]["arb_index"] == 52 and standin.ch2_wave == WAVE["arb"]
    # Playing a store selects it and makes the wave arb, in one command.
    standin.ch1_wave = WAVE["sine"]
    standin.arb_play([1, 4])
    assert facility.standin_state()["C1"]["arb_index"] == 4 + 49 and standin.ch1_wave == WAVE["arb"]
    before = facility.standin_state()
    for arguments, reason, text in (([1, 11], "ARGUMENT_2", "store 11 refused: a whole number from 1 to 10"),
                                    ([0, 4], "ARGUMENT_1", "channel 0 refused: 1 or 2")):
        error = refusal(lambda: standin.arb_play(arguments))
        assert (error.reason, error.desc) == (reason, text)
    assert refusal(lambda: standin.arb_play([1])).reason == "WRONG_LENGTH"
    assert facility.standin_state() == before


def test_volts_upload_through_the_library_scaling(facility):
    """volts.json through arb_upload_volts: the codes stored, the header the
    store got (the scale derived where it was not written), and refusals
    that store nothing. On the stand-in, whose header the pass-through reads."""
    device = facility.proxy(STANDIN)
    for case in harness.test_data("volts.json")["cases"]:
        # Init forgets the header: one not written is derived from the volts.
        device.Init()
        device.arb_store, device.arb_name, device.arb_frequency = 5, "volts", 1000.0
        for name in ("amplitude", "offset"):
            if case[name] != "NaN":
                device.write_attribute("arb_" + name, case[name])
        volts = [math.nan if value == "NaN" else value for value in case["volts"]]
        if case["status"] != 0:
            stored = list(device.arb_download(5))
            error = refusal(lambda: device.arb_upload_volts(volts))
            assert error.reason == f"ARGUMENT_{-case['status']}", case["about"]
            if "first_bad" in case:
                assert error.desc.startswith(f"volts: point {case['first_bad']} "), (case["about"], error.desc)
            assert list(device.arb_download(5)) == stored, case["about"]
            continue
        device.arb_upload_volts(volts)
        codes = [int(code) for code in device.arb_download(5)]  # not numpy's 16 bits, for the squares
        assert len(codes) == POINTS
        assert {index: codes[int(index)] for index in case["codes_at"]} == case["codes_at"], case["about"]
        assert (sum(codes), sum(code * code for code in codes)) == (case["codes_sum"],
                                                                    case["codes_sum_of_squares"]), case["about"]
        # The store's header, as the instrument answers for it.
        header = device.query("WVDT M54?\n")
        stored_scale = {name: float(re.search(key + r",([-+0-9.eE]+)", header).group(1))
                        for name, key in (("amplitude", "AMPL"), ("offset", "OFST"))}
        assert stored_scale == pytest.approx(case["scale"]), case["about"]
    # Far more points than the store holds.
    device.arb_amplitude, device.arb_offset = 2.0, 0.0
    long_sine = [math.sin(2 * math.pi * point / 100000) for point in range(100000)]
    device.arb_upload_volts(long_sine)
    codes = list(device.arb_download(5))
    assert len(codes) == POINTS and codes[0] == 0 and max(codes) == 8191 and min(codes) == -8191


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
    # read-back changed: noise has no frequency and no amplitude.
    expected = {"ch1_frequency": [1000.0, 1111.0, 2222.0, None], "ch1_amplitude": [4.0, None],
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
