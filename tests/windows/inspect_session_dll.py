"""Inspects a built vq42xx.dll: it exports exactly the functions of its header
under their undecorated names, imports only system DLLs, carries the project
version as its only resource, and its import library links the functions
under their __stdcall names.

Usage: inspect_session_dll.py --dll DLL --implib LIB --nm NM --bits 32|64 --header vq42xx.h --version X.Y.Z
"""

import argparse
import subprocess
import sys
import unittest
from pathlib import Path

import pefile

sys.path.insert(0, str(Path(__file__).parents[2] / "resources"))
import exports_def  # noqa: E402

sys.path.insert(0, str(Path(__file__).parent))
import version_info  # noqa: E402

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ws2_32.dll"}

options = argparse.Namespace()


def functions() -> "list[tuple[str, int]]":
    return exports_def.read_exports(Path(options.header).read_text(encoding="ascii"), "VQ42XX_API", "VQ42XX_CALL")


class SessionDll(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(options.dll)

    def test_exports_exactly_the_headers_functions_undecorated(self):
        exports = sorted(symbol.name.decode() for symbol in self.pe.DIRECTORY_ENTRY_EXPORT.symbols)
        self.assertEqual(exports, sorted(name for name, _ in functions()))
        self.assertEqual(len(exports), 30)
        self.assertEqual(self.pe.DIRECTORY_ENTRY_EXPORT.name.decode(), "vq42xx.dll")

    def test_imports_only_system_dlls(self):
        imports = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imports, SYSTEM_DLLS)

    def test_its_only_resource_is_the_version_information(self):
        found = {(entry.id, named.id, language.id) for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries
                 for named in entry.directory.entries for language in named.directory.entries}
        self.assertEqual(found, {(version_info.RT_VERSION, 1, 1033)})

    def test_version_information(self):
        self.assertEqual(version_info.read(self.pe), version_info.expected("vq42xx.dll", options.version, options.bits))

    def test_import_library_links_the_stdcall_names(self):
        symbols = subprocess.run([options.nm, options.implib], capture_output=True, text=True, check=True).stdout
        imports = {line.split()[-1] for line in symbols.splitlines()
                   if line.split() and line.split()[-1].startswith("__imp_")}
        if options.bits == 32:
            expected = {f"__imp__{name}@{size}" for name, size in functions()}
        else:
            expected = {f"__imp_{name}" for name, _ in functions()}
        self.assertEqual(imports, expected)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--dll", required=True)
    parser.add_argument("--implib", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--version", required=True)
    parser.parse_args(namespace=options)
    unittest.main(argv=[sys.argv[0], "-v"])
