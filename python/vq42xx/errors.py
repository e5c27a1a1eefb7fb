"""The exceptions of the package."""

import reprlib
from typing import Any


class Error(Exception):
    """The base of every exception this package raises."""


class LibraryNotFoundError(Error, OSError):
    """The shared library libvq42xx could not be loaded; the message names every place tried."""


class ArgumentError(Error, ValueError):
    """An argument was refused before anything was sent to the instrument.

    Attributes:
        argument: the name of the refused Python argument.
        value: the value given.
        allowed: what the argument accepts: for a refusal of the library, its
            text ("frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's
            maximum"), which is then the message.
        status: the C function's argument code (-1 to -8), or None when the
            package refused the value (its type) before calling the C function.
    """

    def __init__(self, argument: str, value: Any, allowed: str, status: int | None = None) -> None:
        super().__init__(allowed if status is not None else f"{argument} = {reprlib.repr(value)} refused: {allowed}")
        self.argument = argument
        self.value = value
        self.allowed = allowed
        self.status = status


class SettingError(Error, AttributeError):
    """A setting that the channel's wave does not have, such as the duty cycle
    of a sine wave: nothing was sent.

    Attributes:
        setting: the name of the setting, such as "duty".
        wave: the channel's wave, as last read or set through this package.
    """

    def __init__(self, setting: str, wave: Any, settings: tuple[str, ...]) -> None:
        super().__init__(f"{setting} is not a setting of a {wave} wave; it has {', '.join(settings)}")
        self.setting = setting
        self.wave = wave


class VisaWarning(UserWarning):
    """A VISA completion code other than success: the operation was done, and
    the instrument's layer said something about it (its status and name are
    in the message)."""


class VisaError(Error):
    """A C function failed with a VISA error status or one of the driver's own errors.

    Attributes:
        status: the status the C function returned (negative).
        name: its name, such as "VI_ERROR_TMO" (from vq42xx_status_name).
        text: its description (from vq42xx_status_text).
        function: the C function that returned it, such as "vq42xx_MainFreq".

    The message may end with a hint of what to try.
    """

    def __init__(self, status: int, name: str, text: str, function: str, hint: str = "") -> None:
        message = f"{function} failed: {name} (0x{status & 0xFFFFFFFF:08X}): {text}"
        super().__init__(f"{message}; {hint}" if hint else message)
        self.status = status
        self.name = name
        self.text = text
        self.function = function
