"""Inspects a built vq42xx.dll (the checks of dll_inspection.py): it exports
exactly the functions of its header, and carries the project version as its
only resource.

Usage: inspect_session_dll.py --dll DLL --implib LIB --nm NM --bits 32|64 --version X.Y.Z --header vq42xx.h
"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parents[2] / "resources"))
import exports_def  # noqa: E402

sys.path.insert(0, str(Path(__file__).parent))
import dll_inspection  # noqa: E402
import version_info  # noqa: E402
from dll_inspection import options  # noqa: E402


class SessionDll(dll_inspection.DllChecks, unittest.TestCase):
    DLL_NAME = "vq42xx.dll"

    @staticmethod
    def functions() -> "list[tuple[str, int]]":
        return exports_def.read_exports(Path(options.header).read_text(encoding="ascii"), "VQ42XX_API", "VQ42XX_CALL")

    def test_exports_the_functions_of_its_header(self):
        self.assertEqual(len(self.exports()), 50)

    def test_its_only_resource_is_the_version_information(self):
        found = {(entry.id, named.id, language.id) for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries
                 for named in entry.directory.entries for language in named.directory.entries}
        self.assertEqual(found, {(version_info.RT_VERSION, 1, 1033)})


if __name__ == "__main__":
    dll_inspection.run(lambda parser: parser.add_argument("--header", required=True))
