"""Calling the C functions: what each parameter is called here and accepts,
the conversions made before a call, and the statuses turned into exceptions."""

import ctypes
import operator
import os
import warnings
import weakref
from collections.abc import Callable
from dataclasses import dataclass
from enum import IntEnum
from functools import partial
from typing import Any, Protocol, TypeVar

from . import _library
from .errors import ArgumentError, VisaError, VisaWarning

_INT_MIN, _INT_MAX = -(2**31), 2**31 - 1
#: The argument codes: -k refuses the k-th argument after the session.
ARGUMENT_CODES = (-16, -1)

EnumType = TypeVar("EnumType", bound=IntEnum)


@dataclass(frozen=True)
class Parameter:
    """One parameter of a C function, by the name of the Python argument that
    fills it, and what the package accepts there before the C function
    checks it."""

    name: str
    allowed: str

    def refuse(self, value: Any) -> ArgumentError:
        """The exception that refuses `value` for this parameter before the call."""
        return ArgumentError(self.name, value, self.allowed)


@dataclass(frozen=True)
class Operation:
    """A C function, the Python arguments that fill its parameters after the
    session, and which of them its argument codes -1, -2, ... name, in order."""

    function: str
    parameters: tuple[Parameter, ...]
    checked: tuple[int, ...]

    def refused(self, status: int) -> int | None:
        """The position of the parameter that the argument code `status` names, or None."""
        code = -status
        return self.checked[code - 1] if 1 <= code <= len(self.checked) else None


def describe_status(library: Any, status: int) -> tuple[str, str]:
    """The name and the text of `status`."""
    return library.vq42xx_status_name(status).decode(), library.vq42xx_status_text(status).decode()


_REFUSAL_TEXT = 512


def refusal_text(library: Any, handle: int, status: int) -> str:
    """What the library says of `status`, a refusal met on session `handle`
    by this thread: the argument, its value and what is accepted."""
    text = ctypes.create_string_buffer(_REFUSAL_TEXT)
    library.vq42xx_refusal_text(handle, status, text, _REFUSAL_TEXT)
    return text.value.decode("utf-8", "replace")


def failure(library: Any, operation: Operation, status: int, arguments: tuple[Any, ...], handle: int = 0) -> Exception:
    """The exception for the negative `status` of a call with `arguments` on session `handle`."""
    position = operation.refused(status)
    if position is not None:
        name = operation.parameters[position].name
        return ArgumentError(name, arguments[position], refusal_text(library, handle, status), status)
    return VisaError(status, *describe_status(library, status), operation.function)


def wrong_type(argtypes: list[Any], operation: Operation, arguments: tuple[Any, ...]) -> ArgumentError | None:
    """The exception for the first of `arguments` that ctypes cannot convert
    to the type of its parameter in `argtypes`, or None."""
    for argtype, parameter, value in zip(argtypes, operation.parameters, arguments):
        try:
            argtype.from_param(value)
        except (TypeError, ValueError, ctypes.ArgumentError):
            return parameter.refuse(value)
    return None


def check(library: Any, operation: Operation, status: int, arguments: tuple[Any, ...]) -> int:
    """`status` when it is 0 or a positive completion code; raises otherwise."""
    if status < 0:
        raise failure(library, operation, status, arguments)
    return status


class Session:
    """An open session: the library (once with its prototypes, once without
    for the hot paths), the handle and the instrument's model. The
    generator, its channels and its stores hold it; it closes when close() is
    called or when none of them is left."""

    __slots__ = ("library", "fast", "accel", "handle", "model", "defaults", "channels", "trace", "close", "__weakref__")

    def __init__(self, library: Any, handle: int) -> None:
        self.library = library
        self.fast = _library.fast_library()
        self.accel = _library.accelerator()
        self.handle = handle
        self.model = b""
        self.defaults: dict[int, float] = {}  # by quantity
        self.channels: tuple[Any, ...] = ()  # weak references to the generator's Channels, which keep their waves
        self.trace: list[Any] = []  # the installed trace handler, kept alive while installed
        self.close = weakref.finalize(self, _close_session, library, handle, self.trace)

    def call(self, operation: Operation, *arguments: Any) -> int:
        """Calls the operation's function on this session; returns its status
        when it is 0 or positive, raises ArgumentError or VisaError otherwise."""
        function = getattr(self.library, operation.function)
        try:
            status: int = function(self.handle, *arguments)
        except ctypes.ArgumentError as error:
            raise (wrong_type(function.argtypes[1:], operation, arguments) or error) from None
        if status < 0:
            raise failure(self.library, operation, status, arguments, self.handle)
        return status

    def sender(self, function: str, channel: int, wave: int | None = None) -> "Sender":
        """The call of a setting's C function (session, channel, [wave,]
        value) with all but the value bound: called with the value (a real
        number; TypeError or OverflowError otherwise), it returns the status.
        Its `name` is the function's."""
        if self.accel is None:
            return _CtypesSender(getattr(self.fast, function), (self.handle, channel) + (() if wave is None else (wave,)))
        sender: Sender = self.accel.Sender(self.address(function), self.handle, channel, -1 if wave is None else wave, function)
        return sender

    def address(self, function: str) -> int:
        """The address of a C function of the library, for the compiled helpers."""
        address = ctypes.cast(getattr(self.fast, function), ctypes.c_void_p).value
        assert address is not None
        return address

    def refuse_unless_accepted(self, argument: str, quantity: int, value: Any) -> None:
        """Raises the library's refusal of `value` for `quantity` on this model
        (vq42xx_check: its argument code and text), for a value that cannot
        reach the C function as it is (a fraction for a count)."""
        reason = ctypes.create_string_buffer(_REFUSAL_TEXT)
        try:
            status = self.library.vq42xx_check(self.model, quantity, -1, value, reason, _REFUSAL_TEXT)
        except ctypes.ArgumentError:
            raise ArgumentError(argument, value, "a real number") from None
        if status:
            raise ArgumentError(argument, value, reason.value.decode("utf-8", "replace"), status)

    def default(self, quantity: int) -> float:
        """What the program uses for `quantity` when it is not given, on this model."""
        if quantity not in self.defaults:
            found = _library.RangeStruct()
            status = self.library.vq42xx_range(self.model, quantity, -1, ctypes.byref(found))
            if status:
                raise VisaError(status, *describe_status(self.library, status), "vq42xx_range")
            self.defaults[quantity] = found.default_value
        return self.defaults[quantity]

    def outcome(self, status: int, argument: str, value: Any, function: str) -> None:
        """Raises for a negative `status` of `function`, called with `value`
        for `argument` (an argument code refuses it); warns of a positive one."""
        if ARGUMENT_CODES[0] <= status <= ARGUMENT_CODES[1]:
            raise ArgumentError(argument, value, refusal_text(self.library, self.handle, status), status)
        name, text = describe_status(self.library, status)
        if status < 0:
            raise VisaError(status, name, text, function)
        warnings.warn(VisaWarning(f"{function}: {name} (0x{status:08X}): {text}"), stacklevel=3)


class Sender(Protocol):
    """What Session.sender gives (vq42xx._accel.Sender or _CtypesSender)."""

    name: str

    def __call__(self, value: Any) -> int: ...


class _CtypesSender:
    """A setting's C call through ctypes, where the compiled helpers are not built."""

    __slots__ = ("call", "name")

    def __init__(self, function: Any, bound: tuple[int, ...]) -> None:
        self.call: Callable[[ctypes.c_double], int] = partial(function, *bound)
        self.name = function.__name__

    def __call__(self, value: Any) -> int:
        return self.call(ctypes.c_double(value))


def _close_session(library: Any, handle: int, trace: list[Any]) -> None:
    """Closes the session, then lets go of its trace handler."""
    library.vq42xx_close(handle)
    trace.clear()


def member(enum: type[EnumType], value: Any, parameter: Parameter) -> EnumType:
    """`value` as a member of `enum`."""
    try:
        return enum(value)
    except (ValueError, TypeError):
        raise parameter.refuse(value) from None


def c_int(value: Any, parameter: Parameter) -> int:
    """`value` as a whole number that a C int holds."""
    try:
        number = operator.index(value)
    except TypeError:
        raise parameter.refuse(value) from None
    if not _INT_MIN <= number <= _INT_MAX:
        raise parameter.refuse(value)
    return number


def ascii_text(value: Any, parameter: Parameter) -> bytes:
    """`value`, a str of ASCII characters or bytes, without a zero byte."""
    if isinstance(value, str) and value.isascii():
        encoded = value.encode("ascii")
    elif isinstance(value, (bytes, bytearray)):
        encoded = bytes(value)
    else:
        raise parameter.refuse(value)
    if b"\0" in encoded:
        raise parameter.refuse(value)
    return encoded


def path_text(value: Any, parameter: Parameter) -> bytes:
    """`value`, a file name or path (str, bytes or os.PathLike), without a zero byte."""
    try:
        encoded = os.fsencode(value)
    except (TypeError, UnicodeEncodeError):
        raise parameter.refuse(value) from None
    if b"\0" in encoded:
        raise parameter.refuse(value)
    return encoded
