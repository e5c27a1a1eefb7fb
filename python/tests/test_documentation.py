"""The example of the package's README runs as shown: what it prints is what
its comments say."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import needs_numpy

SOURCE = Path(__file__).resolve().parents[1]
README = SOURCE / "README.md"


def readme_example() -> str:
    match = re.search(r"```python\n(.*?)```", README.read_text(), re.DOTALL)
    assert match is not None, "the README has no Python example"
    return match.group(1)


@needs_numpy
def test_the_readme_example_prints_what_it_says() -> None:
    example = readme_example()
    environment = os.environ | {"PYTHONPATH": str(SOURCE)}
    done = subprocess.run([sys.executable, "-c", example], env=environment, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    printed = done.stdout.splitlines()
    shown = [line.split("# ", 1)[1] for line in example.splitlines() if "# " in line]
    assert len(printed) == 10
    assert [line for line in printed if not any(line in comment for comment in shown)] == []
