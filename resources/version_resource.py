#!/usr/bin/env python3
"""Writes the version information of a DLL as a resource script, the project
version as its file and product version.

Usage: version_resource.py --dll NAME.dll --version 1.0.0 --bits 32|64 --output NAME.rc
"""

import argparse
import sys
from pathlib import Path


def platform_name(bits: int) -> str:
    return "x86" if bits == 32 else "x64"


def version_resource(dll: str, version: str, platform: str) -> str:
    """The VERSIONINFO resource of `dll`: the four version numbers, and in U.S.
    English the description, major.minor versions and names."""
    numbers = (version.split(".") + ["0"] * 4)[:4]
    base = dll.rsplit(".", 1)[0]
    short_version = ".".join(numbers[:2])
    return f"""\
1 VERSIONINFO
FILEVERSION {",".join(numbers)}
PRODUCTVERSION {",".join(numbers)}
FILEFLAGSMASK 0x3F
FILEFLAGS 0
FILEOS 0x40004
FILETYPE 2
FILESUBTYPE 0
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904B0"
        BEGIN
            VALUE "FileDescription", "{base} (Release {platform})"
            VALUE "FileVersion", "{short_version}"
            VALUE "InternalName", "{base}"
            VALUE "OriginalFilename", "{dll}"
            VALUE "ProductVersion", "{short_version}"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
"""


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dll", required=True, help="file name of the DLL")
    parser.add_argument("--version", required=True, help="file version, such as 1.0.0")
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--output", type=Path, required=True, help="resource script to write")
    arguments = parser.parse_args()
    script = "LANGUAGE 9, 1\n" + version_resource(arguments.dll, arguments.version, platform_name(arguments.bits))
    arguments.output.write_text(script, encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main())
