"""A VISA library for PyVISA written in Python that does nothing: every
resource opens, every write takes all its bytes at once. PyVISA's write over
it costs what PyVISA's own Python code costs, without any I/O: the floor of a
PyVISA script."""

from typing import Any

import pyvisa
from pyvisa import constants
from pyvisa.highlevel import ResourceInfo, VisaLibraryBase
from pyvisa.resources import MessageBasedResource

_SUCCESS = constants.StatusCode.success
_MANAGER = 1
_SESSION = 2


class NothingLibrary(VisaLibraryBase):  # type: ignore[misc]
    """The operations PyVISA opens, writes to and closes a resource with."""

    @staticmethod
    def get_library_paths() -> tuple[()]:
        return ()

    @staticmethod
    def get_debug_info() -> dict[str, str]:
        return {"library": "does nothing"}

    def _init(self) -> None:
        pass

    def open_default_resource_manager(self) -> tuple[int, constants.StatusCode]:
        return _MANAGER, _SUCCESS

    def open(self, session: int, resource_name: str, *arguments: Any) -> tuple[int, constants.StatusCode]:
        return _SESSION, _SUCCESS

    def close(self, session: int) -> constants.StatusCode:
        return _SUCCESS

    def parse_resource_extended(self, session: int, resource_name: str) -> tuple[ResourceInfo, constants.StatusCode]:
        info = ResourceInfo(constants.InterfaceType.usb, 0, "INSTR", resource_name, None)
        return info, _SUCCESS

    def get_attribute(self, session: int, attribute: Any) -> tuple[Any, constants.StatusCode]:
        return 0, _SUCCESS

    def set_attribute(self, session: int, attribute: Any, state: Any) -> constants.StatusCode:
        return _SUCCESS

    def disable_event(self, session: int, event_type: Any, mechanism: Any) -> constants.StatusCode:
        return _SUCCESS

    def discard_events(self, session: int, event_type: Any, mechanism: Any) -> constants.StatusCode:
        return _SUCCESS

    def write(self, session: int, data: bytes) -> tuple[int, constants.StatusCode]:
        return len(data), _SUCCESS


def open_instrument(resource: str) -> tuple[pyvisa.ResourceManager, MessageBasedResource]:
    """A resource manager on the library that does nothing, and `resource` opened on it."""
    manager = pyvisa.ResourceManager(NothingLibrary("nothing"))
    instrument = manager.open_resource(resource, resource_pyclass=MessageBasedResource)
    instrument.write_termination = "\r"
    return manager, instrument
