"""What the inspections of both built DLLs share: their command line, and the
checks every DLL of the project passes. A DLL exports exactly its functions
under their undecorated names, imports only system DLLs, carries the project
version, and its import library links the functions under their __stdcall
names. Each inspection names its DLL and functions and adds its own checks.

Usage of an inspection: SCRIPT --dll DLL --implib LIB --nm NM --bits 32|64 --version X.Y.Z [its own options]
"""

import argparse
import subprocess
import sys
import unittest

import pefile

import version_info

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ws2_32.dll"}

options = argparse.Namespace()


class DllChecks:
    """The checks of every DLL; a test case mixes them in with DLL_NAME and
    functions(), each exported function's name and the bytes of its
    arguments."""

    DLL_NAME = ""

    @staticmethod
    def functions() -> "list[tuple[str, int]]":
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(options.dll)

    def exports(self) -> "list[str]":
        return sorted(symbol.name.decode() for symbol in self.pe.DIRECTORY_ENTRY_EXPORT.symbols)

    def test_exports_exactly_the_functions_under_their_undecorated_names(self):
        self.assertEqual(self.exports(), sorted(name for name, _ in self.functions()))
        self.assertEqual(self.pe.DIRECTORY_ENTRY_EXPORT.name.decode(), self.DLL_NAME)

    def test_imports_only_system_dlls(self):
        imports = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imports, SYSTEM_DLLS)

    def test_version_information(self):
        self.assertEqual(version_info.read(self.pe), version_info.expected(self.DLL_NAME, options.version, options.bits))

    def test_import_library_links_the_functions_under_their_stdcall_names(self):
        symbols = subprocess.run([options.nm, options.implib], capture_output=True, text=True, check=True).stdout
        imports = {line.split()[-1] for line in symbols.splitlines()
                   if line.split() and line.split()[-1].startswith("__imp_")}
        if options.bits == 32:
            expected = {f"__imp__{name}@{size}" for name, size in self.functions()}
        else:
            expected = {f"__imp_{name}" for name, _ in self.functions()}
        self.assertEqual(imports, expected)


def run(add_arguments=lambda parser: None) -> None:
    """Parses the command line into `options` and runs the test cases of the
    calling script."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--dll", required=True)
    parser.add_argument("--implib", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--version", required=True)
    add_arguments(parser)
    parser.parse_args(namespace=options)
    unittest.main(module="__main__", argv=[sys.argv[0], "-v"])
