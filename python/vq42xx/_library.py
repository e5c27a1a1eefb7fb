"""Finding and loading the session API's shared library, and the prototypes
of its functions."""

import ctypes
import os
import sys
import threading
from ctypes import POINTER, c_char, c_char_p, c_double, c_int, c_size_t, c_uint32, c_void_p
from pathlib import Path
from typing import Any

from .errors import LibraryNotFoundError

#: The environment variable that names the library to load, overriding the search.
LIBRARY_VARIABLE = "VQ42XX_LIBRARY"

if sys.platform == "win32":
    LIBRARY_NAME = "vq42xx.dll"
    # 32-bit Windows exports the functions as __stdcall.
    _Loader: Any = ctypes.WinDLL
    FUNCTION_TYPE: Any = ctypes.WINFUNCTYPE
elif sys.platform == "darwin":
    LIBRARY_NAME = "libvq42xx.1.dylib"
    _Loader = ctypes.CDLL
    FUNCTION_TYPE = ctypes.CFUNCTYPE
else:
    LIBRARY_NAME = "libvq42xx.so.1"
    _Loader = ctypes.CDLL
    FUNCTION_TYPE = ctypes.CFUNCTYPE

IDENTITY_FIELD = 100
RESOURCE_NAME = 256


class IdentityStruct(ctypes.Structure):
    """struct vq42xx_identity."""

    _fields_ = [
        ("resource", c_char * RESOURCE_NAME),
        ("maker", c_char * IDENTITY_FIELD),
        ("model", c_char * IDENTITY_FIELD),
        ("serial", c_char * IDENTITY_FIELD),
        ("firmware", c_char * IDENTITY_FIELD),
        ("max_frequency", c_double),
    ]


class SetupStruct(ctypes.Structure):
    """The outputs of vq42xx_Setup, side by side; their addresses are passed."""

    _fields_ = [
        ("wave", c_int),
        ("state", c_int),
        ("frequency", c_double),
        ("amplitude", c_double),
        ("offset", c_double),
        ("phase", c_double),
        ("duty", c_double),
    ]


class ChannelStruct(ctypes.Structure):
    """struct vq42xx_channel: a channel's read-back, every setting in its own
    field; `settings` has the HAS_* bits of the settings the wave has."""

    _fields_ = [
        ("wave", c_int),
        ("frequency", c_double),
        ("amplitude", c_double),
        ("offset", c_double),
        ("phase", c_double),
        ("duty", c_double),
        ("symmetry", c_double),
        ("delay", c_double),
        ("stdev", c_double),
        ("mean", c_double),
        ("output", c_int),
        ("settings", ctypes.c_uint),
    ]


#: The bits of ChannelStruct.settings, by the setting's name, in the order of the fields.
SETTING_BITS = {
    name: 1 << bit
    for bit, name in enumerate(("frequency", "amplitude", "offset", "phase", "duty", "symmetry", "delay", "stdev", "mean"))
}
#: The unit of each setting.
SETTING_UNITS = {
    "frequency": "Hz",
    "amplitude": "Vpp",
    "offset": "V",
    "phase": "deg",
    "duty": "%",
    "symmetry": "%",
    "delay": "s",
    "stdev": "V",
    "mean": "V",
}
_PERIODIC = SETTING_BITS["frequency"] | SETTING_BITS["amplitude"] | SETTING_BITS["offset"]
_WAVE_SETTINGS = (
    _PERIODIC | SETTING_BITS["phase"],
    _PERIODIC | SETTING_BITS["phase"] | SETTING_BITS["duty"],
    _PERIODIC | SETTING_BITS["phase"] | SETTING_BITS["symmetry"],
    _PERIODIC | SETTING_BITS["duty"] | SETTING_BITS["delay"],
    SETTING_BITS["stdev"] | SETTING_BITS["mean"],
    _PERIODIC | SETTING_BITS["phase"],
    SETTING_BITS["offset"],
)


def wave_settings(wave: int) -> int:
    """The bits of the settings that `wave` has."""
    return _WAVE_SETTINGS[wave]


def settings_of(bits: int) -> tuple[str, ...]:
    """The names of the settings in `bits`, in the order of SETTING_BITS."""
    return tuple(name for name, bit in SETTING_BITS.items() if bits & bit)


def channel_of_setup(setup: "SetupStruct") -> ChannelStruct:
    """The read-back of vq42xx_Setup in the fields of ChannelStruct: for a
    pulse the phase is the delay, for a ramp the duty the symmetry, for noise
    the amplitude and offset the standard deviation and the mean."""
    bits = wave_settings(setup.wave)
    channel = ChannelStruct(wave=setup.wave, output=setup.state, settings=bits)
    sources = {
        "frequency": setup.frequency,
        "amplitude": setup.amplitude,
        "offset": setup.offset,
        "phase": setup.phase,
        "duty": setup.duty,
        "symmetry": setup.duty,
        "delay": setup.phase,
        "stdev": setup.amplitude,
        "mean": setup.offset,
    }
    for name in settings_of(bits):
        setattr(channel, name, sources[name])
    return channel


#: The offsets of the outputs of vq42xx_Setup in SetupStruct, in parameter order.
SETUP_OFFSETS = tuple(
    getattr(SetupStruct, name).offset for name in ("wave", "frequency", "amplitude", "offset", "phase", "duty", "state")
)

#: vq42xx_trace_handler: context, direction, bytes, count, status.
TraceHandler = FUNCTION_TYPE(None, c_void_p, c_int, POINTER(c_char), c_size_t, c_int)

_session = c_uint32
_text = c_char_p
_buffer = POINTER(c_char)
_samples = c_void_p  # the address of 16384 C ints

# Return type and argument types of every function of vq42xx.h.
_PROTOTYPES: dict[str, tuple[Any, list[Any]]] = {
    "vq42xx_status_text": (c_char_p, [c_int]),
    "vq42xx_status_name": (c_char_p, [c_int]),
    "vq42xx_version": (c_char_p, []),
    "vq42xx_find": (c_int, [_text, _buffer, c_size_t, POINTER(c_int)]),
    "vq42xx_backend_failure": (c_int, [_text, _buffer, c_size_t]),
    "vq42xx_open": (c_int, [_text, _text, POINTER(_session)]),
    "vq42xx_close": (c_int, [_session]),
    "vq42xx_identity": (c_int, [_session, POINTER(IdentityStruct)]),
    "vq42xx_set_timeout": (c_int, [_session, c_uint32]),
    "vq42xx_write": (c_int, [_session, _text]),
    "vq42xx_query": (c_int, [_session, _text, _buffer, c_size_t, POINTER(c_size_t)]),
    "vq42xx_set_trace": (c_int, [_session, TraceHandler, c_void_p]),
    "vq42xx_ConfigMain": (c_int, [_session, c_int, c_int]),
    "vq42xx_MainFreq": (c_int, [_session, c_int, c_double]),
    "vq42xx_MainAmplitude": (c_int, [_session, c_int, c_int, c_double]),
    "vq42xx_MainOffset": (c_int, [_session, c_int, c_int, c_double]),
    "vq42xx_MainSym": (c_int, [_session, c_int, c_int, c_double]),
    "vq42xx_MainPhase": (c_int, [_session, c_int, c_double]),
    "vq42xx_ArbSelect": (c_int, [_session, c_int, c_int]),
    "vq42xx_setModulation": (c_int, [_session, c_int, c_int, c_double, c_double, c_double, c_int, c_int]),
    "vq42xx_setSweep": (c_int, [_session, c_int, c_double, c_double, c_double, c_int, c_int, c_int, c_int]),
    "vq42xx_setBurst": (c_int, [_session, c_int, c_int, c_double, c_int, c_double, c_int, c_int, c_int]),
    "vq42xx_MainOut": (c_int, [_session, c_int, c_int]),
    "vq42xx_trigSweep": (c_int, [_session, c_int]),
    "vq42xx_trigBurst": (c_int, [_session, c_int]),
    "vq42xx_check_store_name": (c_int, [_text]),
    "vq42xx_ArbStores": (c_int, [_session, c_int, _text, c_double, c_double, c_double, _samples]),
    "vq42xx_ArbRecall": (c_int, [_session, c_int, _samples]),
    "vq42xx_Setup": (c_int, [_session, c_int] + [c_void_p] * 7),  # addresses in a SetupStruct
    "vq42xx_SendSetup": (c_int, [_session, c_int, c_int] + [c_double] * 5 + [c_int]),
}


def _declare(library: Any) -> Any:
    for name, (restype, argtypes) in _PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


def _places() -> tuple[list[tuple[str, str]], list[str]]:
    """The places to load from, in order, each with how it was chosen; and
    what was noted before trying them."""
    chosen = os.environ.get(LIBRARY_VARIABLE)
    if chosen:
        return [(chosen, f"{LIBRARY_VARIABLE}={chosen}")], []
    beside = str(Path(__file__).resolve().parent / LIBRARY_NAME)
    places = [(beside, f"beside the package ({beside})"), (LIBRARY_NAME, f"the system's loader paths ({LIBRARY_NAME})")]
    return places, [f"{LIBRARY_VARIABLE}: not set"]


def _load() -> tuple[Any, str]:
    places, notes = _places()
    for path, place in places:
        try:
            return _declare(_Loader(path)), path
        except (OSError, AttributeError) as error:
            notes.append(f"{place}: {error}")
    raise LibraryNotFoundError("the vq42xx library could not be loaded:\n  " + "\n  ".join(notes))


_lock = threading.Lock()
_loaded: tuple[Any, str] | None = None


def fast_library() -> Any:
    """The library a second time, its functions without argument types: the
    package's hot paths convert the arguments themselves, beforehand."""
    library()
    assert _loaded is not None
    global _fast
    if _fast is None:
        _fast = _Loader(_loaded[1])
    return _fast


_fast: Any = None


def library() -> Any:
    """The loaded library with every prototype declared; loads it on first use."""
    global _loaded
    if _loaded is None:
        with _lock:
            if _loaded is None:
                _loaded = _load()
    return _loaded[0]


def library_path() -> str:
    """The path, or the bare name given to the system's loader, that the library was loaded from."""
    library()
    assert _loaded is not None
    return _loaded[1]
