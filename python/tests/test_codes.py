"""The enums and constants are the headers' and the library's: the committed
vq42xx/codes.py is what python/generate_codes.py writes from them now."""

import os
import sys
from pathlib import Path

import vq42xx

SOURCE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE))
import generate_codes  # noqa: E402  (python/generate_codes.py, beside the package)


def test_the_committed_codes_are_generated_from_the_headers_and_the_library() -> None:
    library = generate_codes.load(os.environ.get("VQ42XX_LIBRARY") or vq42xx.library_path())
    written = generate_codes.write_module(SOURCE.parent / "include", library)
    assert (SOURCE / "vq42xx" / "codes.py").read_text() == written, "run python/generate_codes.py include LIBRARY python/vq42xx/codes.py"


def test_enums_print_as_the_library_names_them_and_take_those_names() -> None:
    for member in vq42xx.TriggerSource:
        assert vq42xx.TriggerSource(str(member)) is member and vq42xx.TriggerSource(str(member).upper()) is member
    assert (f"{vq42xx.TriggerSource.INT}", f"{vq42xx.BurstPolarity.NEG}") == ("internal", "negative")
    assert vq42xx.TriggerSource("man") is vq42xx.TriggerSource.MANUAL
    assert vq42xx.SweepMode is vq42xx.SweepLaw
