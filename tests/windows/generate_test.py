"""Tests of the resource generator that the built DLL does not show: how it
refuses a header and a function tree that disagree, and the name hashes and
hash tables of the type library, which the system's loader does not check."""

import struct
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "resources"))
sys.path.insert(0, str(Path(__file__).parent))
import generate  # noqa: E402
import typelib  # noqa: E402

HEADER = """\
VQ4210_API int VQ4210_CALL vq4210_init(void);
VQ4210_API int VQ4210_CALL vq4210_MainFreq(int channel, double frequency);
VQ4210_API int VQ4210_CALL vq4210_ArbRecall(int numStore, int *tabTrace);
"""
TREE = """\
Initialize  vq4210_init
Waveform    vq4210_MainFreq   channel frequency_Hz
Data        vq4210_ArbRecall  arbNumber valueArray:inout
"""


class Description(unittest.TestCase):
    def test_header_and_tree_that_agree(self):
        functions = generate.read_functions(HEADER, TREE)
        self.assertEqual([(f.module, f.name, f.stack_bytes()) for f in functions],
                         [("Initialize", "vq4210_init", 0), ("Waveform", "vq4210_MainFreq", 12),
                          ("Data", "vq4210_ArbRecall", 8)])
        self.assertEqual(generate.module_definition(functions, "x.dll", decorated=True),
                         'LIBRARY "x.dll"\nEXPORTS\n    vq4210_init@0\n    vq4210_MainFreq@12\n'
                         "    vq4210_ArbRecall@8\n")
        self.assertTrue(functions[2].parameters[1].inout)

    def test_disagreements_are_refused(self):
        cases = [
            ("a function of the header missing from the tree", HEADER, TREE.replace("Initialize  vq4210_init\n", "")),
            ("a function of the tree missing from the header", HEADER.replace("vq4210_init", "vq4210_start"), TREE),
            ("a display name too few", HEADER, TREE.replace(" frequency_Hz", "")),
            ("a display name too many", HEADER, TREE.replace("frequency_Hz", "frequency_Hz extra")),
            ("an unknown mark", HEADER, TREE.replace(":inout", ":out")),
            ("a mark on a value", HEADER, TREE.replace("frequency_Hz", "frequency_Hz:inout")),
            ("a parameter type the description does not know", HEADER.replace("double frequency", "float frequency"),
             TREE),
            ("a character names may not hold", HEADER, TREE.replace("frequency_Hz", "frequency-Hz")),
        ]
        for what, header, tree in cases:
            with self.subTest(what), self.assertRaises(generate.DescriptionError):
                functions = generate.read_functions(header, tree)
                generate.type_library(functions, "x.dll", generate.SYS_WIN32)


class NameHashes(unittest.TestCase):
    def test_known_hashes(self):
        # As another writer of type libraries files these names.
        known = {"vq42104220": 0x78A0, "Initialize": 0x4ED3, "channel": 0xF214, "Waveform": 0xC171,
                 "frequency_Hz": 0x554C, "valueArray16384": 0x8BA8, "law": 0xAD6D, "type": 0x0007}
        self.assertEqual({name: generate.name_hash(name) for name in known}, known)
        self.assertEqual(generate.guid_hash(generate.LIBRARY_GUID), 14)

    def test_every_name_is_found_through_the_hash_tables(self):
        functions = generate.read_functions(HEADER, TREE)
        reader = typelib.Reader(generate.type_library(functions, "x.dll", generate.SYS_WIN32))
        names_start, _ = reader.segments["name"]
        buckets = struct.unpack_from("<128i", reader.data, reader.segments["namehash"][0])
        found = set()
        for bucket, offset in enumerate(buckets):
            while offset != typelib.NO_OFFSET:
                _, following, length = struct.unpack_from("<iiI", reader.data, names_start + offset)
                name = reader.name(offset)
                self.assertEqual(length >> 16, generate.name_hash(name))
                self.assertEqual(generate.name_hash(name) % 128, bucket, name)
                found.add(name)
                offset = following
        self.assertEqual(found, {"vq42104220", "Initialize", "vq4210_init", "Waveform", "vq4210_MainFreq", "channel",
                                 "frequency_Hz", "Data", "vq4210_ArbRecall", "arbNumber", "valueArray"})
        guid_buckets = struct.unpack_from("<32i", reader.data, reader.segments["guidhash"][0])
        self.assertEqual([(b, o) for b, o in enumerate(guid_buckets) if o != typelib.NO_OFFSET],
                         [(14, 0)])


if __name__ == "__main__":
    unittest.main()
