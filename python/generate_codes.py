#!/usr/bin/env python3
"""Writes the package's vq42xx/codes.py: the code sets, statuses and
constants of the public headers (include/vq4210-4220-codes.h and
include/vq42xx.h) as Python enums and constants, the members named as the
library names them (vq42xx_code_name), the headers' own names kept as
aliases.

Usage: generate_codes.py INCLUDE_DIR LIBRARY [OUTPUT]; without OUTPUT it
prints the module. The package's tests compare the committed module with
what this writes."""

import ctypes
import re
import sys
import textwrap
from dataclasses import dataclass
from pathlib import Path

CODES_HEADER = "vq4210-4220-codes.h"
SESSION_HEADER = "vq42xx.h"

# The Python enums: their name, the header's enum, and the library's code
# set that names their members (None: the header's names only).
ENUMS = [
    ("WaveType", "vq4210_WaveType", "VQ42XX_CODES_WAVE"),
    ("SwitchState", "vq4210_SwitchState", None),
    ("TriggerSource", "vq4210_TriggerSource", "VQ42XX_CODES_SOURCE"),
    ("ModulationType", "vq4210_ModulationType", "VQ42XX_CODES_MODULATION"),
    ("ModulationShape", "vq4210_ModulationShape", "VQ42XX_CODES_SHAPE"),
    ("SweepLaw", "vq4210_SweepMode", "VQ42XX_CODES_LAW"),
    ("SweepDirection", "vq4210_SweepDirection", "VQ42XX_CODES_DIRECTION"),
    ("BurstType", "vq4210_BurstType", "VQ42XX_CODES_BURST_KIND"),
    ("BurstPolarity", "vq4210_BurstPolarity", "VQ42XX_CODES_POLARITY"),
    ("TriggerEdge", "vq4210_TriggerEdge", "VQ42XX_CODES_EDGE"),
    ("ModeState", None, "VQ42XX_CODES_MODE_STATE"),
    ("TraceDirection", "vq42xx_TraceDirection", None),
    ("Quantity", "vq42xx_quantity", None),
]
# The constants, by their Python name and the header's name.
CONSTANTS = [
    ("ARB_POINTS", "VQ4210_ARB_POINTS"),
    ("STORE_FIRST", "VQ4210_STORE_FIRST"),
    ("STORE_LAST", "VQ4210_STORE_LAST"),
    ("SAMPLE_MIN", "VQ42XX_SAMPLE_MIN"),
    ("SAMPLE_MAX", "VQ42XX_SAMPLE_MAX"),
    ("FULL_SCALE", "VQ42XX_FULL_SCALE"),
    ("STORE_INDEX_BASE", "VQ42XX_STORE_INDEX_BASE"),
    ("WAVEFORM_INDEX_MIN", "VQ42XX_WAVEFORM_INDEX_MIN"),
    ("WAVEFORM_INDEX_MAX", "VQ42XX_WAVEFORM_INDEX_MAX"),
    ("VOLTS_POINTS_MIN", "VQ42XX_VOLTS_POINTS_MIN"),
    ("VOLTS_POINTS_MAX", "VQ42XX_VOLTS_POINTS_MAX"),
    ("STORE_NAME", "VQ42XX_STORE_NAME"),
]

ENUM = re.compile(r"/\*\*\s*(?P<doc>(?:[^*]|\*(?!/))*?)\s*\*/\s*enum (?P<name>\w+)? ?\{(?P<body>[^}]*)\};", re.S)
ENTRY = re.compile(r"^\s*(\w+)(?: = ([^,/]+?))?,?\s*(?:/\*\*<.*?\*/)?\s*$")
DEFINE = re.compile(r"^#define (VQ42XX_\w+|VQ4210_\w+) \(?(-?\d+)\)?", re.M)


class HeaderError(Exception):
    pass


@dataclass
class Enum:
    doc: str
    entries: list[tuple[str, int]]  # the header's names and values, in order


def read_enums(text: str) -> dict[str | None, list[Enum]]:
    """The documented enums of a header by their names (None: unnamed)."""
    enums: dict[str | None, list[Enum]] = {}
    for match in ENUM.finditer(text):
        entries, value = [], -1
        for line in match["body"].splitlines():
            entry = ENTRY.match(line)
            if not entry or not entry[1]:
                continue
            value = evaluate(entry[2]) if entry[2] else value + 1
            entries.append((entry[1], value))
        doc = " ".join(line.strip(" *") for line in match["doc"].splitlines()).strip()
        enums.setdefault(match["name"], []).append(Enum(doc, entries))
    return enums


def evaluate(expression: str) -> int:
    """An enumerator's value: a number, or one shifted ("1 << 3")."""
    shifted = re.fullmatch(r"\s*(\d+)\s*<<\s*(\d+)\s*", expression)
    if shifted:
        return int(shifted[1]) << int(shifted[2])
    return int(expression.strip().strip("()"), 0)


def member_names(entries: list[tuple[str, int]]) -> list[str]:
    """The enumerators without the prefix they share (VQ4210_WAVE_SINE: SINE)."""
    names = [name for name, _ in entries]
    shared = names[0][: len(names[0]) - len(names[0].split("_")[-1])]
    while not all(name.startswith(shared) for name in names):
        shared = shared[: shared.rstrip("_").rfind("_") + 1]
    return [name[len(shared) :] for name in names]


def library_names(library: ctypes.CDLL, code_set: int) -> list[str]:
    """The names the library gives the codes of `code_set`, by code."""
    count = library.vq42xx_code_count(code_set)
    if count < 0:
        raise HeaderError(f"the library knows no code set {code_set}")
    return [library.vq42xx_code_name(code_set, code).decode() for code in range(count)]


def load(path: str) -> ctypes.CDLL:
    library = ctypes.CDLL(path)
    library.vq42xx_code_count.argtypes = [ctypes.c_int]
    library.vq42xx_code_name.argtypes = [ctypes.c_int, ctypes.c_int]
    library.vq42xx_code_name.restype = ctypes.c_char_p
    return library


def enum_source(name: str, doc: str, members: list[tuple[str, int]]) -> str:
    wrapped = textwrap.fill(doc, 96, initial_indent='    """', subsequent_indent="    ") + '"""'
    lines = [f"class {name}(Named):", wrapped, ""]
    lines += [f"    {member} = {value}" for member, value in members]
    return "\n".join(lines)


def write_module(include: Path, library: ctypes.CDLL) -> str:
    texts = [(include / header).read_text() for header in (CODES_HEADER, SESSION_HEADER)]
    enums: dict[str | None, list[Enum]] = {}
    for text in texts:
        for key, found in read_enums(text).items():
            enums.setdefault(key, []).extend(found)
    defines = {name: int(value) for text in texts for name, value in DEFINE.findall(text)}
    unnamed = {entry: value for enum in enums.get(None, []) for entry, value in enum.entries}
    code_sets = {entry: value for enum in enums["vq42xx_code_set"] for entry, value in enum.entries}

    parts = [
        '"""The code sets, statuses and constants of the public headers; the enums\''
        "\nmembers print as the library names them and are taken by those names (any\n"
        'case) and by the headers\' own.\n\nGenerated by python/generate_codes.py; do not edit."""',
        "from enum import IntEnum\n\nfrom ._named import Named",
    ]
    for python_name, header_enum, code_set in ENUMS:
        header = enums[header_enum][0] if header_enum else None
        own = list(zip(member_names(header.entries), (value for _, value in header.entries))) if header else []
        own = [(text, code) for text, code in own if not text.endswith("_COUNT")]
        named = list(enumerate(library_names(library, code_sets[code_set]))) if code_set else []
        canonical = [(text.upper(), code) for code, text in named] or own
        aliases = [(text, code) for text, code in own if (text, code) not in canonical]
        doc = header.doc if header else f"The codes of {code_set}: {', '.join(text for _, text in named)}."
        parts.append(enum_source(python_name, doc, canonical + aliases))
    parts.append('#: The 1.0 name of SweepLaw.\nSweepMode = SweepLaw')

    statuses = [(name, value) for name, value in defines.items() if re.match(r"VQ42XX_(SUCCESS|WARN|ERROR)", name)]
    status_lines = [f"    {name.removeprefix('VQ42XX_')} = {value}" for name, value in statuses]
    parts.append(
        'class Status(IntEnum):\n    """The statuses the headers name. VisaError.status compares equal to these."""\n\n'
        + "\n".join(status_lines)
    )
    known = defines | unnamed
    constants = []
    for python_name, header_name in CONSTANTS:
        if header_name not in known:
            raise HeaderError(f"the headers define no {header_name}")
        constants.append(f"{python_name} = {known[header_name]}")
    settings = {
        name.removeprefix("VQ42XX_HAS_").lower(): value for name, value in unnamed.items() if name.startswith("VQ42XX_HAS_")
    }
    constants.append(f"#: The bits of the settings a wave has (vq42xx_wave_settings), by name.\nSETTING_BITS = {settings!r}")
    parts.append("\n".join(constants))
    return parts[0] + "\n\n" + "\n\n\n".join(parts[1:]) + "\n"


def main() -> None:
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    module = write_module(Path(sys.argv[1]), load(sys.argv[2]))
    if len(sys.argv) == 4:
        Path(sys.argv[3]).write_text(module)
    else:
        sys.stdout.write(module)


if __name__ == "__main__":
    main()
