"""The wheel's tag: a wheel that carries the library beside the package holds
machine code, so it is tagged for this platform (py3-none-<platform>) and
installs as platform-specific; one that also carries the compiled helpers
(vq42xx._accel, built for one interpreter) is tagged for that interpreter
too (cp311-cp311-<platform>); without either it is pure, py3-none-any."""

from pathlib import Path

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel

_LIBRARY_NAMES = ("libvq42xx.so.1", "libvq42xx.1.dylib", "vq42xx.dll")


_PACKAGE = Path(__file__).resolve().parent / "vq42xx"


def _carries_library() -> bool:
    return any((_PACKAGE / name).exists() for name in _LIBRARY_NAMES)


def _carries_helpers() -> bool:
    return any(_PACKAGE.glob("_accel.*"))


class LibraryDistribution(Distribution):
    """A distribution that counts the carried library as machine code."""

    def has_ext_modules(self) -> bool:
        return _carries_library() or _carries_helpers()


class PlatformWheel(bdist_wheel):
    """bdist_wheel, tagged for any Python 3 on this platform when only the library is carried."""

    def get_tag(self) -> tuple[str, str, str]:
        python, abi, platform = super().get_tag()
        return ("py3", "none", platform) if _carries_library() and not _carries_helpers() else (python, abi, platform)


setup(distclass=LibraryDistribution, cmdclass={"bdist_wheel": PlatformWheel})
