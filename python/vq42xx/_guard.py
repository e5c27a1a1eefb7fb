"""The guard of every public class: an attribute that does not exist cannot be
assigned; the AttributeError names the closest one that does."""

import difflib
from typing import Any


def public_names(kind: type) -> list[str]:
    """The public attributes of the instances of `kind`: those of the class
    and those its classes declare."""
    declared = {name for base in kind.__mro__ for name in vars(base).get("__annotations__", {})}
    return sorted(name for name in declared.union(dir(kind)) if not name.startswith("_"))


def no_such_attribute(subject: Any, name: str) -> AttributeError:
    """The error for assigning `name`, which `subject` does not have."""
    kind = type(subject).__name__
    closest = difflib.get_close_matches(name, public_names(type(subject)), n=1)
    hint = f"; did you mean {closest[0]!r}?" if closest else ""
    return AttributeError(f"{kind!r} object has no attribute {name!r}{hint}", name=name, obj=subject)


def assign(subject: Any, name: str, value: Any) -> None:
    """Assigns through the class (its properties and slots), or raises the
    guard's error for a name the class does not have."""
    try:
        object.__setattr__(subject, name, value)
    except AttributeError as error:
        if hasattr(type(subject), name):
            raise  # a read-only property: its own message says so
        raise no_such_attribute(subject, name) from error


class Guarded:
    """A base of public classes: slots, and assignments checked by name."""

    __slots__ = ()

    def __setattr__(self, name: str, value: Any) -> None:
        assign(self, name, value)


class Frozen:
    """A base of records made once: nothing can be assigned after __init__
    (which uses object.__setattr__)."""

    __slots__ = ()

    def __setattr__(self, name: str, value: Any) -> None:
        if hasattr(type(self), name):
            raise AttributeError(f"{type(self).__name__!r} object is read-only: {name!r} cannot be assigned")
        raise no_such_attribute(self, name)


class Record(Frozen):
    """A read-only record of named values (its __slots__), made from them in
    order, compared and hashed by them, turned into a dict of them."""

    __slots__ = ()

    def __init__(self, *values: Any) -> None:
        for name, value in zip(self._names(), values, strict=True):
            object.__setattr__(self, name, value)

    def _names(self) -> tuple[str, ...]:
        names: tuple[str, ...] = type(self).__slots__
        return names

    def asdict(self) -> dict[str, Any]:
        """The values under their names, the vocabulary's keys."""
        return {name: getattr(self, name) for name in self._names()}

    def __eq__(self, other: object) -> bool:
        return type(other) is type(self) and self.asdict() == other.asdict()  # type: ignore[attr-defined]

    def __hash__(self) -> int:
        return hash(tuple(self.asdict().values()))

    def __repr__(self) -> str:
        return f"{type(self).__name__}(" + ", ".join(f"{key}={value!r}" for key, value in self.asdict().items()) + ")"
