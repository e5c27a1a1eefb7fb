"""vq42xx: Python access to the VQ4210 (25 MHz) and VQ4220 (50 MHz)
two-channel function and arbitrary waveform generators, over the session API
of the libvq42xx driver library.

    import vq42xx

    with vq42xx.open(backend="@sim") as gen:
        gen.ch1.configure(vq42xx.WaveType.SQUARE, 1e3, 2.0, duty=25.0, output=True)
        print(gen.ch1.read())

The library is loaded on first use: from the path in the environment variable
VQ42XX_LIBRARY when it is set, else from beside this package (where a wheel
built with the library carries it), else through the system's loader
(libvq42xx.so.1, vq42xx.dll).
"""

from ._library import library_path
from .channel import Channel, ChannelSetup
from .codes import (
    ARB_POINTS,
    SAMPLE_MAX,
    SAMPLE_MIN,
    STORE_FIRST,
    STORE_LAST,
    BurstPolarity,
    BurstType,
    ModeState,
    ModulationShape,
    ModulationType,
    Status,
    SweepDirection,
    SweepLaw,
    SweepMode,
    SwitchState,
    TraceDirection,
    TriggerEdge,
    TriggerSource,
    WaveType,
)
from .errors import ArgumentError, Error, LibraryNotFoundError, SettingError, VisaError, VisaWarning
from .generator import (
    Generator,
    Identity,
    Reply,
    backend_failure,
    find,
    library_version,
    open,
    status_name,
    status_text,
)
from .modes import Burst, Modes, Modulation, SentMode, Sweep
from .stores import Store, StoreInfo, Stores, codes_of_volts

__version__ = "1.1.0"


def __getattr__(name: str) -> float:
    """MIN_AMPLITUDE, from the library on first use (see vq42xx.stores)."""
    if name == "MIN_AMPLITUDE":
        from . import stores

        return stores.MIN_AMPLITUDE
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


__all__ = [
    "ARB_POINTS",
    "MIN_AMPLITUDE",
    "SAMPLE_MAX",
    "SAMPLE_MIN",
    "STORE_FIRST",
    "STORE_LAST",
    "ArgumentError",
    "Burst",
    "BurstPolarity",
    "BurstType",
    "Channel",
    "ChannelSetup",
    "Error",
    "Generator",
    "Identity",
    "LibraryNotFoundError",
    "ModeState",
    "Modes",
    "Modulation",
    "ModulationShape",
    "ModulationType",
    "Reply",
    "SentMode",
    "SettingError",
    "Status",
    "Store",
    "StoreInfo",
    "Stores",
    "Sweep",
    "SweepDirection",
    "SweepLaw",
    "SweepMode",
    "SwitchState",
    "TraceDirection",
    "TriggerEdge",
    "TriggerSource",
    "VisaError",
    "VisaWarning",
    "WaveType",
    "backend_failure",
    "codes_of_volts",
    "find",
    "library_path",
    "library_version",
    "open",
    "status_name",
    "status_text",
]
