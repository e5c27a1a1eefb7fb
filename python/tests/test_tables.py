"""The tables every front end runs (tests/data): the values the session API
refuses and accepts, with its argument codes and refusal texts; volts in and
codes out; the keys of a read-back per wave. The package must agree with
each of them."""

import json
import math
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest

import vq42xx
from conftest import TWO_INSTRUMENTS

DATA = Path(__file__).resolve().parents[2] / "tests" / "data"


def table(name: str) -> Any:
    return json.loads((DATA / name).read_text())


def number(value: Any) -> float:
    """A value of the tables, where NaN is the string "NaN"."""
    return math.nan if value == "NaN" else value


@pytest.fixture(scope="module")
def models(pair: tuple[vq42xx.Generator, vq42xx.Generator]) -> dict[str, vq42xx.Generator]:
    return {gen.identity.model: gen for gen in pair}


def put(gen: vq42xx.Generator, entry: dict[str, Any], value: float) -> None:
    """Sets `value` where the table's entry says it belongs: "wave", "sweep",
    "store", "modulation <type>" or "burst <kind>"."""
    key, (setting, *kind) = entry["key"], entry["setting"].split()
    if setting == "wave":
        setattr(gen.ch1, key, value)
    elif setting == "sweep":
        gen.ch1.sweep.on(**{key: value})
    elif setting == "burst":
        gen.ch1.burst.on(*kind, **{key: value})
    elif setting == "store":
        gen.stores[value]  # type: ignore[index]
    else:
        gen.ch1.modulation.on(*kind, **{key: value})


def checks() -> Iterator[Any]:
    for entry in table("checks.json")["quantities"]:
        label = f"{entry['key']}-{entry['setting']}-{entry.get('wave', '')}-{entry['model']}"
        for refused in entry["refused"]:
            yield pytest.param(entry, refused["value"], refused["reason"], id=f"{label}-refused-{refused['value']}")
        for accepted in entry["accepted"]:
            yield pytest.param(entry, accepted, None, id=f"{label}-accepted-{accepted}")


@pytest.mark.parametrize(("entry", "value", "reason"), checks())
def test_the_package_refuses_what_the_session_api_refuses(
    models: dict[str, vq42xx.Generator], wire: list[bytes], entry: dict[str, Any], value: Any, reason: str | None
) -> None:
    gen = models[entry["model"]]
    if entry["setting"] == "wave":
        gen.ch1.wave = entry["wave"]
    wire.clear()
    if reason is None:
        put(gen, entry, number(value))
        return
    expected: type[Exception] = IndexError if entry["setting"] == "store" else vq42xx.ArgumentError
    with pytest.raises(expected) as refused:
        put(gen, entry, number(value))
    assert str(refused.value) == reason
    if expected is vq42xx.ArgumentError:
        assert (refused.value.argument, refused.value.status) == (entry["key"], entry["code"])  # type: ignore[attr-defined]
    assert wire == []


@pytest.mark.parametrize("case", table("volts.json")["cases"], ids=lambda case: case["about"])
def test_volts_become_the_codes_of_the_table(case: dict[str, Any]) -> None:
    volts = [number(value) for value in case["volts"]]
    amplitude, offset = (None if case[key] == "NaN" else case[key] for key in ("amplitude", "offset"))
    if case["status"]:
        with pytest.raises(vq42xx.ArgumentError) as refused:
            vq42xx.codes_of_volts(volts, amplitude, offset)
        assert refused.value.status == case["status"]
        if "first_bad" in case:
            assert str(refused.value).startswith(f"volts[{case['first_bad']}] = ")
        return
    codes, used_amplitude, used_offset = vq42xx.codes_of_volts(volts, amplitude, offset)
    codes = list(codes)
    assert (used_amplitude, used_offset) == pytest.approx((case["scale"]["amplitude"], case["scale"]["offset"]))
    assert {index: codes[int(index)] for index in case["codes_at"]} == case["codes_at"]
    assert (sum(codes), sum(code * code for code in codes)) == (case["codes_sum"], case["codes_sum_of_squares"])


@pytest.mark.parametrize("wave", list(vq42xx.WaveType), ids=str)
def test_a_read_back_has_the_keys_of_its_wave(gen: vq42xx.Generator, wave: vq42xx.WaveType) -> None:
    keys = table("readback_keys.json")
    gen.ch2.wave = wave
    assert set(gen.ch2.read().asdict()) == set(keys["always"]) | set(keys["waves"][str(wave)])
    assert None not in gen.ch2.read().asdict().values()
