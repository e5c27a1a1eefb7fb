"""No silent no-op: an attribute that does not exist cannot be assigned on
any of the package's public objects, and the error names the closest one
that does; records made by the package are read-only."""

import inspect
from collections.abc import Callable
from typing import Any

import pytest

import vq42xx

Make = Callable[[vq42xx.Generator], Any]

# Each case: an object of a public class, a misspelt name and the name meant.
MISSPELT = [
    pytest.param(lambda gen: gen, "timout", "timeout", id="generator"),
    pytest.param(lambda gen: gen.ch1, "frequncy", "frequency", id="channel"),
    pytest.param(lambda gen: gen.ch2, "amplitud", "amplitude", id="channel-2"),
    pytest.param(lambda gen: gen.stores, "store", None, id="stores"),
    pytest.param(lambda gen: gen.stores[1], "nmber", "number", id="store"),
    pytest.param(lambda gen: gen.ch1.read(), "wav", "wave", id="channel-setup"),
    pytest.param(lambda gen: gen.identity, "modle", "model", id="identity"),
    pytest.param(lambda gen: gen.query("*IDN?\n"), "stauts", "status", id="reply"),
]


@pytest.mark.parametrize(("make", "name", "meant"), MISSPELT)
def test_a_misspelt_name_is_refused_naming_the_closest(
    gen: vq42xx.Generator, wire: list[bytes], make: Make, name: str, meant: str | None
) -> None:
    subject = make(gen)
    wire.clear()
    with pytest.raises(AttributeError) as refused:
        setattr(subject, name, 5)
    assert f"has no attribute {name!r}" in str(refused.value)
    assert (f"did you mean {meant!r}?" in str(refused.value)) if meant else "did you mean" not in str(refused.value)
    assert not hasattr(subject, name)
    assert wire == []


@pytest.mark.parametrize(
    ("make", "name"),
    [
        (lambda gen: gen.ch1.read(), "frequency"),
        (lambda gen: gen.identity, "model"),
        (lambda gen: gen.query("*IDN?\n"), "status"),
        (lambda gen: gen.stores[1], "index"),
        (lambda gen: gen, "identity"),
    ],
)
def test_what_the_package_reports_cannot_be_changed(gen: vq42xx.Generator, make: Make, name: str) -> None:
    subject = make(gen)
    before = getattr(subject, name)
    with pytest.raises(AttributeError):
        setattr(subject, name, before)
    assert getattr(subject, name) == before


def public_classes() -> list[type]:
    """The package's public classes, its exceptions and enums left out (they
    carry attributes by their nature)."""
    return [
        kind
        for kind in vars(vq42xx).values()
        if inspect.isclass(kind)
        and not issubclass(kind, (BaseException, int))
        and kind.__module__.startswith("vq42xx")
    ]


def test_every_public_class_keeps_no_instance_dictionary() -> None:
    classes = public_classes()
    assert {kind.__name__ for kind in classes} >= {"Generator", "Channel", "Store", "Stores", "ChannelSetup"}
    open_ended = [kind.__name__ for kind in classes if kind is not vq42xx.Reply and "__dict__" in dir(kind)]
    assert open_ended == []
