"""One vocabulary in every front end: for each wave, the keys of a channel's
read-back from `vq42xx show --json`, from the panel's GET /api/channels and
from the Python package's read-back as a dict are the same, and so are the
values under them.

Usage: vocabulary_test.py PROGRAM (the Python package on PYTHONPATH, its
library in VQ42XX_LIBRARY)."""
import json
import re
import subprocess
import sys
import time
import unittest
import urllib.request

import vq42xx

PROGRAM = sys.argv.pop(1)
WAVES = [wave.name.lower() for wave in vq42xx.WaveType]


def program_channel(wave: str) -> dict[str, object]:
    script = f"set 1 --wave {wave}\nshow --json\n"
    shown = subprocess.run([PROGRAM, "--visa", "@sim", "run", "-"], input=script, capture_output=True,
                           text=True, check=True).stdout
    channel: dict[str, object] = json.loads(shown)[0]
    channel.pop("modes")
    return channel


class Panel:
    """`vq42xx panel` on the simulator, on a port of its own."""

    def __enter__(self) -> "Panel":
        self.process = subprocess.Popen([PROGRAM, "--visa", "@sim", "panel", "--port", "0"],
                                        stdout=subprocess.PIPE, text=True)
        for _ in range(100):
            line = self.process.stdout.readline()
            found = re.match(r"vq42xx panel: open (http://127\.0\.0\.1:\d+/)#token=([0-9a-f]{32})$", line.strip())
            if found:
                self.base, self.token = found.groups()
                return self
            time.sleep(0.05)
        self.process.kill()
        raise AssertionError("the panel printed no address")

    def __exit__(self, *_: object) -> None:
        self.process.terminate()
        self.process.wait(timeout=10)

    def channel(self, wave: str) -> dict[str, object]:
        request = urllib.request.Request(self.base + "api/channels/1", data=json.dumps({"wave": wave}).encode(),
                                         headers={"Content-Type": "application/json", "X-Panel-Token": self.token})
        urllib.request.urlopen(request, timeout=10).read()
        channel: dict[str, object] = json.load(urllib.request.urlopen(self.base + "api/channels", timeout=10))[0]
        channel.pop("modes")
        return channel


def python_channel(gen: "vq42xx.Generator", wave: str) -> dict[str, object]:
    gen.ch1.wave = wave
    return gen.ch1.read().asdict()


class OneVocabulary(unittest.TestCase):
    def test_every_front_end_reads_a_channel_back_under_the_same_keys(self) -> None:
        with Panel() as panel, vq42xx.open(backend="@sim") as gen:
            for wave in WAVES:
                with self.subTest(wave=wave):
                    shown = program_channel(wave)
                    self.assertEqual(shown["wave"], wave)
                    self.assertEqual(list(panel.channel(wave).items()), list(shown.items()),
                                     "the panel's keys and values are the program's")
                    self.assertEqual(list(python_channel(gen, wave).items()), list(shown.items()),
                                     "the Python package's keys and values are the program's")


if __name__ == "__main__":
    unittest.main()
