"""The package as a user installs it: pip install of the source folder on a
machine where the library is installed, the wheel that the build made with
the library inside, and the install target. Each is installed into a
virtual environment or a prefix of its own and run from there, offline."""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[1]
BUILT_LIBRARY = Path(os.environ.get("VQ42XX_LIBRARY", ""))
WHEEL_DIR = os.environ.get("VQ42XX_WHEEL_DIR")
BUILD_DIR = os.environ.get("VQ42XX_BUILD_DIR")
CMAKE = os.environ.get("VQ42XX_CMAKE", "cmake")
LIBRARY_NAME = "libvq42xx.so.1"
# Whether this build made the compiled helpers, which the wheel and the install then carry.
ACCEL = os.environ.get("VQ42XX_TEST_ACCEL") == "present"

pytestmark = pytest.mark.skipif(
    not sys.platform.startswith("linux") or not BUILT_LIBRARY.is_file(), reason="needs VQ42XX_LIBRARY on Linux"
)

# Where the package and the library came from, whether the compiled helpers
# loaded, and a setting read back.
PROBE = """
import json, vq42xx
from vq42xx import _library
with vq42xx.open(backend="@sim:VQ4210") as gen:
    gen.ch1.frequency = 1234.0
    frequency = gen.ch1.read().frequency
print(json.dumps({"package": vq42xx.__file__, "library": vq42xx.library_path(), "frequency": frequency,
                  "accel": _library.accelerator() is not None}))
"""


def clean_environment(**settings: str) -> dict[str, str]:
    """The environment without the test run's own settings for Python and the loader."""
    dropped = ("VQ42XX_LIBRARY", "VQ42XX_ACCEL", "LD_LIBRARY_PATH", "PYTHONPATH")
    return {key: value for key, value in os.environ.items() if key not in dropped} | settings


def run(command: list[str], **settings: str) -> str:
    done = subprocess.run(command, env=clean_environment(**settings), capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def virtual_environment(directory: Path) -> Path:
    """A virtual environment that sees Debian's packages (setuptools, wheel); its python."""
    run([sys.executable, "-m", "venv", "--system-site-packages", str(directory)])
    return directory / "bin" / "python"


def pip_install(python: Path, what: str) -> None:
    run([str(python), "-m", "pip", "install", "--no-index", "--no-build-isolation", "--no-deps", "-q", what])


def probe(python: Path, cwd: Path, **settings: str) -> dict[str, object]:
    done = subprocess.run(
        [str(python), "-c", PROBE], env=clean_environment(**settings), cwd=cwd, capture_output=True, text=True
    )
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def installed_library(directory: Path) -> Path:
    """A folder holding the built library under its name, as an installed library would be found."""
    library_dir = directory / "lib"
    library_dir.mkdir()
    shutil.copyfile(BUILT_LIBRARY, library_dir / LIBRARY_NAME)
    return library_dir


def test_pip_installs_the_source_folder_over_an_installed_library(tmp_path: Path) -> None:
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("__pycache__", "tests", "build", "*.egg-info"))
    python = virtual_environment(tmp_path / "venv")
    pip_install(python, str(source))

    result = probe(python, tmp_path, LD_LIBRARY_PATH=str(installed_library(tmp_path)))
    assert Path(str(result["package"])).is_relative_to(tmp_path / "venv")
    assert (result["library"], result["frequency"], result["accel"]) == (LIBRARY_NAME, 1234.0, False)


@pytest.mark.skipif(WHEEL_DIR is None, reason="the build made no wheel (VQ42XX_WHEEL_DIR unset)")
def test_the_built_wheel_carries_the_library(tmp_path: Path) -> None:
    wheels = sorted(Path(str(WHEEL_DIR)).glob("vq42xx-*.whl"))
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    tag = f"{interpreter}-{interpreter}" if ACCEL else "py3-none"
    assert [wheel.name.split("-", 2)[2] for wheel in wheels] == [f"{tag}-linux_{os.uname().machine}.whl"]
    python = virtual_environment(tmp_path / "venv")
    pip_install(python, str(wheels[0]))

    result = probe(python, tmp_path)
    package = Path(str(result["package"])).parent
    assert package.is_relative_to(tmp_path / "venv")
    assert (result["library"], result["frequency"], result["accel"]) == (str(package / LIBRARY_NAME), 1234.0, ACCEL)


@pytest.mark.skipif(BUILD_DIR is None, reason="no build folder to install from (VQ42XX_BUILD_DIR unset)")
def test_the_install_target_installs_the_package(tmp_path: Path) -> None:
    prefix = tmp_path / "prefix"
    run([CMAKE, "--install", str(BUILD_DIR), "--component", "python", "--prefix", str(prefix)])
    [init] = prefix.glob("lib/python3*/*-packages/vq42xx/__init__.py")

    result = probe(
        Path(sys.executable), tmp_path, PYTHONPATH=str(init.parents[1]), LD_LIBRARY_PATH=str(installed_library(tmp_path))
    )
    assert (result["package"], result["library"], result["frequency"], result["accel"]) == (
        str(init), LIBRARY_NAME, 1234.0, ACCEL
    )
