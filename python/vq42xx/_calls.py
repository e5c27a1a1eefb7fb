"""Calling the C functions: what each parameter is called here and accepts,
the conversions made before a call, and the statuses turned into exceptions."""

import ctypes
import math
import operator
import os
import warnings
import weakref
from dataclasses import dataclass
from enum import IntEnum
from typing import Any, TypeVar

from . import _library
from .errors import ArgumentError, VisaError, VisaWarning

_INT_MIN, _INT_MAX = -(2**31), 2**31 - 1
#: The argument codes: -k refuses the k-th argument after the session.
ARGUMENT_CODES = (-16, -1)

EnumType = TypeVar("EnumType", bound=IntEnum)


@dataclass(frozen=True)
class Parameter:
    """One parameter of a C function, by the name of the Python argument that
    fills it; `allowed` may name the model's ceiling as {ceiling}."""

    name: str
    allowed: str

    def refuse(self, value: Any, status: int | None = None, ceiling: float = 0.0) -> ArgumentError:
        """The exception that refuses `value` for this parameter."""
        return ArgumentError(self.name, value, self.allowed.format(ceiling=_megahertz(ceiling)), status)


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


def _megahertz(hertz: float) -> str:
    return f"{hertz / 1e6:g} MHz"


def describe_status(library: Any, status: int) -> tuple[str, str]:
    """The name and the text of `status`."""
    return library.vq42xx_status_name(status).decode(), library.vq42xx_status_text(status).decode()


def failure(library: Any, operation: Operation, status: int, arguments: tuple[Any, ...], ceiling: float) -> Exception:
    """The exception for the negative `status` of a call with `arguments`."""
    position = operation.refused(status)
    if position is not None:
        return operation.parameters[position].refuse(arguments[position], status, ceiling)
    return VisaError(status, *describe_status(library, status), operation.function)


def wrong_type(
    argtypes: list[Any], operation: Operation, arguments: tuple[Any, ...], ceiling: float
) -> ArgumentError | None:
    """The exception for the first of `arguments` that ctypes cannot convert
    to the type of its parameter in `argtypes`, or None."""
    for argtype, parameter, value in zip(argtypes, operation.parameters, arguments):
        try:
            argtype.from_param(value)
        except (TypeError, ValueError, ctypes.ArgumentError):
            return parameter.refuse(value, ceiling=ceiling)
    return None


def check(library: Any, operation: Operation, status: int, arguments: tuple[Any, ...], ceiling: float = 0.0) -> int:
    """`status` when it is 0 or a positive completion code; raises otherwise."""
    if status < 0:
        raise failure(library, operation, status, arguments, ceiling)
    return status


class Session:
    """An open session: the library, the handle, and the model's frequency
    ceiling for the messages of refused frequencies. The generator, its
    channels and its stores hold it; it closes when close() is called or
    when none of them is left."""

    __slots__ = ("library", "fast", "handle", "ceiling", "trace", "close", "__weakref__")

    def __init__(self, library: Any, handle: int, ceiling: float = 0.0) -> None:
        self.library = library
        self.fast = _library.fast_library()
        self.handle = handle
        self.ceiling = ceiling
        self.trace: list[Any] = []  # the installed trace handler, kept alive while installed
        self.close = weakref.finalize(self, _close_session, library, handle, self.trace)

    def call(self, operation: Operation, *arguments: Any) -> int:
        """Calls the operation's function on this session; returns its status
        when it is 0 or positive, raises ArgumentError or VisaError otherwise."""
        function = getattr(self.library, operation.function)
        try:
            status: int = function(self.handle, *arguments)
        except ctypes.ArgumentError as error:
            raise (wrong_type(function.argtypes[1:], operation, arguments, self.ceiling) or error) from None
        if status < 0:
            raise failure(self.library, operation, status, arguments, self.ceiling)
        return status

    def outcome(self, status: int, argument: str, value: Any, function: str) -> None:
        """Raises for a negative `status` of `function`, called with `value`
        for `argument` (an argument code refuses it); warns of a positive one."""
        name, text = describe_status(self.library, status)
        if status < 0:
            if ARGUMENT_CODES[0] <= status <= ARGUMENT_CODES[1]:
                raise ArgumentError(argument, value, text, status)
            raise VisaError(status, name, text, function)
        warnings.warn(VisaWarning(f"{function}: {name} (0x{status:08X}): {text}"), stacklevel=3)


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


def real_or_nan(value: float | None) -> float:
    """A real the C function checks for being finite; None becomes NaN, which
    it refuses where the value is sent."""
    return math.nan if value is None else value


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
