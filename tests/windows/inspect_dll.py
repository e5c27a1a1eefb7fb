"""Inspects a built vq4210-4220.dll (the checks of dll_inspection.py): its
imports, and every resource, the type library read both by our own reader and
by the system's type library loader.

Usage: inspect_dll.py --dll DLL --implib LIB --nm NM --bits 32|64 --version X.Y.Z --dump COMMAND...
The dump command, given the DLL's path, prints its type library as
typelib_dump.cpp does.
"""

import argparse
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import dll_inspection  # noqa: E402
import typelib  # noqa: E402
import version_info  # noqa: E402
from dll_inspection import options  # noqa: E402

LIBRARY_GUID = "{e6ac532f-c08a-414b-9585-5a9c3e0a1d66}"
DLL_NAME = "vq4210-4220.dll"
RT_VERSION = version_info.RT_VERSION

L, D, S = "long", "double", "LPSTR"
IN, INOUT = 1, 3

# The function tree: module, function, and each parameter's display name,
# type and flags.
TREE = [
    ("Initialize", [("vq4210_init", [])]),
    ("Waveform", [
        ("vq4210_ConfigMain", [("channel", L), ("function", L)]),
        ("vq4210_MainFreq", [("channel", L), ("frequency_Hz", D)]),
        ("vq4210_MainAmplitude", [("channel", L), ("function", L), ("amplitude_Vpp", D)]),
        ("vq4210_MainOffset", [("channel", L), ("function", L), ("offset_V", D)]),
        ("vq4210_MainSym", [("channel", L), ("function", L), ("duty_", D)]),
        ("vq4210_MainPhase", [("channel", L), ("phase_", D)]),
        ("vq4210_ArbSelect", [("channel", L), ("arbNumber", L)]),
        ("vq4210_setModulation", [("channel", L), ("function", L), ("ForAMAndForPM", D), ("frequencyA_Hz", D),
                                  ("frequencyB_Hz", D), ("shape_", L), ("source_", L)]),
        ("vq4210_setSweep", [("channel", L), ("startFrequency_Hz", D), ("stopFrequency_Hz", D), ("time_s", D),
                             ("source_", L), ("trig", L), ("law", L), ("direction", L)]),
        ("vq4210_setBurst", [("channel", L), ("type", L), ("startPhase_", D), ("source_", L), ("delay_s", D),
                             ("edge", L), ("numberOfCycles", L), ("polarity", L)]),
    ]),
    ("Action", [
        ("vq4210_MainOut", [("channel", L), ("state", L)]),
        ("vq4210_trigSweep", [("channel", L)]),
        ("vq4210_trigBurst", [("channel", L)]),
    ]),
    ("Data", [
        ("vq4210_ArbStores", [("arbNumber", L), ("nameStore", S), ("frequency_Hz", D), ("amplitude_Vpp", D),
                              ("offset_V", D), ("valueArray16384", "long*")]),
        ("vq4210_ArbRecall", [("arbNumber", L), ("valueArray", "int*", INOUT)]),
    ]),
    ("Configuration", [
        ("vq4210_Setup", [("channel", L), ("function", "int*", INOUT), ("frequency_Hz", "double*", INOUT),
                          ("amplitude_Vpp", "double*", INOUT), ("offset_V", "double*", INOUT),
                          ("phase_", "double*", INOUT), ("duty_", "double*", INOUT), ("state", "int*", INOUT)]),
        ("vq4210_SendSetup", [("channel", L), ("function", L), ("frequency_Hz", D), ("amplitude_Vpp", D),
                              ("offset_V", D), ("phase_", D), ("duty_", D), ("state", L)]),
    ]),
    ("Close", [("vq4210_close", [])]),
]
FUNCTIONS = [function for _, functions in TREE for function in functions]

PROTOTYPES = b"""\
int __stdcall vq4210_ArbRecall(int numStore, int *tabTrace);
int __stdcall vq4210_ArbSelect(int channel, int numStore);
int __stdcall vq4210_ArbStores(int numStore, char *nameStore, double freq, double emf, double dc, int *tabTrace);
int __stdcall vq4210_ConfigMain(int channel, int func);
int __stdcall vq4210_MainAmplitude(int channel, int wave, double amplitude);
int __stdcall vq4210_MainFreq(int channel, double frequency);
int __stdcall vq4210_MainOffset(int channel, int wave, double offset);
int __stdcall vq4210_MainOut(int channel, int output);
int __stdcall vq4210_MainPhase(int channel, double phase);
int __stdcall vq4210_MainSym(int channel, int wave, double symetry);
int __stdcall vq4210_SendSetup(int channel, int func, double freq, double ampl, double offset, double phase, \
double duty, int state);
int __stdcall vq4210_Setup(int channel, int *function, double *freq, double *ampl, double *offset, double *phase, \
double *duty, int *state);
int __stdcall vq4210_close(void);
int __stdcall vq4210_init(void);
int __stdcall vq4210_setBurst(int channel, int typeB, double phase, int src, double sDelay, int Edge, int nbCycl, \
int Polar);
int __stdcall vq4210_setModulation(int channel, int func, double arg, double freqA, double freqB, int shape, int src);
int __stdcall vq4210_setSweep(int channel, double fStart, double fStop, double sTime, int src, int trig, int mode, \
int direc);
int __stdcall vq4210_trigBurst(int channel);
int __stdcall vq4210_trigSweep(int channel);
\0"""

def expected_type_library() -> "list[str]":
    """The type library as lines in the dump's form (see typelib_dump.cpp)."""
    syskind = 1 if options.bits == 32 else 3
    lines = [f"library vq42104220 guid={LIBRARY_GUID} lcid=1033 syskind={syskind} version=0.0 flags=0 "
             "helpfile=None doc=None"]
    for module, functions in TREE:
        lines.append(f"typeinfo {module} kind=2 guid=None doc=None")
        for memid, (name, params) in enumerate(functions, 0x60000000):
            lines.append(f"function {name} memid={memid:#010x} funckind=3 invkind=1 callconv=4 result=int "
                         f"dll={DLL_NAME} entry={name} doc=None")
            lines += [f"param {p[0]} {p[1]} flags={p[2] if len(p) > 2 else IN}" for p in params]
    return lines


def render(library: typelib.TypeLib) -> "list[str]":
    """Our reader's view of a type library, in the dump's form."""
    guid = "{" + str(library.guid) + "}" if library.guid else "None"
    lines = [f"library {library.name} guid={guid} lcid={library.lcid} syskind={library.syskind} "
             f"version={library.version[0]}.{library.version[1]} flags={library.flags} "
             f"helpfile={library.helpfile} doc={library.helpstring}"]
    for info in library.typeinfos:
        lines.append(f"typeinfo {info.name} kind={info.kind} guid={info.guid} doc={info.docstring}")
        for f in info.functions:
            lines.append(f"function {f.name} memid={f.memid:#010x} funckind={f.funckind} invkind={f.invkind} "
                         f"callconv={f.callconv} result={f.result} dll={info.dllname} entry={f.entry} "
                         f"doc={f.helpstring}")
            lines += [f"param {p.name} {p.type} flags={p.flags}" for p in f.params]
    return lines


def stack_bytes(params) -> int:
    return sum(8 if p[1] == D else 4 for p in params)


class Dll(dll_inspection.DllChecks, unittest.TestCase):
    DLL_NAME = DLL_NAME

    @staticmethod
    def functions() -> "list[tuple[str, int]]":
        return [(name, stack_bytes(params)) for name, params in FUNCTIONS]

    def resource(self, kind, name) -> bytes:
        for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if (str(entry.name) if entry.name else entry.id) != kind:
                continue
            for named in entry.directory.entries:
                if (str(named.name) if named.name else named.id) == name:
                    data = named.directory.entries[0].data.struct
                    return self.pe.get_data(data.OffsetToData, data.Size)
        self.fail(f"no resource {kind} {name}")

    def test_imports_kernel32(self):
        self.assertIn("kernel32.dll", {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT})

    def test_carries_no_time_stamp(self):
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)

    def test_resources_have_their_types_names_and_languages(self):
        found = set()
        for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for named in entry.directory.entries:
                for language in named.directory.entries:
                    found.add((str(entry.name) if entry.name else entry.id,
                               str(named.name) if named.name else named.id, language.id))
        self.assertEqual(found, {("CVIDLLPROTOTYPES", "CVIDLLEXPORTS", 48), ("TYPELIB", 1, 1033),
                                 (RT_VERSION, 1, 1033)})

    def test_prototype_text_byte_for_byte(self):
        text = self.resource("CVIDLLPROTOTYPES", "CVIDLLEXPORTS")
        self.assertEqual(len(PROTOTYPES), 1488)
        self.assertEqual(text, PROTOTYPES)

    def test_type_library_read_by_our_reader(self):
        library = typelib.read(self.resource("TYPELIB", 1))
        self.assertFalse(library.has_custom_data)
        self.assertEqual(render(library), expected_type_library())

    def test_type_library_read_by_the_system_loader(self):
        dump = subprocess.run(options.dump + [options.dll], capture_output=True, text=True, timeout=120)
        self.assertEqual(dump.returncode, 0, dump.stderr)
        self.assertEqual(dump.stdout.splitlines(), expected_type_library())


if __name__ == "__main__":
    dll_inspection.run(lambda parser: parser.add_argument("--dump", nargs=argparse.REMAINDER, required=True))
