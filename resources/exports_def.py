#!/usr/bin/env python3
"""Writes the module definition file of a DLL from the prototypes of its
exported header: every function declared as `<API> <type> <CALL> name(...);`
(a declaration may span lines), with the bytes of its arguments behind its
name on 32-bit Windows, where __stdcall decorates names with them.

Usage: exports_def.py --header H --api VQ42XX_API --call VQ42XX_CALL --dll NAME.dll --bits 32|64 --output F
"""

import argparse
import re
import sys
from pathlib import Path


def parameter_bytes(parameter: str) -> int:
    """Bytes one argument takes on the 32-bit stack: 8 for a double, else 4."""
    return 8 if re.fullmatch(r"(const\s+)?double\s+\w+", parameter.strip()) else 4


def read_exports(header: str, api: str, call: str) -> "list[tuple[str, int]]":
    """Each exported function's name and the bytes of its arguments, in header order."""
    text = re.sub(r"/\*.*?\*/", " ", header, flags=re.S)
    text = re.sub(r"\s+", " ", text)
    pattern = re.compile(rf"\b{api} [^;()]*?\b{call} (\w+)\(([^()]*)\);")
    exports = []
    for name, parameters in pattern.findall(text):
        listed = [] if parameters.strip() in ("", "void") else parameters.split(",")
        exports.append((name, sum(parameter_bytes(p) for p in listed)))
    return exports


def module_definition(exports: "list[tuple[str, int]]", dll: str, decorated: bool) -> str:
    lines = [f"    {name}@{size}" if decorated else f"    {name}" for name, size in exports]
    return f'LIBRARY "{dll}"\nEXPORTS\n' + "\n".join(lines) + "\n"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--header", required=True)
    parser.add_argument("--api", required=True)
    parser.add_argument("--call", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    exports = read_exports(Path(args.header).read_text(encoding="ascii"), args.api, args.call)
    if not exports:
        print(f"{args.header}: no exported function found", file=sys.stderr)
        return 1
    Path(args.output).write_text(module_definition(exports, args.dll, args.bits == 32), encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main())
