/**
 * @file vq4210-4220-codes.h
 * vq4210-4220: the code sets of the driver's functions, shared by the
 * 19-function interface (vq4210-4220.h) and the session API (vq42xx.h), and
 * the driver's own statuses, which the session API returns.
 */
#ifndef VQ4210_4220_CODES_H
#define VQ4210_4220_CODES_H

/** Channel numbers. */
enum {
    VQ4210_CHANNEL_1 = 0, /**< the first channel */
    VQ4210_CHANNEL_2 = 1  /**< the second channel */
};

/** Basic waveform types (func, wave, function). */
enum vq4210_WaveType {
    VQ4210_WAVE_SINE = 0,   /**< sine */
    VQ4210_WAVE_SQUARE = 1, /**< square, with a duty cycle */
    VQ4210_WAVE_RAMP = 2,   /**< ramp, with a symmetry */
    VQ4210_WAVE_PULSE = 3,  /**< pulse, with a duty cycle and a delay */
    VQ4210_WAVE_NOISE = 4,  /**< noise, with a standard deviation and a mean */
    VQ4210_WAVE_ARB = 5,    /**< the selected arbitrary waveform */
    VQ4210_WAVE_DC = 6      /**< DC level */
};

/** Output state, and the TRMD switch of the sweep. */
enum vq4210_SwitchState {
    VQ4210_OFF = 0, /**< off */
    VQ4210_ON = 1   /**< on */
};

/** Modulation source, and the trigger source of sweep and burst. */
enum vq4210_TriggerSource {
    VQ4210_SOURCE_INT = 0, /**< internal */
    VQ4210_SOURCE_EXT = 1, /**< external */
    VQ4210_SOURCE_MAN = 2  /**< manual: vq4210_trigSweep(), vq4210_trigBurst() */
};

/** Modulation types of vq4210_setModulation; OFF switches modulation off. */
enum vq4210_ModulationType {
    VQ4210_MOD_OFF = 0,   /**< no modulation */
    VQ4210_MOD_AM = 1,    /**< amplitude modulation */
    VQ4210_MOD_DSBAM = 2, /**< double-sideband amplitude modulation */
    VQ4210_MOD_ASK = 3,   /**< amplitude-shift keying */
    VQ4210_MOD_FM = 4,    /**< frequency modulation */
    VQ4210_MOD_FSK = 5,   /**< frequency-shift keying */
    VQ4210_MOD_PM = 6     /**< phase modulation */
};

/** Shape of the modulating waveform. Not the same codes as WaveType from 2 on. */
enum vq4210_ModulationShape {
    VQ4210_SHAPE_SINE = 0,     /**< sine */
    VQ4210_SHAPE_SQUARE = 1,   /**< square */
    VQ4210_SHAPE_TRIANGLE = 2, /**< triangle */
    VQ4210_SHAPE_UPRAMP = 3,   /**< rising ramp */
    VQ4210_SHAPE_DNRAMP = 4,   /**< falling ramp */
    VQ4210_SHAPE_NOISE = 5,    /**< noise */
    VQ4210_SHAPE_ARB = 6       /**< the selected arbitrary waveform */
};

/** Sweep law. */
enum vq4210_SweepMode {
    VQ4210_SWEEP_LINEAR = 0, /**< linear */
    VQ4210_SWEEP_LOG = 1     /**< logarithmic */
};
/** Sweep direction. */
enum vq4210_SweepDirection {
    VQ4210_SWEEP_UP = 0,  /**< upwards */
    VQ4210_SWEEP_DOWN = 1 /**< downwards */
};

/** Burst kind. */
enum vq4210_BurstType {
    VQ4210_BURST_NCYCLE = 0, /**< an N-cycle burst: nbCycl cycles on each trigger */
    VQ4210_BURST_GATED = 1   /**< a gated burst */
};
/** Gate polarity of a gated burst. */
enum vq4210_BurstPolarity {
    VQ4210_POLARITY_POS = 0, /**< positive */
    VQ4210_POLARITY_NEG = 1  /**< negative */
};
/** Trigger edge of an N-cycle burst. */
enum vq4210_TriggerEdge {
    VQ4210_EDGE_OFF = 0,  /**< edge off */
    VQ4210_EDGE_RISE = 1, /**< rising edge */
    VQ4210_EDGE_FALL = 2  /**< falling edge */
};

/** Arbitrary waveforms: points per waveform and the numbers of the user stores. */
enum {
    VQ4210_ARB_POINTS = 16384, /**< points of an arbitrary waveform */
    VQ4210_STORE_FIRST = 1,    /**< the first user store (waveform 50, memory M50) */
    VQ4210_STORE_LAST = 10     /**< the last user store (waveform 59, memory M59) */
};

/** The lowest sample code of a user store's waveform. */
#define VQ42XX_SAMPLE_MIN (-8192)
/** The highest sample code of a user store's waveform. */
#define VQ42XX_SAMPLE_MAX 8191
/**
 * The full scale of the volts scaling: the code that stands for offset +
 * amplitude / 2 (and its negative for offset - amplitude / 2); see
 * vq42xx_volts_to_codes.
 */
#define VQ42XX_FULL_SCALE 8191
/** User store S (VQ4210_STORE_FIRST..VQ4210_STORE_LAST) is waveform index S + 49. */
#define VQ42XX_STORE_INDEX_BASE 49
/** The lowest waveform index ArbSelect takes (the built-in waveforms start here). */
#define VQ42XX_WAVEFORM_INDEX_MIN 2
/** The highest waveform index ArbSelect takes: user store 10. */
#define VQ42XX_WAVEFORM_INDEX_MAX 59
/** The fewest points vq42xx_volts_to_codes takes. */
#define VQ42XX_VOLTS_POINTS_MIN 2
/** The most points vq42xx_volts_to_codes takes (2^22). */
#define VQ42XX_VOLTS_POINTS_MAX 4194304

/**
 * The driver's own completion code, in the range VISA leaves to instrument
 * drivers' warnings (0x3FFC0901): vq42xx_find listed only the first match,
 * as the VISA library has no viFindNext to list the others with, and the
 * library counted more matches or did not count them. The name listed is
 * good; others may be missing.
 */
#define VQ42XX_WARN_FIRST_MATCH_ONLY 1073481985

/**
 * The driver's own error, in the range VISA leaves to instrument drivers: the
 * instrument answered the identification query, but its reply names neither
 * model (0xBFFC0901).
 */
#define VQ42XX_ERROR_UNKNOWN_MODEL (-1074001663)

/**
 * The driver's own completion code (0x3FFC0902): a replay (backend
 * "@replay:FILE") has not diverged, but the recording goes on beyond the
 * transfers the session has made so far.
 */
#define VQ42XX_WARN_REPLAY_UNFINISHED 1073481986

/**
 * The driver's own error (0xBFFC0902): the file of a recording could not be
 * created, or a line of it could not be written.
 */
#define VQ42XX_ERROR_RECORDING (-1074001662)

#endif /* VQ4210_4220_CODES_H */
