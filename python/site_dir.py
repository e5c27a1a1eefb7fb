"""Prints where an install under the prefix given as the argument puts a
Python package, relative to that prefix: the interpreter's own site
directory under the prefix where it has one, one in the prefix's own lib
first (Debian's /usr/local/lib/python3.X/dist-packages for /usr/local,
/usr/lib/python3/dist-packages for /usr), else the standard
lib/python3.X/site-packages."""

import sys
import sysconfig
from pathlib import Path


def site_dir(prefix: Path) -> Path:
    beneath = [
        entry.relative_to(prefix)
        for entry in map(Path, sys.path)
        if entry.name in ("site-packages", "dist-packages") and entry.is_relative_to(prefix)
    ]
    if beneath:
        # A site directory of a prefix nested in this one (/usr/local in /usr) comes last.
        return min(beneath, key=lambda relative: relative.parts[0] != "lib")
    empty = {"base": "", "platbase": ""}
    return Path(sysconfig.get_path("purelib", "posix_prefix", empty).lstrip("/"))


print(site_dir(Path(sys.argv[1])).as_posix())
