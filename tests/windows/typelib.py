"""A reader of type libraries in the MSFT format: the library's attributes,
its type infos with their functions, and every function's parameters."""

import struct
import uuid
from dataclasses import dataclass, field

VT_NAMES = {0x03: "long", 0x05: "double", 0x10: "char", 0x16: "int", 0x18: "void", 0x1E: "LPSTR"}
VT_PTR = 0x1A
TKIND_MODULE = 2
SEGMENTS = ("typeinfo", "impinfo", "impfiles", "reftab", "guidhash", "guid", "namehash", "name", "string",
            "typedesc", "arraydesc", "custdata", "cdguid", "res0e", "res0f")
NO_OFFSET = -1


@dataclass
class Param:
    name: str
    type: str
    flags: int


@dataclass
class Function:
    name: str
    memid: int
    funckind: int
    invkind: int
    callconv: int
    result: str
    entry: "str | int | None"
    helpstring: "str | None"
    params: "list[Param]" = field(default_factory=list)


@dataclass
class TypeInfo:
    kind: int
    name: str
    guid: "uuid.UUID | None"
    dllname: "str | None"
    docstring: "str | None"
    functions: "list[Function]" = field(default_factory=list)


@dataclass
class TypeLib:
    name: str
    guid: "uuid.UUID | None"
    lcid: int
    syskind: int
    version: "tuple[int, int]"
    flags: int
    helpfile: "str | None"
    helpstring: "str | None"
    has_custom_data: bool
    typeinfos: "list[TypeInfo]" = field(default_factory=list)


class Reader:
    def __init__(self, data: bytes):
        self.data = data
        if data[:4] != b"MSFT":
            raise ValueError("not an MSFT type library")
        (self.posguid, self.lcid, _lcid2, self.varflags, self.version, self.flags, self.ntypeinfos,
         self.helpstring, _hsc, _hc, _namecount, _namechars, self.name_offset, self.helpfile,
         self.custdata) = struct.unpack_from("<15i", data, 8)
        pos = 0x54 + (4 if self.varflags & 0x100 else 0)
        self.typeinfo_offsets = struct.unpack_from(f"<{self.ntypeinfos}i", data, pos)
        pos += 4 * self.ntypeinfos
        self.segments = {}
        for index, segment in enumerate(SEGMENTS):
            offset, length, _, _ = struct.unpack_from("<4i", data, pos + 16 * index)
            self.segments[segment] = (offset, length)

    def int_at(self, segment: str, offset: int) -> int:
        start, length = self.segments[segment]
        if not 0 <= offset <= length - 4:
            raise ValueError(f"offset {offset:#x} outside the {segment} segment")
        return struct.unpack_from("<i", self.data, start + offset)[0]

    def name(self, offset: int) -> "str | None":
        if offset == NO_OFFSET:
            return None
        start, _ = self.segments["name"]
        length = self.data[start + offset + 8]
        return self.data[start + offset + 12:start + offset + 12 + length].decode("ascii")

    def string(self, offset: int) -> "str | None":
        if offset == NO_OFFSET:
            return None
        start, _ = self.segments["string"]
        (length,) = struct.unpack_from("<H", self.data, start + offset)
        return self.data[start + offset + 2:start + offset + 2 + length].decode("ascii")

    def guid(self, offset: int) -> "uuid.UUID | None":
        if offset == NO_OFFSET:
            return None
        start, _ = self.segments["guid"]
        return uuid.UUID(bytes_le=self.data[start + offset:start + offset + 16])

    def type(self, encoded: int) -> str:
        if encoded < 0:
            return VT_NAMES.get(encoded & 0xFFFF, f"vt{encoded & 0xFFFF:#x}")
        vt = self.int_at("typedesc", encoded) & 0xFFFF
        target = self.int_at("typedesc", encoded + 4)
        if vt != VT_PTR:
            return f"vt{vt:#x}"
        return self.type(target) + "*"

    def function(self, record: int, memid: int, name_offset: int) -> Function:
        info, result, _flags, _vtable, _descsize, fkccic, nargs, _noptargs = struct.unpack_from(
            "<3i2hi2h", self.data, record)
        size = info & 0xFFFF
        optional = (size - 24 - 12 * nargs) // 4
        extras = struct.unpack_from(f"<{optional}i", self.data, record + 24)
        entry = None
        if optional >= 3 and extras[2] != NO_OFFSET:
            entry = extras[2] if fkccic & 0x2000 else self.string(extras[2])
        params = []
        for index in range(nargs):
            ptype, pname, pflags = struct.unpack_from("<3i", self.data, record + size - 12 * (nargs - index))
            params.append(Param(self.name(pname), self.type(ptype), pflags))
        return Function(name=self.name(name_offset), memid=memid, funckind=fkccic & 7, invkind=(fkccic >> 3) & 0xF,
                        callconv=(fkccic >> 8) & 0xF, result=self.type(result), entry=entry,
                        helpstring=self.string(extras[1]) if optional >= 2 else None, params=params)

    def typeinfo(self, offset: int) -> TypeInfo:
        start, _ = self.segments["typeinfo"]
        base = start + offset
        typekind, memoffset = struct.unpack_from("<2i", self.data, base)
        (celement,) = struct.unpack_from("<i", self.data, base + 0x18)
        posguid, _flags, name_offset, _version, docstring = struct.unpack_from("<5i", self.data, base + 0x2C)
        (datatype1,) = struct.unpack_from("<i", self.data, base + 0x54)
        kind = typekind & 0xF
        info = TypeInfo(kind=kind, name=self.name(name_offset), guid=self.guid(posguid),
                        dllname=self.string(datatype1) if kind == TKIND_MODULE else None,
                        docstring=self.string(docstring))
        nfuncs = celement & 0xFFFF
        records_size = struct.unpack_from("<i", self.data, memoffset)[0]
        ids = memoffset + 4 + records_size
        memids = struct.unpack_from(f"<{nfuncs}i", self.data, ids)
        names = struct.unpack_from(f"<{nfuncs}i", self.data, ids + 4 * nfuncs)
        records = struct.unpack_from(f"<{nfuncs}i", self.data, ids + 8 * nfuncs)
        info.functions = [self.function(memoffset + 4 + records[i], memids[i], names[i]) for i in range(nfuncs)]
        return info

    def library(self) -> TypeLib:
        return TypeLib(name=self.name(self.name_offset), guid=self.guid(self.posguid), lcid=self.lcid,
                       syskind=self.varflags & 0xF, version=(self.version & 0xFFFF, self.version >> 16 & 0xFFFF),
                       flags=self.flags, helpfile=self.string(self.helpfile), helpstring=self.string(self.helpstring),
                       has_custom_data=self.custdata != NO_OFFSET,
                       typeinfos=[self.typeinfo(offset) for offset in self.typeinfo_offsets])


def read(data: bytes) -> TypeLib:
    return Reader(data).library()
