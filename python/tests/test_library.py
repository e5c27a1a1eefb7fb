"""Finding the library: from VQ42XX_LIBRARY, from beside the package, through
the system's loader, and the error that names where it looked. Each case
runs in a Python of its own, with the package copied where the case needs it."""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import vq42xx

PACKAGE = Path(vq42xx.__file__).resolve().parent
BUILT_LIBRARY = Path(os.environ.get("VQ42XX_LIBRARY", ""))
LIBRARY_NAME = "libvq42xx.so.1"

pytestmark = pytest.mark.skipif(
    not sys.platform.startswith("linux") or not BUILT_LIBRARY.is_file(), reason="needs VQ42XX_LIBRARY on Linux"
)

# Prints where the library came from, and what it says of the simulator, or
# the error that loading it raised.
PROBE = """
import json, vq42xx
try:
    print(json.dumps({"path": vq42xx.library_path(), "version": vq42xx.library_version(),
                      "found": vq42xx.find("@sim")}))
except vq42xx.LibraryNotFoundError as error:
    print(json.dumps({"error": str(error)}))
"""


def copy_package(destination: Path, with_library: bool) -> Path:
    """A copy of the package in `destination`, the built library beside it when asked."""
    package = destination / "vq42xx"
    shutil.copytree(PACKAGE, package, ignore=shutil.ignore_patterns("__pycache__", "*.so*"))
    if with_library:
        shutil.copyfile(BUILT_LIBRARY, package / LIBRARY_NAME)
    return package


def probe(package_parent: Path, **environment: str) -> dict[str, object]:
    """What PROBE prints, run with the package of `package_parent` and only
    the given loader settings in the environment."""
    env = {key: value for key, value in os.environ.items() if key not in ("VQ42XX_LIBRARY", "LD_LIBRARY_PATH")}
    env |= {"PYTHONPATH": str(package_parent), "PYTHONDONTWRITEBYTECODE": "1"} | environment
    done = subprocess.run(
        [sys.executable, "-c", PROBE], env=env, cwd=package_parent, capture_output=True, text=True, check=True
    )
    return json.loads(done.stdout)


def loaded(path: str) -> dict[str, object]:
    return {"path": path, "version": vq42xx.__version__, "found": ["USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR"]}


def test_the_variable_names_the_library(tmp_path: Path) -> None:
    copy_package(tmp_path, with_library=False)
    chosen = tmp_path / "elsewhere" / "any-name.so"
    chosen.parent.mkdir()
    shutil.copyfile(BUILT_LIBRARY, chosen)
    assert probe(tmp_path, VQ42XX_LIBRARY=str(chosen)) == loaded(str(chosen))


def test_the_variable_wins_over_the_library_beside_the_package(tmp_path: Path) -> None:
    copy_package(tmp_path, with_library=True)
    missing = tmp_path / "missing.so"
    result = probe(tmp_path, VQ42XX_LIBRARY=str(missing))
    assert f"VQ42XX_LIBRARY={missing}" in str(result["error"])


def test_the_library_beside_the_package(tmp_path: Path) -> None:
    package = copy_package(tmp_path, with_library=True)
    assert probe(tmp_path) == loaded(str(package / LIBRARY_NAME))


def test_the_library_on_the_loaders_path(tmp_path: Path) -> None:
    copy_package(tmp_path, with_library=False)
    library_dir = tmp_path / "lib"
    library_dir.mkdir()
    shutil.copyfile(BUILT_LIBRARY, library_dir / LIBRARY_NAME)
    assert probe(tmp_path, LD_LIBRARY_PATH=str(library_dir)) == loaded(LIBRARY_NAME)


def test_no_library_names_every_place_it_looked(tmp_path: Path) -> None:
    package = copy_package(tmp_path, with_library=False)
    error = str(probe(tmp_path)["error"])
    assert "VQ42XX_LIBRARY: not set" in error
    assert str(package / LIBRARY_NAME) in error
    assert f"the system's loader paths ({LIBRARY_NAME})" in error
