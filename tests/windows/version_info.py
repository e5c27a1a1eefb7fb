"""The version information of a built DLL as pefile reads it, and what the
project version must make of it: the four numbers in the fixed part, and in
U.S. English the description, the major.minor versions and the names."""

RT_VERSION = 16


def read(pe) -> dict:
    fixed = pe.VS_FIXEDFILEINFO[0]
    tables = [info for info in pe.FileInfo[0] if info.Key == b"StringFileInfo"][0].StringTable
    translations = [info for info in pe.FileInfo[0] if info.Key == b"VarFileInfo"][0].Var
    return {
        "file version": (fixed.FileVersionMS, fixed.FileVersionLS),
        "product version": (fixed.ProductVersionMS, fixed.ProductVersionLS),
        "string tables": [table.LangID for table in tables],
        "strings": tables[0].entries,
        "translation": translations[0].entry,
    }


def expected(dll: str, version: str, bits: int) -> dict:
    major, minor, patch = (int(number) for number in version.split("."))
    base = dll.rsplit(".", 1)[0]
    platform = "x86" if bits == 32 else "x64"
    return {
        "file version": (major << 16 | minor, patch << 16),
        "product version": (major << 16 | minor, patch << 16),
        "string tables": [b"040904B0"],
        "strings": {
            b"FileDescription": f"{base} (Release {platform})".encode(),
            b"FileVersion": f"{major}.{minor}".encode(),
            b"InternalName": base.encode(),
            b"OriginalFilename": dll.encode(),
            b"ProductVersion": f"{major}.{minor}".encode(),
        },
        "translation": {b"Translation": "0x0409 0x04b0"},
    }
