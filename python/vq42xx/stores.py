"""The ten user stores of arbitrary waveforms: uploads from sample codes or
volts, downloads as a NumPy int16 array where NumPy is installed, else as a
list. Other sequences become C ints in pure Python; the range of the codes
is checked and they are copied into the store's C ints by the compiled
helpers where they are built, else by NumPy or Python."""

import ctypes
import math
import operator
import threading
from array import array
from collections.abc import Iterator, Sequence
from typing import TYPE_CHECKING, Any

from . import _library
from ._calls import Operation, Parameter, Session, ascii_text
from ._guard import Guarded, Record
from ._library import StoreInfoStruct
from .codes import (
    ARB_POINTS,
    SAMPLE_MAX,
    SAMPLE_MIN,
    STORE_FIRST,
    STORE_INDEX_BASE,
    STORE_LAST,
    VOLTS_POINTS_MAX,
    VOLTS_POINTS_MIN,
    Quantity,
    WaveType,
)
from .errors import ArgumentError

if TYPE_CHECKING:
    from .channel import Channel

try:
    import numpy
except ImportError:
    numpy = None  # type: ignore[assignment]



def __getattr__(name: str) -> float:
    """MIN_AMPLITUDE: the smallest amplitude a store takes, volts
    peak-to-peak, from the library's range (read on first use)."""
    if name == "MIN_AMPLITUDE":
        found = _library.RangeStruct()
        _library.library().vq42xx_range(None, Quantity.AMPLITUDE, -1, ctypes.byref(found))
        return float(found.min)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")

_STORE = Parameter("store", f"{STORE_FIRST} to {STORE_LAST}")
_NAME = Parameter("name", "ASCII text without commas, control characters or the text WAVEDATA in any case")
_STORE_FREQUENCY = Parameter("frequency", "a finite number, hertz")
_STORE_AMPLITUDE = Parameter("amplitude", "a finite number, volts peak-to-peak")
_STORE_OFFSET = Parameter("offset", "a finite number, volts")
_SAMPLES = Parameter(
    "samples", f"{ARB_POINTS} whole sample codes from {SAMPLE_MIN} to {SAMPLE_MAX}, in a sequence or an integer array"
)
_VOLTS = Parameter("volts", "a sequence or a one-dimensional array of real numbers, volts")
_BUFFER = Parameter("buffer", "the address of the points")

_ARB_STORES = Operation(
    "vq42xx_ArbStores", (_STORE, _NAME, _STORE_FREQUENCY, _STORE_AMPLITUDE, _STORE_OFFSET, _SAMPLES), (0, 1, 2, 3, 4)
)
_ARB_RECALL = Operation("vq42xx_ArbRecall", (_STORE, _BUFFER), (0,))
_RECALL = Operation("vq42xx_recall", (_STORE, _BUFFER, _BUFFER), (0,))
_PLAY_CHANNEL = Parameter("channel", "1, 2 or a Channel")
_PLAY = Operation("vq42xx_play", (_PLAY_CHANNEL, _STORE), (0, 1))


def _is_array(values: Any) -> bool:
    return numpy is not None and isinstance(values, numpy.ndarray)


def _codes_inside(points: Any) -> bool:
    """Whether every value of the integer array or array of C ints `points` is a sample code."""
    if _is_array(points):
        # The reductions themselves (the methods min() and max() add a layer),
        # compared as Python ints (a NumPy scalar compares slowly).
        return int(numpy.minimum.reduce(points)) >= SAMPLE_MIN and int(numpy.maximum.reduce(points)) <= SAMPLE_MAX
    inside: bool = min(points) >= SAMPLE_MIN and max(points) <= SAMPLE_MAX
    return inside


_ARRAY_SHAPE = (ARB_POINTS,)


def _points_of(samples: Any) -> Any:
    """The 16384 values of `samples` as an integer array (NumPy's as given, a
    sequence of whole numbers as an array of C ints); their range is not yet
    checked."""
    if _is_array(samples):
        if samples.dtype.kind not in "iu" or samples.shape != _ARRAY_SHAPE:
            raise _SAMPLES.refuse(samples)
        return samples
    try:
        # Element by element, also for bytes and arrays, whose own conversions
        # would take their memory as it is; a list by the faster way.
        points = array("i", samples if isinstance(samples, list) else iter(samples))
    except (TypeError, OverflowError):
        raise _SAMPLES.refuse(samples) from None
    if len(points) != ARB_POINTS:
        raise _SAMPLES.refuse(samples)
    return points


def _address(points: Any) -> int:
    """The address of the C ints of an array made by this module."""
    address: int = points.ctypes.data if _is_array(points) else points.buffer_info()[0]
    return address


def _volt_buffer(volts: Any) -> Any:
    """The values of `volts` as C doubles side by side: a float array for an
    array, else an array of the module array."""
    try:
        if _is_array(volts):
            values = numpy.ascontiguousarray(volts, dtype=numpy.float64)
            if values.ndim == 1:
                return values
        elif not isinstance(volts, (str, bytes)):
            return array("d", volts)
    except (TypeError, ValueError):
        pass
    raise _VOLTS.refuse(volts)


def _address_of(values: Any) -> int:
    address: int = values.ctypes.data if _is_array(values) else values.buffer_info()[0]
    return address


def _volts_refused(status: int, values: Any, first_bad: int, amplitude: float, offset: float) -> ArgumentError:
    """The refusal of vq42xx_volts_scale or vq42xx_volts_to_codes, by its argument code."""
    if status == -1:
        value = float(values[first_bad])
        low, high = offset - amplitude / 2, offset + amplitude / 2
        reason = "not finite" if not math.isfinite(value) else f"outside {low:g} .. {high:g} V (offset +- amplitude / 2)"
        return ArgumentError("volts", value, f"volts[{first_bad}] = {value!r} refused: {reason}", status)
    if status == -2:
        return ArgumentError("volts", values, f"volts refused: {len(values)} points, {_POINTS}", status)
    name, value = ("amplitude", amplitude) if status == -3 else ("offset", offset)
    return ArgumentError(name, value, f"{name} = {value!r} refused: {_SCALE[name]}", status)


_POINTS = f"{VOLTS_POINTS_MIN} to {VOLTS_POINTS_MAX:,} taken"
_SCALE = {"amplitude": "a finite positive number of volts peak-to-peak", "offset": "a finite number of volts"}


def _real(name: str, value: float | None) -> float:
    """`value`, or NaN for None: the library derives it."""
    try:
        return math.nan if value is None else float(value)
    except (TypeError, ValueError):
        raise ArgumentError(name, value, _SCALE[name]) from None


def codes_of_volts(
    volts: Sequence[float] | Any, amplitude: float | None = None, offset: float | None = None
) -> tuple[Any, float, float]:
    """The 16384 sample codes of a waveform given in volts (2 to 4,194,304
    points, equally spaced in time, resampled linearly by the library), and
    the amplitude and offset they are scaled by: those given, or derived from
    the extremes (the offset their middle, the amplitude their distance, at
    least the store's lowest). Code c stands for offset + c / 8191 *
    amplitude / 2. A NumPy array gives a NumPy array of codes, else a list."""
    values = _volt_buffer(volts)
    codes, scale = _codes_of(values, _real("amplitude", amplitude), _real("offset", offset))
    return (codes if numpy is not None and _is_array(volts) else list(codes)), scale[0], scale[1]


def _codes_of(values: Any, amplitude: float, offset: float) -> tuple[Any, tuple[float, float]]:
    """The codes of `values` in a buffer of C ints, and the amplitude and offset used."""
    library = _library.library()
    count, address = len(values), _address_of(values)
    derived_amplitude, derived_offset = ctypes.c_double(amplitude), ctypes.c_double(offset)
    status = library.vq42xx_volts_scale(address, count, ctypes.byref(derived_amplitude), ctypes.byref(derived_offset))
    if status:
        # The scale names no index: the first value that is not finite is the one refused.
        not_finite = next((index for index, value in enumerate(values) if not math.isfinite(value)), 0)
        raise _volts_refused(status, values, not_finite, amplitude, offset)
    amplitude, offset = derived_amplitude.value, derived_offset.value
    codes, first_bad = _codes_buffer(), ctypes.c_size_t(count)
    status = library.vq42xx_volts_to_codes(address, count, amplitude, offset, _address(codes), ctypes.byref(first_bad))
    if status:
        raise _volts_refused(status, values, first_bad.value, amplitude, offset)
    return codes, (amplitude, offset)


class StoreInfo(Record):
    """A store's header, as its recall reply gives it.

    Attributes:
        name: the waveform's name.
        frequency (Hz), amplitude (Vpp), offset (V): as stored with it.
    """

    __slots__ = ("name", "frequency", "amplitude", "offset")
    name: str
    frequency: float
    amplitude: float
    offset: float

    def __init__(self, name: str, frequency: float, amplitude: float, offset: float) -> None:
        super().__init__(name, frequency, amplitude, offset)


def _codes_buffer() -> Any:
    """Room for the 16384 codes of a store, as C ints."""
    return numpy.empty(ARB_POINTS, dtype=numpy.intc) if numpy is not None else array("i", [0]) * ARB_POINTS


class _Room:
    """A store's codes as C ints, its address ready for the C functions,
    reused by the transfers of arrays one at a time under its lock."""

    __slots__ = ("codes", "pointer", "lock")

    def __init__(self) -> None:
        self.codes = _codes_buffer()
        self.pointer = ctypes.c_void_p(_address(self.codes))
        self.lock = threading.Lock()


class Store(Guarded):
    """One user store, gen.stores[number] with number 1 to 10.

    Uploads and downloads raise as the channel's settings do.

    Attributes:
        number: the store's number, 1 to 10.
    """

    __slots__ = ("_session", "_room", "_recall_at", "number")
    _session: Session
    _room: _Room
    _recall_at: int  # vq42xx_ArbRecall's address for the compiled helpers, else 0
    number: int

    def __init__(self, session: Session, number: int) -> None:
        object.__setattr__(self, "_session", session)
        object.__setattr__(self, "_room", _Room())
        object.__setattr__(self, "_recall_at", 0 if session.accel is None else session.address(_ARB_RECALL.function))
        object.__setattr__(self, "number", number)

    def __repr__(self) -> str:
        return f"<vq42xx.Store {self.number} of session {self._session.handle}>"

    @property
    def index(self) -> int:
        """The waveform index that selects this store on a channel (50 to 59)."""
        return STORE_INDEX_BASE + self.number

    def upload(
        self,
        samples: Sequence[int] | Any,
        *,
        name: str = "",
        frequency: float = 1000.0,
        amplitude: float = 4.0,
        offset: float = 0.0,
    ) -> None:
        """Stores 16384 sample codes (-8192 to 8191), from a sequence of whole
        numbers or a NumPy integer array, with the name (ASCII, no comma, no
        control character, not holding WAVEDATA in any case, which a download
        would take for the start of the samples), frequency (hertz), amplitude
        (volts peak-to-peak) and offset (volts) the store's header carries."""
        points = _points_of(samples)
        room = self._room
        with room.lock:
            if not self._fill(room, points):
                raise _SAMPLES.refuse(samples)
            self._store(room.pointer, name, frequency, amplitude, offset)

    def _fill(self, room: "_Room", points: Any) -> bool:
        """Puts the 16384 integers `points` into the room as C ints when all
        are sample codes; whether they are."""
        accel = self._session.accel
        inside: bool | None = None if accel is None else accel.widen(points, room.codes)
        if inside is None:  # not built, or not an array it reads (another byte order, not side by side)
            inside = _codes_inside(points)
            if inside:
                room.codes[:] = points
        return inside

    def upload_volts(
        self,
        volts: Sequence[float] | Any,
        *,
        name: str = "",
        frequency: float = 1000.0,
        amplitude: float | None = None,
        offset: float | None = None,
    ) -> None:
        """Stores a waveform given in volts: 2 to 4,194,304 points (a sequence
        or a NumPy array) equally spaced over one period, resampled to 16384
        by the library, scaled by `amplitude` and `offset` (volts; derived
        from the extremes when not given) as codes_of_volts describes. A value
        outside offset +- amplitude / 2 is refused."""
        values = _volt_buffer(volts)
        codes, (amplitude, offset) = _codes_of(values, _real("amplitude", amplitude), _real("offset", offset))
        self._store(_address(codes), name, frequency, amplitude, offset)

    def _store(self, points: Any, name: str, frequency: float, amplitude: float, offset: float) -> None:
        """Stores the codes at address `points` with the header."""
        encoded_name = ascii_text(name, _NAME)
        status = self._session.call(_ARB_STORES, self.number, encoded_name, frequency, amplitude, offset, points)
        if status:
            self._session.outcome(status, "samples", points, _ARB_STORES.function)

    def download(self) -> Any:
        """The store's 16384 sample codes (-8192 to 8191): a NumPy int16 array
        where NumPy is installed, else a list of ints."""
        room = self._room
        with room.lock:
            session = self._session
            if numpy is None or session.accel is None:
                session.call(_ARB_RECALL, self.number, room.pointer)
                return room.codes.astype(numpy.int16) if numpy is not None else room.codes.tolist()
            points = numpy.empty(ARB_POINTS, dtype=numpy.int16)
            status = session.accel.recall(self._recall_at, session.handle, self.number, room.codes, points)
            if status:
                session.outcome(status, "store", self.number, _ARB_RECALL.function)
            return points

    @property
    def info(self) -> StoreInfo:
        """The store's header: name, frequency, amplitude and offset (one recall)."""
        return self._recall()[1]

    def download_volts(self) -> tuple[Any, Any]:
        """The store's waveform as times (seconds, one period at the store's
        frequency) and volts (by its amplitude and offset), 16384 of each:
        NumPy float arrays where NumPy is installed, else lists."""
        points, info = self._recall()
        volts = numpy.empty(ARB_POINTS) if numpy is not None else array("d", [0.0]) * ARB_POINTS
        status = self._session.library.vq42xx_codes_to_volts(_address(points), info.amplitude, info.offset, _address(volts))
        if status:
            self._session.outcome(status, "store", self.number, "vq42xx_codes_to_volts")
        step = 1.0 / (ARB_POINTS * info.frequency)
        if numpy is not None:
            return numpy.arange(ARB_POINTS) * step, volts
        return [point * step for point in range(ARB_POINTS)], volts.tolist()

    def play(self, channel: "int | Channel") -> None:
        """Plays the store on `channel` (1, 2 or a Channel): selects its
        waveform, then switches the channel's wave to arb."""
        number = channel if isinstance(channel, int) else channel.number
        if number not in (1, 2) or isinstance(number, bool):
            raise _PLAY_CHANNEL.refuse(channel)
        status = self._session.call(_PLAY, number - 1, self.number)
        played = self._session.channels[number - 1]()
        if played is not None:
            played._learn(WaveType.ARB)
        if status:
            self._session.outcome(status, "channel", channel, _PLAY.function)

    def _recall(self) -> tuple[Any, StoreInfo]:
        points, raw = _codes_buffer(), StoreInfoStruct()
        self._session.call(_RECALL, self.number, _address(points), ctypes.byref(raw))
        name = raw.name.decode("latin-1")
        return points, StoreInfo(name, raw.frequency, raw.amplitude, raw.offset)


class Stores(Guarded):
    """The ten user stores of a generator, indexed by their numbers 1 to 10."""

    __slots__ = ("_session", "_stores")
    _session: Session
    _stores: tuple[Store, ...]

    def __init__(self, session: Session) -> None:
        stores = tuple(Store(session, number) for number in range(STORE_FIRST, STORE_LAST + 1))
        object.__setattr__(self, "_session", session)
        object.__setattr__(self, "_stores", stores)

    def __getitem__(self, number: int) -> Store:
        """The store of `number`, 1 to 10; IndexError with the library's
        reason for any other number."""
        if isinstance(number, int) and STORE_FIRST <= number <= STORE_LAST:
            return self._stores[number - STORE_FIRST]
        try:
            self._session.refuse_unless_accepted("store", Quantity.STORE, number)
        except ArgumentError as refused:
            raise IndexError(str(refused)) from None
        return self[int(number)]

    def __len__(self) -> int:
        return len(self._stores)

    def __iter__(self) -> Iterator[Store]:
        return iter(self._stores)
