"""Finding and opening instruments, and the Generator that an open session is."""

import ctypes
import math
import os
import threading
from collections.abc import Callable
import warnings
import weakref
from types import TracebackType
from typing import Any

from . import _library
from ._calls import Operation, Parameter, Session, ascii_text, check, describe_status, path_text
from ._guard import Guarded, Record, no_such_attribute
from .channel import Channel
from .codes import Status, TraceDirection
from .errors import VisaError
from .stores import Stores

_RESOURCE = Parameter("resource", "a VISA resource name in ASCII, or None for the first instrument found")
_BACKEND = Parameter("backend", "@sim, @sim:<models>, @usb or the path of a VISA library, or None for VQ4210_VISA")
_TEXT = Parameter("text", "ASCII text or bytes without a zero byte")
_TIMEOUT = Parameter("timeout", "seconds, from 0 to 4294967.294, or math.inf for none")
_MAX_LENGTH = Parameter("max_length", "a whole number of bytes, at least 0")
_OUT = Parameter("result", "where the C function stores its result")
_HANDLER = Parameter("handler", "a callable, or None")

_FIND = Operation("vq42xx_find", (_BACKEND, _OUT, _OUT, _OUT), (1, 2, 3))
_OPEN = Operation("vq42xx_open", (_RESOURCE, _BACKEND, _OUT), (2,))
_IDENTITY = Operation("vq42xx_identity", (_OUT,), (0,))
_SET_TIMEOUT = Operation("vq42xx_set_timeout", (_TIMEOUT,), ())
_WRITE = Operation("vq42xx_write", (_TEXT,), (0,))
_QUERY = Operation("vq42xx_query", (_TEXT, _OUT, _MAX_LENGTH, _OUT), (0, 1, 2, 3))
_SET_TRACE = Operation("vq42xx_set_trace", (_HANDLER, _OUT), ())
_PATH = Parameter("path", "a file name or path (str, bytes or os.PathLike) without a zero byte, or None to stop")
_RECORD = Operation("vq42xx_record", (_PATH,), ())

_NO_TIMEOUT = 0xFFFFFFFF
_DEFAULT_TIMEOUT = 1.0
_FIRST_FIND_BUFFER = 4096

#: What a trace handler is called with: the direction, the bytes and the
#: status of one transfer.
TraceCallback = Callable[[TraceDirection, bytes, int], None]


class Identity(Record):
    """What an open session knows of its instrument.

    Attributes:
        resource: the VISA resource name it was opened by.
        maker, model, serial, firmware: the fields of its identification.
        max_frequency: the model's frequency ceiling, hertz (25e6 or 50e6).
    """

    __slots__ = ("resource", "maker", "model", "serial", "firmware", "max_frequency")
    resource: str
    maker: str
    model: str
    serial: str
    firmware: str
    max_frequency: float

    def __init__(self, resource: str, maker: str, model: str, serial: str, firmware: str, max_frequency: float):
        super().__init__(resource, maker, model, serial, firmware, max_frequency)


class Reply(str):
    """The reply to a query, its bytes decoded as Latin-1 (so that every byte
    is one character and reply.encode("latin-1") gives them back), with the
    status of the query: 0, or Status.SUCCESS_MAX_CNT when the reply was
    longer than max_length and cut there."""

    status: int

    def __new__(cls, text: str, status: int) -> "Reply":
        reply = super().__new__(cls, text)
        object.__setattr__(reply, "status", status)
        return reply

    def __setattr__(self, name: str, value: Any) -> None:
        if name == "status":
            raise AttributeError("'Reply' object is read-only: 'status' cannot be assigned")
        raise no_such_attribute(self, name)


def library_version() -> str:
    """The version of the loaded libvq42xx, "major.minor.patch"."""
    version: bytes = _library.library().vq42xx_version()
    return version.decode()


def status_name(status: int) -> str:
    """The name of a status: "VI_ERROR_TMO", "ARGUMENT_2", "UNKNOWN", ..."""
    name: bytes = _library.library().vq42xx_status_name(status)
    return name.decode()


def status_text(status: int) -> str:
    """A short English text for a status."""
    text: bytes = _library.library().vq42xx_status_text(status)
    return text.decode()


def _optional_text(value: Any, parameter: Parameter) -> bytes | None:
    return None if value is None else ascii_text(value, parameter)


def _optional_path(value: Any, parameter: Parameter) -> bytes | None:
    return None if value is None else path_text(value, parameter)


def find(backend: str | None = None) -> list[str]:
    """The resource names of the instruments on `backend`, in its order:
    "@sim", "@sim:VQ4220,VQ4210", "@usb", the path of a VISA library, or None
    for the setting VQ4210_VISA. Empty when there are none. A VISA library
    without viFindNext lists only its first match."""
    library = _library.library()
    encoded = _optional_path(backend, _BACKEND)
    size = _FIRST_FIND_BUFFER
    while True:
        names, count = ctypes.create_string_buffer(size), ctypes.c_int()
        status = library.vq42xx_find(encoded, names, size, ctypes.byref(count))
        if status != Status.SUCCESS_MAX_CNT:
            check(library, _FIND, status, (backend, names, size, count))
            return names.value.decode("latin-1").splitlines()
        size *= 2


def backend_failure(backend: str | None = None) -> str:
    """Why the VISA library that `backend` names (its path; None: the installed
    VISA library by its standard names) does not serve as a backend: the
    loader's reason or the operation it lacks, for each library tried. Empty
    when it loads, and for a built-in backend ("@sim", "@usb")."""
    library = _library.library()
    encoded = _optional_path(backend, _BACKEND)
    size = _FIRST_FIND_BUFFER
    while True:
        text = ctypes.create_string_buffer(size)
        if library.vq42xx_backend_failure(encoded, text, size) != Status.SUCCESS_MAX_CNT:
            return text.value.decode("utf-8", "replace")
        size *= 2


def open(resource: str | None = None, backend: str | None = None, timeout: float | None = None) -> "Generator":
    """Opens an instrument and returns its Generator, a context manager that
    closes it.

    resource: its VISA resource name, or None for the first one find() lists.
    backend: as at find().
    timeout: seconds for each read and write (math.inf: none); None keeps the
        session's 1 s.

    Opening takes at least 0.3 s (the identification's waits). Raises VisaError
    with the reason when it fails: VI_ERROR_RSRC_NFOUND (away from the
    simulator its message says how to try that), VI_ERROR_RSRC_LOCKED (open in
    another session), VI_ERROR_LIBRARY_NFOUND (no such backend), ...
    """
    library = _library.library()
    arguments = (_optional_text(resource, _RESOURCE), _optional_path(backend, _BACKEND))
    handle = ctypes.c_uint32()
    status = library.vq42xx_open(*arguments, ctypes.byref(handle))
    if status == Status.ERROR_RSRC_NFOUND and resource is None and not _simulated(backend):
        raise VisaError(status, *describe_status(library, status), _OPEN.function, _TRY_THE_SIMULATOR)
    check(library, _OPEN, status, (resource, backend, handle))
    generator = Generator(library, handle.value)
    if timeout is not None:
        try:
            generator.timeout = timeout
        except BaseException:
            generator.close()
            raise
    return generator


_TRY_THE_SIMULATOR = 'no instrument found; vq42xx.open(backend="@sim") tries the simulated instrument'


def _simulated(backend: str | None) -> bool:
    """Whether `backend` (None: the setting VQ4210_VISA) is the simulator."""
    return (os.environ.get("VQ4210_VISA", "") if backend is None else backend).startswith("@sim")


def _milliseconds(seconds: float) -> int:
    """A time-out in the C function's milliseconds."""
    try:
        if seconds == math.inf:
            return _NO_TIMEOUT
        milliseconds = round(seconds * 1000)
    except (TypeError, ValueError, OverflowError):
        raise _TIMEOUT.refuse(seconds) from None
    if not 0 <= milliseconds < _NO_TIMEOUT:
        raise _TIMEOUT.refuse(seconds)
    return milliseconds


def _read_identity(session: Session) -> Identity:
    identity = _library.IdentityStruct()
    session.call(_IDENTITY, ctypes.byref(identity))
    return Identity(
        _field(identity.resource),
        _field(identity.maker),
        _field(identity.model),
        _field(identity.serial),
        _field(identity.firmware),
        identity.max_frequency,
    )


def _field(text: bytes) -> str:
    return text.decode("latin-1")


class Generator(Guarded):
    """An open session to one instrument; made by vq42xx.open().

    Attributes:
        ch1, ch2: the two channels, also channels[0] and channels[1].
        stores: the user stores, stores[1] to stores[10].

    All methods may be called from any thread: the operations on one
    generator run one at a time, those on different generators in parallel.
    Open each instrument once. The session closes with close(), at the end of
    a with block, or once neither the generator nor any of its channels and
    stores is referenced any more.
    """

    __slots__ = ("_session", "_identity", "_timeout", "_trace_lock", "ch1", "ch2", "channels", "stores")
    _session: Session
    _identity: Identity
    _timeout: float
    _trace_lock: threading.Lock
    ch1: Channel
    ch2: Channel
    channels: tuple[Channel, Channel]
    stores: Stores

    def __init__(self, library: Any, handle: int) -> None:
        session = Session(library, handle)
        try:
            identity = _read_identity(session)
        except BaseException:
            session.close()
            raise
        session.model = identity.model.encode("latin-1")
        channels = (Channel(session, 0), Channel(session, 1))
        session.channels = tuple(weakref.ref(channel) for channel in channels)
        for name, value in (
            ("_session", session),
            ("_identity", identity),
            ("_timeout", _DEFAULT_TIMEOUT),
            ("_trace_lock", threading.Lock()),
            ("ch1", channels[0]),
            ("ch2", channels[1]),
            ("channels", channels),
            ("stores", Stores(session)),
        ):
            object.__setattr__(self, name, value)

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<vq42xx.Generator {self._identity.model} {self._identity.serial}, {state}>"

    def __enter__(self) -> "Generator":
        return self

    def __exit__(
        self, kind: type[BaseException] | None, error: BaseException | None, traceback: TracebackType | None
    ) -> None:
        self.close()

    @property
    def identity(self) -> Identity:
        """The instrument's identity, read when it was opened."""
        return self._identity

    @property
    def closed(self) -> bool:
        """Whether close() has run."""
        return not self._session.close.alive

    def close(self) -> None:
        """Closes the session; an operation of another thread on it finishes
        first. Later calls on the generator, its channels and stores raise
        VisaError (VI_ERROR_INV_OBJECT); closing again does nothing."""
        self._session.close()

    def channel(self, number: int) -> Channel:
        """The channel of `number`, 1 or 2; IndexError otherwise."""
        if number not in (1, 2) or isinstance(number, bool):
            raise IndexError(f"the channels are numbered 1 and 2, not {number!r}")
        return self.channels[number - 1]

    @property
    def timeout(self) -> float:
        """The time-out of each read and write, seconds (math.inf: none); 1 s
        when opened."""
        return self._timeout

    @timeout.setter
    def timeout(self, timeout: float) -> None:
        self._session.call(_SET_TIMEOUT, _milliseconds(timeout))
        object.__setattr__(self, "_timeout", timeout)

    def set_timeout(self, timeout: float) -> int:
        """Deprecated: `gen.timeout = seconds`."""
        warnings.warn("set_timeout is deprecated: assign gen.timeout", DeprecationWarning, stacklevel=2)
        status = self._session.call(_SET_TIMEOUT, _milliseconds(timeout))
        object.__setattr__(self, "_timeout", timeout)
        return status

    def write(self, text: str | bytes) -> None:
        """Sends `text` as one message, unaltered: the instrument's commands
        end with a carriage return, which is the caller's to add."""
        status = self._session.call(_WRITE, ascii_text(text, _TEXT))
        if status:
            self._session.outcome(status, "text", text, _WRITE.function)

    def record(self, path: "str | bytes | os.PathLike[str] | None") -> None:
        """Records the session's traffic to the file `path` (created, or
        emptied), every write and read as it ends, in the format of
        docs/recording.md, which the backend "@replay:FILE" answers from; it
        begins with the identification exchange of the open. None stops the
        recording, as close() does. Raises VisaError (VQ42XX_ERROR_RECORDING)
        when the file cannot be written."""
        status = self._session.call(_RECORD, _optional_path(path, _PATH))
        if status:
            self._session.outcome(status, "path", path, _RECORD.function)

    def snapshot(self) -> dict[str, Any]:
        """The identity, both channels' read-backs and their modes as sent,
        under the vocabulary's keys, as `vq42xx show --json` gives them."""
        return {
            "identity": self._identity.asdict(),
            "channels": [channel.read().asdict() | {"modes": channel.modes.asdict()} for channel in self.channels],
        }

    def query(self, text: str | bytes, max_length: int = 65536) -> Reply:
        """Sends `text` as write() does and reads the whole reply, of which it
        keeps up to `max_length` bytes (Reply.status tells when it cut)."""
        encoded = ascii_text(text, _TEXT)
        if not isinstance(max_length, int) or max_length < 0:
            raise _MAX_LENGTH.refuse(max_length)
        reply, length = ctypes.create_string_buffer(max_length + 1), ctypes.c_size_t()
        status = self._session.call(_QUERY, encoded, reply, max_length + 1, ctypes.byref(length))
        return Reply(ctypes.string_at(reply, length.value).decode("latin-1"), status)

    def set_trace(self, handler: TraceCallback | None) -> None:
        """Calls handler(direction, data, status) for every write and read of
        the session as it ends, in the thread that made it; None removes the
        handler. The handler must not call the generator. An exception it
        raises is reported through sys.unraisablehook and does not stop the
        transfer."""
        with self._trace_lock:
            if handler is None:
                callback = ctypes.cast(0, _library.TraceHandler)  # the null pointer removes the handler
            else:
                callback = _library.TraceHandler(_tracer(handler))
            self._session.call(_SET_TRACE, callback, None)
            self._session.trace[:] = [callback]


def _tracer(handler: TraceCallback) -> Callable[[Any, int, Any, int, int], None]:
    def trace(_context: Any, direction: int, data: Any, count: int, status: int) -> None:
        handler(TraceDirection(direction), ctypes.string_at(data, count), status)

    return trace
