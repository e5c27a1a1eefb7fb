"""The code sets of the driver (vq4210-4220-codes.h) and the statuses of vq42xx.h,
as IntEnums with the C values; the members print as their names in the
project's vocabulary and are taken by them (any case, 1.0 spellings too)."""

from enum import IntEnum

from ._named import Named


class WaveType(Named):
    """Basic waveform types."""

    SINE = 0
    SQUARE = 1
    RAMP = 2
    PULSE = 3
    NOISE = 4
    ARB = 5
    DC = 6


class SwitchState(Named):
    """Output state, and the trigger output of a sweep; True and False stand for ON and OFF."""

    OFF = 0
    ON = 1


class TriggerSource(Named):
    """Source of a modulation, and the trigger source of a sweep or burst."""

    INTERNAL = 0
    EXTERNAL = 1
    MANUAL = 2
    INT = 0
    EXT = 1
    MAN = 2


class ModulationType(Named):
    """Modulation types; OFF switches modulation off."""

    OFF = 0
    AM = 1
    DSBAM = 2
    ASK = 3
    FM = 4
    FSK = 5
    PM = 6


class ModulationShape(Named):
    """Shape of the modulating waveform (not the codes of WaveType from TRIANGLE on)."""

    SINE = 0
    SQUARE = 1
    TRIANGLE = 2
    UPRAMP = 3
    DNRAMP = 4
    NOISE = 5
    ARB = 6


class SweepLaw(Named):
    """Sweep law."""

    LINEAR = 0
    LOG = 1


class SweepDirection(Named):
    """Sweep direction."""

    UP = 0
    DOWN = 1


class BurstType(Named):
    """Burst kind."""

    NCYCLE = 0
    GATED = 1


class BurstPolarity(Named):
    """Gate polarity of a gated burst."""

    POSITIVE = 0
    NEGATIVE = 1
    POS = 0
    NEG = 1


class TriggerEdge(Named):
    """Trigger output edge of an N-cycle burst."""

    OFF = 0
    RISE = 1
    FALL = 2


#: The 1.0 name of SweepLaw.
SweepMode = SweepLaw


class ModeState(Named):
    """A mode's state as this session last sent it: UNKNOWN until it sent one."""

    UNKNOWN = 0
    OFF = 1
    ON = 2


class TraceDirection(Named):
    """The direction of a transfer that a trace handler is told of."""

    WRITE = 0
    READ = 1


class Status(IntEnum):
    """The statuses that vq42xx.h names. VisaError.status and the statuses the
    methods return compare equal to these."""

    SUCCESS = 0
    SUCCESS_TERM_CHAR = 0x3FFF0005
    SUCCESS_MAX_CNT = 0x3FFF0006
    WARN_FIRST_MATCH_ONLY = 0x3FFC0901
    ERROR_SYSTEM_ERROR = 0xBFFF0000 - 2**32
    ERROR_INV_OBJECT = 0xBFFF000E - 2**32
    ERROR_RSRC_LOCKED = 0xBFFF000F - 2**32
    ERROR_RSRC_NFOUND = 0xBFFF0011 - 2**32
    ERROR_INV_RSRC_NAME = 0xBFFF0012 - 2**32
    ERROR_TMO = 0xBFFF0015 - 2**32
    ERROR_ALLOC = 0xBFFF003C - 2**32
    ERROR_IO = 0xBFFF003E - 2**32
    ERROR_RSRC_BUSY = 0xBFFF0072 - 2**32
    ERROR_INV_PARAMETER = 0xBFFF0078 - 2**32
    ERROR_LIBRARY_NFOUND = 0xBFFF009E - 2**32
    ERROR_CONN_LOST = 0xBFFF00A6 - 2**32
    ERROR_UNKNOWN_MODEL = 0xBFFC0901 - 2**32


#: Points of an arbitrary waveform, and the range of its sample codes.
ARB_POINTS = 16384
SAMPLE_MIN = -8192
SAMPLE_MAX = 8191

#: The numbers of the user stores.
STORE_FIRST = 1
STORE_LAST = 10
