#!/usr/bin/env python3
"""Writes the resources that describe the driver's exported functions to host
development environments, from the single-line prototypes of the exported
header and the function tree next to this script:

  prototypes.txt      the declarations, sorted, ending in a zero byte
  vq4210-4220.def     the exports, with their stack sizes on 32-bit
  vq42104220.tlb      the type library of the function tree
  vq4210-4220.rc      the resource script that binds these and the version
                      information into the DLL
"""

import argparse
import re
import struct
import sys
import uuid
from dataclasses import dataclass
from pathlib import Path

from version_resource import platform_name, version_resource

LIBRARY_NAME = "vq42104220"
LIBRARY_GUID = uuid.UUID("e6ac532f-c08a-414b-9585-5a9c3e0a1d66")
LCID_US_ENGLISH = 1033
PROTOTYPE_LANGUAGE = 48

PROTOTYPE = re.compile(r"^VQ4210_API int VQ4210_CALL (vq4210_\w+)\((.*)\);$")
PARAMETER = re.compile(r"^(int|double|char) (\*?)(\w+)$")


class DescriptionError(Exception):
    pass


@dataclass
class Parameter:
    ctype: str  # "int", "double", "char*", "int*" or "double*"
    display: str
    inout: bool
    int32: bool


@dataclass
class Function:
    name: str
    declaration: str  # the parameter list as the header writes it
    module: str
    parameters: "list[Parameter]"

    def stack_bytes(self) -> int:
        """Bytes of arguments that a 32-bit __stdcall function removes from the stack."""
        return sum(8 if parameter.ctype == "double" else 4 for parameter in self.parameters)


def read_prototypes(header: str) -> "dict[str, tuple[str, list[str]]]":
    """Each exported function's parameter list as written, and its C types."""
    prototypes = {}
    for line in header.splitlines():
        match = PROTOTYPE.match(line)
        if not match:
            continue
        name, declaration = match.groups()
        ctypes = []
        if declaration != "void":
            for text in declaration.split(", "):
                parameter = PARAMETER.match(text)
                if not parameter:
                    raise DescriptionError(f"{name}: parameter '{text}' is not of a type the description knows")
                ctypes.append(parameter.group(1) + parameter.group(2))
        prototypes[name] = (declaration, ctypes)
    return prototypes


def read_functions(header: str, tree: str) -> "list[Function]":
    """The exported functions in the order of the function tree."""
    prototypes = read_prototypes(header)
    functions = []
    for number, line in enumerate(tree.splitlines(), 1):
        fields = line.split()
        if not fields or fields[0].startswith("#"):
            continue
        if len(fields) < 2:
            raise DescriptionError(f"function tree, line {number}: module and function expected")
        module, name, displays = fields[0], fields[1], fields[2:]
        if name not in prototypes:
            raise DescriptionError(f"function tree, line {number}: {name} is not declared in the header")
        declaration, ctypes = prototypes.pop(name)
        if len(displays) != len(ctypes):
            raise DescriptionError(f"{name}: {len(ctypes)} parameters, {len(displays)} display names")
        parameters = []
        for ctype, display in zip(ctypes, displays):
            text, *marks = display.split(":")
            if not set(marks) <= {"inout", "int32"}:
                raise DescriptionError(f"{name}: unknown mark in '{display}'")
            if marks and not ctype.endswith("*"):
                raise DescriptionError(f"{name}: '{display}' marks a parameter that is not a pointer")
            parameters.append(Parameter(ctype, text, "inout" in marks, "int32" in marks))
        functions.append(Function(name, declaration, module, parameters))
    if prototypes:
        raise DescriptionError(f"not in the function tree: {', '.join(sorted(prototypes))}")
    return functions


def prototype_text(functions: "list[Function]") -> bytes:
    lines = sorted(f"int __stdcall {f.name}({f.declaration});\n".encode("ascii") for f in functions)
    return b"".join(lines) + b"\0"


def module_definition(functions: "list[Function]", dll: str, decorated: bool) -> str:
    exports = [f"    {f.name}@{f.stack_bytes()}" if decorated else f"    {f.name}" for f in functions]
    return f'LIBRARY "{dll}"\nEXPORTS\n' + "\n".join(exports) + "\n"


# ---- Type library -----------------------------------------------------------

SYS_WIN32, SYS_WIN64 = 1, 3
VT_I4, VT_R8, VT_INT, VT_PTR, VT_LPSTR, VT_BYREF = 0x03, 0x05, 0x16, 0x1A, 0x1E, 0x4000
PARAMFLAG_FIN, PARAMFLAG_FOUT = 1, 2
# A module with an alignment of 1, as other writers mark it.
TYPEKIND_MODULE = 0x0A22
FUNC_STATIC, INVOKE_FUNC, CC_STDCALL = 3, 1, 4
MEMBER_ID_BASE = 0x60000000
NAME_FLAGS_TYPEINFO, NAME_FLAGS_FUNCTION = 0x38, 0x30
NO_OFFSET = -1
GUID_OF_LIBRARY = -2
TYPEINFO_SIZE = 0x64
HEADER_SIZE = 0x54
SEGMENT_COUNT = 15
SEGMENT_TYPEINFO, SEGMENT_GUID_HASH, SEGMENT_GUID, SEGMENT_NAME_HASH = 0, 4, 5, 6
SEGMENT_NAME, SEGMENT_STRING, SEGMENT_TYPEDESC = 7, 8, 9
NAME_HASH_BUCKETS, GUID_HASH_BUCKETS = 128, 32

# Weights of the characters that names may hold in the name hash of U.S.
# English: letters count without case, and W and Y weigh as V and U.
NAME_WEIGHTS = {c: ord(c.upper()) for c in "ABCDEFGHIJKLMNOPQRSTUVXZabcdefghijklmnopqrstuvxz0123456789_"}
NAME_WEIGHTS.update({"W": 0x56, "w": 0x56, "Y": 0x55, "y": 0x55})


def name_hash(name: str) -> int:
    """The 16-bit hash under which the type library files a name."""
    value = 0x0DEADBEE
    for character in name:
        if character not in NAME_WEIGHTS:
            raise DescriptionError(f"name '{name}' holds a character that names may not hold")
        value = (37 * value + NAME_WEIGHTS[character]) & 0xFFFFFFFF
    return (value % 65599) & 0xFFFF


def guid_hash(guid: uuid.UUID) -> int:
    value = 0
    for (word,) in struct.iter_unpack("<h", guid.bytes_le):
        value ^= word
    return value & (GUID_HASH_BUCKETS - 1)


def base_type(vt: int) -> int:
    """A base type written in place: the type, and the type that gives its size."""
    size_vt = VT_I4 if vt == VT_INT else vt
    return 0x80000000 | size_vt << 16 | vt


def padded(data: bytes, minimum: int = 0) -> bytes:
    size = max(minimum, (len(data) + 3) & ~3)
    return data + b"W" * (size - len(data))


class TypeLibraryWriter:
    """Lays out a type library of modules of static __stdcall functions."""

    def __init__(self, syskind: int):
        self.syskind = syskind
        self.names = bytearray()
        self.name_offsets = {}
        self.name_chars = 0
        self.name_hash_table = [NO_OFFSET] * NAME_HASH_BUCKETS
        self.strings = bytearray()
        self.string_offsets = {}
        self.typedescs = bytearray()
        self.typedesc_offsets = {}
        self.typeinfos = []  # (base record, function block) of each module

    def name(self, text: str, hreftype: int = NO_OFFSET, flags: int = 0) -> int:
        if text in self.name_offsets:
            return self.name_offsets[text]
        offset = len(self.names)
        hashed = name_hash(text)
        bucket = hashed % NAME_HASH_BUCKETS
        self.names += struct.pack("<iiI", hreftype, self.name_hash_table[bucket], len(text) | flags << 8 | hashed << 16)
        self.names += padded(text.encode("ascii"))
        self.name_hash_table[bucket] = offset
        self.name_offsets[text] = offset
        self.name_chars += len(text)
        return offset

    def string(self, text: str) -> int:
        if text not in self.string_offsets:
            self.string_offsets[text] = len(self.strings)
            self.strings += padded(struct.pack("<H", len(text)) + text.encode("ascii"), minimum=8)
        return self.string_offsets[text]

    def pointer_to(self, target: int) -> int:
        """The offset of the type description of a pointer to `target`."""
        if target not in self.typedesc_offsets:
            self.typedesc_offsets[target] = len(self.typedescs)
            self.typedescs += struct.pack("<II", (VT_BYREF | (target >> 16) & 0x3FFF) << 16 | VT_PTR, target)
        return self.typedesc_offsets[target]

    def parameter_type(self, parameter: Parameter) -> int:
        if parameter.ctype == "int":
            return base_type(VT_I4)
        if parameter.ctype == "double":
            return base_type(VT_R8)
        if parameter.ctype == "char*":
            return base_type(VT_LPSTR)
        if parameter.ctype == "double*":
            return self.pointer_to(base_type(VT_R8))
        return self.pointer_to(base_type(VT_I4 if parameter.int32 else VT_INT))

    def function_record(self, function: Function, index: int) -> bytes:
        typeinfo_offset = len(self.typeinfos) * TYPEINFO_SIZE
        self.name(function.name, typeinfo_offset, NAME_FLAGS_FUNCTION)
        entry = self.string(function.name)
        parameters = b""
        pointers = 0
        for parameter in function.parameters:
            flags = PARAMFLAG_FIN | (PARAMFLAG_FOUT if parameter.inout else 0)
            pointers += parameter.ctype.endswith("*") and parameter.ctype != "char*"
            parameters += struct.pack("<IiI", self.parameter_type(parameter), self.name(parameter.display), flags)
        count = len(function.parameters)
        size = 36 + len(parameters)
        description_size = 0x34 + 0x10 * count + 8 * pointers
        kind = FUNC_STATIC | INVOKE_FUNC << 3 | CC_STDCALL << 8 | index << 16
        fixed = struct.pack("<IIIhhIhh", size | index << 16, base_type(VT_INT), 0, 0, description_size, kind, count, 0)
        optional = struct.pack("<iii", 0, NO_OFFSET, entry)
        return fixed + optional + parameters

    def module(self, name: str, dll: str, functions: "list[Function]") -> None:
        typeinfo_offset = len(self.typeinfos) * TYPEINFO_SIZE
        name_offset = self.name(name, typeinfo_offset, NAME_FLAGS_TYPEINFO)
        dll_offset = self.string(dll)
        records = [self.function_record(f, index) for index, f in enumerate(functions)]
        starts, position = [], 0
        for record in records:
            starts.append(position)
            position += len(record)
        block = struct.pack("<i", position) + b"".join(records)
        block += struct.pack(f"<{len(records)}I", *(MEMBER_ID_BASE + i for i in range(len(records))))
        block += struct.pack(f"<{len(records)}i", *(self.name_offsets[f.name] for f in functions))
        block += struct.pack(f"<{len(records)}i", *starts)
        # Sizes of the loaded type info's function data, as other writers count them.
        loaded_size, loaded_size_full = 0, 0
        for index, f in enumerate(functions):
            loaded_size = (loaded_size or 0x20) << 1
            if index < 2:
                loaded_size += len(f.parameters) << 4
            loaded_size_full += 0x38 + (len(f.parameters) << 4)
        base = struct.pack(
            "<6iI12i2H5i",
            TYPEKIND_MODULE | len(self.typeinfos) << 16,
            0,  # the file offset of the function block, set by build()
            loaded_size, loaded_size_full, 3, 0,
            len(functions),  # functions in the low word, variables in the high word
            0, 0, 0, 0,
            NO_OFFSET,  # no GUID
            0,  # type flags
            name_offset,
            0,  # version
            NO_OFFSET, 0, 0,  # no documentation string, its context, no help context
            NO_OFFSET,  # no custom data
            0, 0,  # implemented types, size of the virtual function table
            len(functions),  # the instance size, which other writers give modules as their function count
            dll_offset, 0, 0, NO_OFFSET)
        self.typeinfos.append((base, block))

    def build(self, modules: "list[tuple[str, list[Function]]]", dll: str) -> bytes:
        library_name = self.name(LIBRARY_NAME)
        for name, functions in modules:
            self.module(name, dll, functions)
        count = len(self.typeinfos)
        typeinfo_table = bytearray(b"".join(base for base, _ in self.typeinfos))
        guid_hash_table = [NO_OFFSET] * GUID_HASH_BUCKETS
        guid_hash_table[guid_hash(LIBRARY_GUID)] = 0
        segments = {
            SEGMENT_TYPEINFO: typeinfo_table,
            SEGMENT_GUID_HASH: struct.pack(f"<{GUID_HASH_BUCKETS}i", *guid_hash_table),
            SEGMENT_GUID: LIBRARY_GUID.bytes_le + struct.pack("<ii", GUID_OF_LIBRARY, NO_OFFSET),
            SEGMENT_NAME_HASH: struct.pack(f"<{NAME_HASH_BUCKETS}i", *self.name_hash_table),
            SEGMENT_NAME: self.names,
            SEGMENT_STRING: self.strings,
            SEGMENT_TYPEDESC: self.typedescs,
        }
        # The segments follow the header, the type info offsets and the segment
        # directory; the modules' function blocks follow the segments.
        position = HEADER_SIZE + 4 * count + 16 * SEGMENT_COUNT
        directory = b""
        for index in range(SEGMENT_COUNT):
            size = len(segments.get(index, b""))
            directory += struct.pack("<iiii", position if size else NO_OFFSET, size, NO_OFFSET, 0x0F)
            position += size
        for number, (_, block) in enumerate(self.typeinfos):
            struct.pack_into("<i", typeinfo_table, number * TYPEINFO_SIZE + 4, position)
            position += len(block)
        header = struct.pack(
            "<4sIiIIIiI13i",
            b"MSFT", 0x00010002,
            0,  # the library's GUID, first in the GUID segment
            LCID_US_ENGLISH, LCID_US_ENGLISH,
            0x40 | self.syskind,
            0,  # version 0.0
            0,  # library flags
            count,
            NO_OFFSET, 0, 0,  # no help string, its context, no help context
            len(self.name_offsets), self.name_chars, library_name,
            NO_OFFSET,  # no help file
            NO_OFFSET,  # no custom data
            0x20, 0x80,
            NO_OFFSET,  # no dispatch interface
            0)  # no imported libraries
        offsets = struct.pack(f"<{count}i", *(i * TYPEINFO_SIZE for i in range(count)))
        return (header + offsets + directory + b"".join(segments[i] for i in sorted(segments))
                + b"".join(block for _, block in self.typeinfos))


def type_library(functions: "list[Function]", dll: str, syskind: int) -> bytes:
    modules = {}
    for function in functions:
        modules.setdefault(function.module, []).append(function)
    return TypeLibraryWriter(syskind).build(list(modules.items()), dll)


# ---- Resource script --------------------------------------------------------

def resource_script(directory: Path, dll: str, version: str, platform: str) -> str:
    prototypes, library = (directory / "prototypes.txt").as_posix(), (directory / f"{LIBRARY_NAME}.tlb").as_posix()
    return f"""\
LANGUAGE {PROTOTYPE_LANGUAGE}, 0
CVIDLLEXPORTS CVIDLLPROTOTYPES "{prototypes}"

LANGUAGE 9, 1
1 TYPELIB "{library}"

""" + version_resource(dll, version, platform)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--header", type=Path, required=True)
    parser.add_argument("--tree", type=Path, required=True)
    parser.add_argument("--dll", required=True, help="file name of the DLL")
    parser.add_argument("--version", required=True, help="file version, such as 1.0.0")
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--output", type=Path, required=True, help="directory to write to")
    arguments = parser.parse_args()
    try:
        functions = read_functions(arguments.header.read_text(), arguments.tree.read_text())
    except DescriptionError as error:
        print(f"{sys.argv[0]}: {error}", file=sys.stderr)
        return 1
    win32 = arguments.bits == 32
    output = arguments.output.resolve()
    output.mkdir(parents=True, exist_ok=True)
    (output / "prototypes.txt").write_bytes(prototype_text(functions))
    (output / f"{arguments.dll.rsplit('.', 1)[0]}.def").write_text(
        module_definition(functions, arguments.dll, decorated=win32))
    (output / f"{LIBRARY_NAME}.tlb").write_bytes(
        type_library(functions, arguments.dll, SYS_WIN32 if win32 else SYS_WIN64))
    (output / f"{arguments.dll.rsplit('.', 1)[0]}.rc").write_text(
        resource_script(output, arguments.dll, arguments.version, platform_name(arguments.bits)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
