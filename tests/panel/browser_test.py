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

    def __init__(self):
        self.process = subprocess.Popen(
            [PROGRAM, "--visa", "@sim", "panel", "--port", "0"],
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


class PanelPage(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="vq42xx-panel-test-")
        self.panel = Panel()
        self.browser, self.profile = start_browser(self.directory)
        self.browser.get(self.panel.address)
        self.wait_text("connection", "connected")
        self.wait_until(lambda: "reads" in self.text("ch2-freq-readback"))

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

    # ---- tests

    def test_settings_typed_on_each_channel_are_read_back_from_the_instrument(self):
        self.choose("ch1-wave", "square")
        self.wait_text("ch1-wave-readback", "reads square")
        self.type_into("ch1-freq", "2.5k")
        self.wait_text("ch1-freq-readback", "reads 2.5 kHz")
        self.type_into("ch1-duty", "30")
        self.wait_text("ch1-duty-readback", "reads 30 %")
        self.choose("ch2-wave", "ramp")
        self.wait_text("ch2-duty-readback", "reads 50 %")
        self.type_into("ch2-amp", "1.5")
        self.wait_text("ch2-amp-readback", "reads 1.5 V")
        self.choose("ch2-output", "on")
        self.wait_text("ch2-output-readback", "reads on")
        self.type_into("ch2-offset", "0.1234567")
        self.wait_text("ch2-offset-readback", "reads 0.123457 V, sent 0.1234567 V")
        self.assertIn("mismatch", self.element("ch2-offset-readback").get_attribute("class"),
                      "the instrument holds the six decimals the driver sends")

        first, second = self.panel.api("/api/channels")
        self.assertEqual((first["function"], first["freq"], first["duty"]), ("square", 2500, 30))
        self.assertEqual((second["function"], second["ampl"], second["offset"], second["state"]),
                         ("ramp", 1.5, 0.123457, True))
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, 'label[for="ch2-duty"]').text, "Symmetry, %")
        self.assertFalse(self.element("ch1-delay").is_displayed(), "a square has no pulse delay")

        self.type_into("ch1-freq", "60M")
        self.wait_text("ch1-message",
                       "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum")
        self.assertIn("refused", self.element("ch1-freq").get_attribute("class"))
        self.assertEqual(self.panel.api("/api/channels/1")["freq"], 2500, "a refused value changes nothing")
        self.assertEqual(self.element("ch1-freq").get_attribute("value"), "60M", "kept to be corrected")
        self.assertEqual(self.text("ch1-freq-readback"), "reads 2.5 kHz")
        self.wait_traffic('-> "C1:BSWV FRQ,2500.000000\\r"')

    def test_a_waveform_file_uploaded_through_the_file_input_downloads_back_equal(self):
        codes = [(i * 37) % 16384 - 8192 for i in range(16384)]
        path = os.path.join(self.directory, "staircase.csv")
        with open(path, "w", encoding="ascii") as file:
            file.write("value\n" + "".join(f"{code}\n" for code in codes))
        self.element("upload-file").send_keys(path)
        self.wait_text("upload-preview-note", "16384 points; header line \"value\" skipped")
        self.assertTrue(self.element("upload-plot").find_elements(By.TAG_NAME, "polyline"), "the preview is plotted")
        self.choose("upload-store", "3 (waveform 52)")
        self.element("upload-button").click()
        self.wait_text("upload-message", 'store 3 "staircase": 16384 points')

        self.choose("download-store", "3 (waveform 52)")
        self.element("download-button").click()
        self.wait_text("download-info", 'store 3 "staircase": 16384 points from -8192 to 8191')
        self.assertTrue(self.element("download-plot").find_elements(By.TAG_NAME, "polyline"))
        self.assertIn("1 ms", self.element("download-plot").text, "the time axis spans the store's period")
        self.element("download-codes").click()
        saved = os.path.join(self.directory, "store-3.csv")
        self.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, "the download")
        with open(saved, newline="", encoding="ascii") as file:
            rows = list(csv.reader(file))
        self.assertEqual(rows[0], ["point", "value"])
        self.assertEqual([int(value) for _, value in rows[1:]], codes)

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
        stored = self.panel.api("/api/stores/7")["codes"]
        self.assertEqual(max(stored), stored[8192])

    def test_a_sweep_and_a_burst_with_their_triggers(self):
        self.open_box("ch1-sweep-box")
        self.type_into("ch1-sweep-start", "1k")
        self.type_into("ch1-sweep-stop", "20k")
        self.choose("ch1-sweep-source", "man")
        self.choose("ch1-sweep-mode", "log")
        self.element("ch1-sweep-apply").click()
        self.wait_text("ch1-mode-message", "sweep sent: start 1000, stop 20000")
        self.element("ch1-trigger-sweep").click()
        self.wait_text("ch1-mode-message", "trigger sent: mode sweep")
        self.wait_traffic('-> "C1:SWWV MTRIG,ON\\r"')

        self.open_box("ch2-burst-box")
        self.type_into("ch2-burst-cycles", "5")
        self.choose("ch2-burst-source", "man")
        self.element("ch2-burst-apply").click()
        self.wait_text("ch2-mode-message", "burst sent: kind ncycle, phase 0, period 0.01, source manual, edge off, cycles 5")
        self.element("ch2-trigger-burst").click()
        self.wait_text("ch2-mode-message", "trigger sent: mode burst")
        self.wait_traffic('-> "C2:BTWV MTRIG,ON\\r"')
        self.assertTrue(any(line.startswith('-> "C2:BTWV') and "TIME,5" in line for line in self.traffic()),
                        self.traffic())

        self.choose("ch2-burst-kind", "gated")
        self.assertFalse(self.element("ch2-burst-cycles").is_displayed(), "a gated burst has no cycles")

    def test_the_panel_in_a_narrow_window_and_its_screenshot(self):
        self.choose("ch1-wave", "square")
        self.type_into("ch1-freq", "1.5k")
        self.wait_text("ch1-freq-readback", "reads 1.5 kHz")
        self.choose("ch1-output", "on")
        self.wait_text("ch1-output-readback", "reads on")
        self.element("source-shape").click()
        self.choose("shape", "sum of harmonics")
        self.wait_text("upload-preview-note", "16384 points")
        self.element("upload-button").click()
        self.wait_text("upload-message", 'store 1 "harmonics"')
        self.element("download-button").click()
        self.wait_text("download-info", 'store 1 "harmonics"')
        height = self.browser.execute_script("return document.documentElement.scrollHeight")
        self.browser.set_window_size(1400, height + 140)
        self.browser.save_screenshot(os.path.join(OUTPUT, "panel-screenshot.png"))

        self.browser.set_window_size(420, 900)
        self.wait_until(lambda: self.browser.execute_script(
            "return document.documentElement.scrollWidth <= document.documentElement.clientWidth"),
            "no sideways scrolling in a narrow window")
        first = self.element("ch1").rect
        second = self.element("ch2").rect
        self.assertGreaterEqual(second["y"], first["y"] + first["height"], "the channels stack")

    def test_without_the_token_the_page_says_so_and_changes_nothing(self):
        self.browser.execute_script("sessionStorage.clear()")
        self.browser.get(f"http://127.0.0.1:{self.panel.port}/")
        self.wait_until(lambda: self.element("token-missing").is_displayed(), "the missing token shown")
        self.wait_until(lambda: "reads" in self.text("ch1-freq-readback"))
        self.type_into("ch1-freq", "2k")
        self.wait_text("ch1-message", "a request that changes something needs the panel's token in X-Panel-Token")
        self.assertEqual(self.panel.api("/api/channels/1")["freq"], 1000)

    def test_the_token_leaves_the_address_bar(self):
        self.assertNotIn("token", self.browser.current_url)
        self.type_into("ch2-freq", "3k")
        self.wait_text("ch2-freq-readback", "reads 3 kHz")


if __name__ == "__main__":
    PROGRAM, OUTPUT = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
