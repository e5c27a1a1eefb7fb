"""Finding and loading the session API's shared library, and the prototypes
of its functions."""

import ctypes
import functools
import importlib
import importlib.util
import os
import sys
import threading
from ctypes import POINTER, c_char, c_char_p, c_double, c_int, c_size_t, c_uint32, c_void_p
from pathlib import Path
from typing import Any

from . import codes
from .errors import LibraryNotFoundError

#: The environment variable that names the library to load, overriding the search.
LIBRARY_VARIABLE = "VQ42XX_LIBRARY"
#: The environment variable that names the file of the compiled helpers
#: (vq42xx._accel) to load instead of those beside the package; empty: none.
ACCEL_VARIABLE = "VQ42XX_ACCEL"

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
STORE_NAME = codes.STORE_NAME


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


class StoreInfoStruct(ctypes.Structure):
    """struct vq42xx_store_info: a store's header, as its recall reply gives it."""

    _fields_ = [
        ("name", c_char * STORE_NAME),
        ("frequency", c_double),
        ("amplitude", c_double),
        ("offset", c_double),
    ]


class ModulationSentStruct(ctypes.Structure):
    """struct vq42xx_modulation_sent."""

    _fields_ = [
        ("state", c_int),
        ("type", c_int),
        ("depth", c_double),
        ("frequency", c_double),
        ("deviation", c_double),
        ("hop_frequency", c_double),
        ("shape", c_int),
        ("source", c_int),
    ]


class SweepSentStruct(ctypes.Structure):
    """struct vq42xx_sweep_sent."""

    _fields_ = [
        ("state", c_int),
        ("start", c_double),
        ("stop", c_double),
        ("time", c_double),
        ("source", c_int),
        ("trigger_output", c_int),
        ("law", c_int),
        ("direction", c_int),
    ]


class BurstSentStruct(ctypes.Structure):
    """struct vq42xx_burst_sent."""

    _fields_ = [
        ("state", c_int),
        ("kind", c_int),
        ("phase", c_double),
        ("period", c_double),
        ("source", c_int),
        ("edge", c_int),
        ("cycles", c_int),
        ("polarity", c_int),
    ]


class ModesStruct(ctypes.Structure):
    """struct vq42xx_modes."""

    _fields_ = [("modulation", ModulationSentStruct), ("sweep", SweepSentStruct), ("burst", BurstSentStruct)]


class RangeStruct(ctypes.Structure):
    """struct vq42xx_range."""

    _fields_ = [
        ("min", c_double),
        ("max", c_double),
        ("default_value", c_double),
        ("key", c_char * 32),
        ("unit", c_char * 8),
        ("description", c_char * 64),
    ]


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
    "vq42xx_Setup": (c_int, [_session, c_int] + [c_void_p] * 7),
    "vq42xx_SendSetup": (c_int, [_session, c_int, c_int] + [c_double] * 5 + [c_int]),
    "vq42xx_set_delay": (c_int, [_session, c_int, c_double]),
    "vq42xx_modulation_off": (c_int, [_session, c_int]),
    "vq42xx_sweep_off": (c_int, [_session, c_int]),
    "vq42xx_burst_off": (c_int, [_session, c_int]),
    "vq42xx_play": (c_int, [_session, c_int, c_int]),
    "vq42xx_wave_settings": (ctypes.c_uint, [c_int]),
    "vq42xx_read_channel": (c_int, [_session, c_int, POINTER(ChannelStruct)]),
    "vq42xx_recall": (c_int, [_session, c_int, _samples, POINTER(StoreInfoStruct)]),
    "vq42xx_modes": (c_int, [_session, c_int, POINTER(ModesStruct)]),
    "vq42xx_code_count": (c_int, [c_int]),
    "vq42xx_code_name": (c_char_p, [c_int, c_int]),
    "vq42xx_code_of": (c_int, [c_int, _text]),
    "vq42xx_range": (c_int, [_text, c_int, c_int, POINTER(RangeStruct)]),
    "vq42xx_check": (c_int, [_text, c_int, c_int, c_double, _buffer, c_size_t]),
    "vq42xx_refusal_text": (c_int, [_session, c_int, _buffer, c_size_t]),
    "vq42xx_record": (c_int, [_session, _text]),
    "vq42xx_volts_scale": (c_int, [c_void_p, c_size_t, POINTER(c_double), POINTER(c_double)]),
    "vq42xx_volts_to_codes": (c_int, [c_void_p, c_size_t, c_double, c_double, _samples, POINTER(c_size_t)]),
    "vq42xx_codes_to_volts": (c_int, [_samples, c_double, c_double, c_void_p]),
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


def settings_of(bits: int) -> tuple[str, ...]:
    """The names of the settings in `bits` (VQ42XX_HAS_*), in the order of the fields."""
    return tuple(name for name, bit in codes.SETTING_BITS.items() if bits & bit)


def wave_settings(wave: int) -> tuple[str, ...]:
    """The names of the settings `wave` has, from the library."""
    return settings_of(library().vq42xx_wave_settings(wave))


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


@functools.cache
def accelerator() -> Any:
    """The compiled helpers of the hot paths (vq42xx._accel), or None where
    they are not built; the file named by VQ42XX_ACCEL when it is set (empty:
    none), whose failure to load raises."""
    chosen = os.environ.get(ACCEL_VARIABLE)
    if chosen is None:
        try:
            return importlib.import_module("vq42xx._accel")
        except ImportError:
            return None
    if not chosen:
        return None
    where = importlib.util.spec_from_file_location("vq42xx._accel", chosen)
    if where is None or where.loader is None:
        raise ImportError(f"{ACCEL_VARIABLE}={chosen}: not a module")
    module = importlib.util.module_from_spec(where)
    where.loader.exec_module(module)
    return module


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
