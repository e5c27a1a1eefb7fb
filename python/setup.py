"""The wheel's tag: a wheel that carries the library beside the package holds
machine code, so it is tagged for this platform (py3-none-<platform>) and
installs as platform-specific; without the library it is pure, py3-none-any."""

from pathlib import Path

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel

_LIBRARY_NAMES = ("libvq42xx.so.1", "libvq42xx.1.dylib", "vq42xx.dll")


def _carries_library() -> bool:
    package = Path(__file__).resolve().parent / "vq42xx"
    return any((package / name).exists() for name in _LIBRARY_NAMES)


class LibraryDistribution(Distribution):
    """A distribution that counts the carried library as machine code."""

    def has_ext_modules(self) -> bool:
        return _carries_library()


class PlatformWheel(bdist_wheel):
    """bdist_wheel, tagged for any Python 3 on this platform when the library is carried."""

    def get_tag(self) -> tuple[str, str, str]:
        python, abi, platform = super().get_tag()
        return ("py3", "none", platform) if _carries_library() else (python, abi, platform)


setup(distclass=LibraryDistribution, cmdclass={"bdist_wheel": PlatformWheel})
