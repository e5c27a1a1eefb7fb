"""The panel's page in headless Chromium against `vq42xx --visa @sim panel`.

Each test starts the program on a free port of the loopback address, opens
the address it prints (token included) and works the page as a user would:
typing into the forms, choosing files, pressing buttons and links. What the
simulated instrument holds is read through the program's own JSON API.

Run as: panel_browser_test.py VQ42XX OUTPUT_DIRECTORY [unittest arguments]
"""

import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

PROGRAM = None
OUTPUT = None
WAIT_SECONDS = 30


class Panel:
    """The program serving the panel, until stopped."""

    def __init__(self, backend="@sim"):
        self.process = subprocess.Popen(
            [PROGRAM, "--visa", backend, "panel", "--port", "0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in self.process.stdout:
            match = re.search(r"open (http://127\.0\.0\.1:(\d+)/#token=[0-9a-f]{32})$", line.strip())
            if match:
                self.address, self.port = match.group(1), int(match.group(2))
                return
        raise RuntimeError("the panel printed no address: " + self.process.stderr.read())

    def api(self, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}{path}", timeout=10) as reply:
            return json.load(reply)

    def stop(self):
        """Ends the program as Ctrl-C would; it must close and exit with 0."""
        self.process.terminate()
        return self.process.wait(timeout=20)


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="vq42xx-panel-profile-")
    for argument in ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                     "--window-size=1400,1000"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return browser, profile


# The widths the page must work at, CSS pixels.
WIDTHS = [360, 480, 768, 900, 1024, 1280, 1920]

# Every visible control narrower than its content, and whether the page
# scrolls sideways: a text field must hold 10 characters of its font, a
# select its longest option beside its arrow, a file input its button and a
# button its label.
MEASURE_CONTROLS = """
const canvas = document.createElement('canvas').getContext('2d');
const textWidth = (element, text) => {
  const style = getComputedStyle(element);
  canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  return canvas.measureText(text).width;
};
const narrow = [];
for (const control of document.querySelectorAll('input, select, button')) {
  const box = control.getBoundingClientRect();
  if (box.width === 0 || control.offsetParent === null) continue;
  let needed = 0;
  if (control.type === 'file') needed = textWidth(control, 'Choose File') + 24;
  else if (control.tagName === 'SELECT') {
    needed = Math.max(...[...control.options].map((option) => textWidth(control, option.text))) + 24;
  } else if (control.tagName === 'BUTTON') needed = control.scrollWidth;
  else if (control.type === 'checkbox' || control.type === 'radio') continue;
  else needed = textWidth(control, '0000000000');
  if (box.width + 0.5 < needed) narrow.push(`${control.id || control.textContent.trim()}: ${box.width} < ${needed}`);
}
return {narrow, sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth};
"""


class PanelCase(unittest.TestCase):
    """The program on BACKEND and a browser on its page, for each test."""

    BACKEND = "@sim"

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="vq42xx-panel-test-")
        self.panel = Panel(self.BACKEND)
        self.browser, self.profile = start_browser(self.directory)
        self.browser.get(self.panel.address)
        self.wait_text("connection", "connected")
        self.wait_until(lambda: self.element("ch2-frequency").get_attribute("value") != "")

    def tearDown(self):
        self.browser.quit()
        self.assertEqual(self.panel.stop(), 0)
        shutil.rmtree(self.directory, ignore_errors=True)
        shutil.rmtree(self.profile, ignore_errors=True)

    # ---- helpers

    def element(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.element(element_id).text

    def wait_until(self, condition, what="the page"):
        WebDriverWait(self.browser, WAIT_SECONDS).until(lambda _: condition(), message=what)

    def wait_text(self, element_id, text):
        self.wait_until(lambda: text in self.text(element_id), f"{element_id} showing {text!r}")

    def type_into(self, element_id, text):
        """Types `text` over the field's contents and presses Enter, as a keyboard user does."""
        field = self.element(element_id)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.ENTER)

    def choose(self, element_id, name):
        Select(self.element(element_id)).select_by_visible_text(name)

    def open_box(self, element_id):
        box = self.element(element_id)
        if box.get_attribute("open") is None:
            box.find_element(By.TAG_NAME, "summary").click()

    def traffic(self):
        return [item.text for item in self.element("traffic").find_elements(By.TAG_NAME, "li")]

    def wait_traffic(self, line):
        self.wait_until(lambda: line in self.traffic(), f"the traffic pane showing {line}")

    def picture_volts(self, channel):
        """The highest and lowest volts of the channel's drawn picture."""
        svg = self.element(f"ch{channel}-picture")
        top, bottom = float(svg.get_attribute("data-top")), float(svg.get_attribute("data-bottom"))
        points = svg.find_element(By.TAG_NAME, "polyline").get_attribute("points").split()
        ys = [float(point.split(",")[1]) for point in points]
        to_volts = lambda y: top - (y - 10) / (100 - 20) * (top - bottom)
        return to_volts(min(ys)), to_volts(max(ys))



class PanelPage(PanelCase):
    def test_settings_typed_on_each_channel_are_read_back_from_the_instrument(self):
        self.choose("ch1-wave", "square")
        self.wait_until(lambda: self.element("ch1-duty").is_displayed(), "a square's duty shown")
        self.type_into("ch1-frequency", "2.5k")
        self.wait_until(lambda: self.panel.api("/api/channels/1")["frequency"] == 2500)
        self.type_into("ch1-duty", "30")
        self.wait_until(lambda: self.panel.api("/api/channels/1")["duty"] == 30)
        self.choose("ch2-wave", "ramp")
        self.wait_until(lambda: self.element("ch2-symmetry").is_displayed(), "a ramp's symmetry shown")
        self.assertFalse(self.element("ch2-duty").is_displayed(), "a ramp has no duty")
        self.type_into("ch2-amplitude", "1.5")
        self.wait_until(lambda: self.panel.api("/api/channels/2")["amplitude"] == 1.5)
        self.assertFalse(self.element("ch2-amplitude-readback").is_displayed(),
                         "the read-back is shown only where it differs")
        self.type_into("ch2-offset", "0.1234567")
        self.wait_text("ch2-offset-readback", "the instrument holds 0.123457 V")

        first, second = self.panel.api("/api/channels")
        self.assertEqual((first["wave"], first["frequency"], first["duty"]), ("square", 2500, 30))
        self.assertEqual((second["wave"], second["amplitude"], second["offset"]), ("ramp", 1.5, 0.123457))
        self.assertFalse(self.element("ch1-delay").is_displayed(), "a square has no pulse delay")

        self.type_into("ch1-frequency", "60M")
        self.wait_text("ch1-message",
                       "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum")
        self.assertIn("refused", self.element("ch1-frequency").get_attribute("class"))
        self.assertEqual(self.panel.api("/api/channels/1")["frequency"], 2500, "a refused value changes nothing")
        self.type_into("ch1-frequency", "3k")
        self.wait_until(lambda: self.text("ch1-message") == "", "the next success clears the channel's message")
        self.wait_traffic('-> "C1:BSWV FRQ,3000.000000\\r"')

    def test_the_output_switch_is_lit_and_works_from_the_keyboard(self):
        switch = self.element("ch1-output")
        self.assertEqual(switch.get_attribute("role"), "switch")
        self.assertEqual(switch.get_attribute("aria-checked"), "false")
        self.assertIn("off", switch.text.lower())
        switch.click()
        self.wait_until(lambda: switch.get_attribute("aria-checked") == "true", "the switch lit")
        self.assertIn("ON", switch.text)
        self.assertTrue(self.panel.api("/api/channels/1")["output"])
        self.browser.execute_script("arguments[0].focus()", switch)
        switch.send_keys(Keys.SPACE)
        self.wait_until(lambda: switch.get_attribute("aria-checked") == "false", "switched off by the keyboard")
        self.assertFalse(self.panel.api("/api/channels/1")["output"])
        self.assertFalse(self.element("reconnect").is_displayed(), "no Reconnect while connected")

    def test_the_pictures_span_the_amplitude_around_the_offset(self):
        cases = [("1", "square", {"amplitude": "2", "offset": "0.5"}, (1.5, -0.5)),
                 ("2", "sine", {"amplitude": "3", "offset": "-1"}, (0.5, -2.5)),
                 ("1", "ramp", {"amplitude": "1", "offset": "2"}, (2.5, 1.5)),
                 ("2", "dc", {"offset": "-0.75"}, (-0.75, -0.75))]
        for channel, wave, values, (high, low) in cases:
            self.choose(f"ch{channel}-wave", wave)
            self.wait_until(lambda: self.panel.api(f"/api/channels/{channel}")["wave"] == wave)
            for key, value in values.items():
                self.type_into(f"ch{channel}-{key}", value)
                self.wait_until(lambda: self.panel.api(f"/api/channels/{channel}")[key] == float(value))
            self.wait_until(lambda: abs(self.picture_volts(channel)[0] - high) < 0.02 and
                            abs(self.picture_volts(channel)[1] - low) < 0.02,
                            f"the {wave}'s picture from {low} V to {high} V: {self.picture_volts(channel)}")

    def test_a_waveform_file_uploaded_through_the_file_input_downloads_back_equal(self):
        codes = [(i * 37) % 16384 - 8192 for i in range(16384)]
        path = os.path.join(self.directory, "staircase.csv")
        with open(path, "w", encoding="ascii") as file:
            file.write("value\n" + "".join(f"{code}\n" for code in codes))
        self.element("upload-file").send_keys(path)
        self.wait_text("upload-preview-note", "16384 points; header line \"value\" skipped")
        self.assertTrue(self.element("upload-plot").find_elements(By.TAG_NAME, "polyline"), "the preview is plotted")
        self.assertIn("2 V", self.element("upload-plot").text, "the preview is in volts")
        self.choose("upload-store", "3 (waveform 52)")
        self.element("upload-button").click()
        self.wait_text("upload-message", 'store 3 "staircase": 16384 points')

        self.choose("download-store", "3 (waveform 52)")
        self.element("download-button").click()
        self.wait_text("download-info", 'store 3 "staircase": 16384 points from -8192 to 8191')
        self.assertIn("1 ms", self.element("download-plot").text, "the time axis spans the store's period")
        self.element("download-codes").click()
        self.element("download-volts").click()
        saved = os.path.join(self.directory, "store-3-codes.csv")
        saved_volts = os.path.join(self.directory, "store-3-volts.csv")
        for file_name in (saved, saved_volts):
            self.wait_until(lambda: os.path.exists(file_name) and os.path.getsize(file_name) > 0,
                            f"the download {file_name}")
        with open(saved, newline="", encoding="ascii") as file:
            rows = list(csv.reader(file))
        self.assertEqual(rows[0], ["point", "value"])
        self.assertEqual([int(value) for _, value in rows[1:]], codes)
        with open(saved_volts, newline="", encoding="ascii") as file:
            self.assertEqual(next(csv.reader(file)), ["point", "volts"], "each download under its own name")

        self.element("play-2").click()
        self.wait_text("download-message", "channel 2 plays user store 3")
        self.assertEqual(self.panel.api("/api/channels/2")["wave"], "arb")
        self.assertIn("arb, two periods", self.element("ch2-picture").text, "the stored waveform is drawn")

    def test_a_shape_is_plotted_before_it_is_uploaded(self):
        self.element("source-shape").click()
        self.choose("shape", "Gaussian pulse")
        self.type_into("shape-width", "5")
        self.wait_text("upload-preview-note", "16384 points")
        self.type_into("shape-width", "80")
        self.wait_text("upload-preview-note", "width 80 refused: the width must be from 0.1 % to 50 %")
        self.type_into("shape-width", "5")
        self.wait_text("upload-preview-note", "16384 points")
        self.choose("upload-store", "7 (waveform 56)")
        self.element("upload-button").click()
        self.wait_text("upload-message", 'store 7 "gaussian": 16384 points')
        stored = self.panel.api("/api/stores/7")["samples"]
        self.assertEqual(max(stored), stored[8192])

    def test_the_modes_light_as_sent_and_switch_off(self):
        self.assertIn("sweep unknown", self.text("ch1-sweep-state"))
        self.open_box("ch1-sweep-box")
        self.type_into("ch1-sweep-start", "1k")
        self.type_into("ch1-sweep-stop", "20k")
        self.choose("ch1-sweep-source", "manual")
        self.choose("ch1-sweep-law", "log")
        self.element("ch1-sweep-apply").click()
        self.wait_text("ch1-sweep-state", "sweep on, 1 kHz to 20 kHz")
        self.assertIn("on", self.element("ch1-sweep-state").get_attribute("class").split())
        self.element("ch1-trigger-sweep").click()
        self.wait_traffic('-> "C1:SWWV MTRIG,ON\\r"')
        self.element("ch1-sweep-off").click()
        self.wait_text("ch1-sweep-state", "sweep off")
        self.assertNotIn("on", self.element("ch1-sweep-state").get_attribute("class").split())
        self.wait_traffic('-> "C1:SWWV STATE,OFF\\r"')

        self.open_box("ch2-burst-box")
        self.type_into("ch2-burst-cycles", "5")
        self.choose("ch2-burst-source", "manual")
        self.element("ch2-burst-apply").click()
        self.wait_text("ch2-burst-state", "burst ncycle on")
        self.element("ch2-trigger-burst").click()
        self.wait_traffic('-> "C2:BTWV MTRIG,ON\\r"')
        self.assertTrue(any(line.startswith('-> "C2:BTWV') and "TIME,5" in line for line in self.traffic()),
                        self.traffic())
        self.open_box("ch2-modulation-box")
        self.choose("ch2-modulation-type", "fm")
        self.element("ch2-modulation-apply").click()
        self.wait_text("ch2-modulation-state", "modulation fm on")
        self.element("ch2-modulation-off").click()
        self.wait_text("ch2-modulation-state", "modulation off")
        self.element("ch2-burst-off").click()
        self.wait_text("ch2-burst-state", "burst off")
        self.assertEqual(self.panel.api("/api/channels/2")["modes"]["burst"], {"state": "off"})

        self.choose("ch2-burst-kind", "gated")
        self.assertFalse(self.element("ch2-burst-cycles").is_displayed(), "a gated burst has no cycles")

    def test_every_control_fits_its_content_at_every_width_and_the_screenshots(self):
        self.choose("ch1-wave", "square")
        self.wait_until(lambda: self.element("ch1-duty").is_displayed())
        self.element("ch1-output").click()
        self.wait_until(lambda: self.element("ch1-output").get_attribute("aria-checked") == "true")
        self.open_box("ch2-sweep-box")
        self.element("ch2-sweep-apply").click()
        self.wait_text("ch2-sweep-state", "sweep on")
        self.element("source-shape").click()
        self.choose("shape", "sum of harmonics")
        self.wait_text("upload-preview-note", "16384 points")
        self.element("upload-button").click()
        self.wait_text("upload-message", 'store 1 "harmonics"')
        self.element("download-button").click()
        self.wait_text("download-info", 'store 1 "harmonics"')
        failures = []
        for width in WIDTHS:
            self.browser.set_window_size(width, 1000)
            self.browser.execute_script("document.body.offsetHeight")
            inner = self.browser.execute_script("return window.innerWidth")
            self.browser.set_window_size(width + (width - inner), 1000)
            for source in ("source-file", "source-shape"):
                self.element(source).click()
                result = self.browser.execute_script(MEASURE_CONTROLS)
                if result["narrow"] or result["sideways"]:
                    failures.append(f"{width} px, {source}: {result}")
            print(f"width {width} px: every visible control fits, no sideways scrolling"
                  if not any(f.startswith(f"{width} px") for f in failures) else f"width {width} px: FAILED",
                  file=sys.stderr)
            if width in (1280, 400):
                self.screenshot(width)
        self.assertEqual(failures, [])
        self.browser.set_window_size(400, 900)
        self.screenshot(400)
        first = self.element("ch1").rect
        second = self.element("ch2").rect
        self.assertGreaterEqual(second["y"], first["y"] + first["height"], "the channels stack")

    def screenshot(self, width):
        self.wait_text("upload-preview-note", "16384 points")
        self.browser.set_window_size(width, 1000)
        height = self.browser.execute_script("return document.documentElement.scrollHeight")
        self.browser.set_window_size(width, height + 140)
        self.browser.save_screenshot(os.path.join(OUTPUT, f"panel-{width}.png"))

    def test_without_the_token_the_page_says_so_and_changes_nothing(self):
        self.browser.execute_script("sessionStorage.clear()")
        self.browser.get(f"http://127.0.0.1:{self.panel.port}/")
        self.wait_until(lambda: self.element("token-missing").is_displayed(), "the missing token shown")
        self.wait_until(lambda: self.element("ch1-frequency").get_attribute("value") != "")
        self.type_into("ch1-frequency", "2k")
        self.wait_text("ch1-message", "a request that changes something needs the panel's token in X-Panel-Token")
        self.assertEqual(self.panel.api("/api/channels/1")["frequency"], 1000)

    def test_the_token_leaves_the_address_bar(self):
        self.assertNotIn("token", self.browser.current_url)
        self.type_into("ch2-frequency", "3k")
        self.wait_until(lambda: self.panel.api("/api/channels/2")["frequency"] == 3000)


class PanelPicker(PanelCase):
    """The page on two simulated instruments, each opened when first chosen."""

    BACKEND = "@sim:VQ4220,VQ4210"

    def test_the_picker_lists_both_and_works_each(self):
        choices = self.element("instrument").find_elements(By.TAG_NAME, "label")
        self.assertEqual(len(choices), 2)
        self.assertIn("VQ4220 SIM0001", choices[0].text)
        self.assertIn("USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR", choices[1].text)
        self.assertFalse(self.panel.api("/api/instruments")[1]["opened"], "opened only when first chosen")
        self.element("instrument-SIM0002").click()
        self.wait_text("identity", "VQ4210, serial SIM0002")
        self.wait_text("instrument", "VQ4210 SIM0002")
        self.type_into("ch1-frequency", "2k")
        self.wait_until(lambda: self.panel.api("/api/instruments/SIM0002/channels/1")["frequency"] == 2000)
        self.assertEqual(self.panel.api("/api/instruments/SIM0001/channels/1")["frequency"], 1000)
        self.type_into("ch1-frequency", "30M")
        self.wait_text("ch1-message", "the VQ4210's maximum")


if __name__ == "__main__":
    PROGRAM, OUTPUT = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
