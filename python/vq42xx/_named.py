"""The base of the package's enums: members print as their names in the
project's vocabulary ("square", "internal") and are taken by those names, in
any letter case, as well as by member and by code."""

from enum import IntEnum
from typing import Any


class Named(IntEnum):
    """An IntEnum with the C codes whose members print as their lower-case names."""

    def __str__(self) -> str:
        return self.name.lower()

    def __format__(self, format_spec: str) -> str:
        return format(str(self), format_spec)

    @classmethod
    def _missing_(cls, value: Any) -> Any:
        if isinstance(value, str):
            return cls.__members__.get(value.upper())
        return None
