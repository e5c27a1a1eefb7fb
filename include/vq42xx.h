/**
 * @file vq42xx.h
 * vq42xx: the session API of the vq4210-4220 driver, for the VQ4210 (25 MHz)
 * and VQ4220 (50 MHz) function and arbitrary waveform generators. Library
 * libvq42xx (vq42xx.dll on Windows).
 *
 * Where the 19 functions of vq4210-4220.h drive one instrument per process,
 * this API opens any number of instruments, each by its resource name, and
 * hands out a session for each. The instrument operations are those of the 19
 * functions with the session as their first argument; they send the same
 * bytes and return the same statuses. Every function may be called from any
 * thread: the operations on one session run one at a time (a query and its
 * reply are never split by another thread), operations on different sessions
 * run in parallel.
 *
 * Every function but vq42xx_version, vq42xx_status_text and vq42xx_status_name
 * returns a status:
 * - 0: success;
 * - positive: a VISA completion code, passed through (VQ42XX_SUCCESS_MAX_CNT
 *   from a read that filled its count, ...);
 * - -1 .. -8: an argument code: -k names the k-th argument (after the
 *   session) that the function checks, listed at each function; nothing was
 *   sent;
 * - other negative: a VISA error status, passed through (VQ42XX_ERROR_TMO, ...),
 *   or one of the driver's own errors below.
 *
 * vq42xx_status_text and vq42xx_status_name describe every one of them.
 *
 * Every write goes out whole, as vq4210-4220.h describes at its top: what
 * the VISA library's write did not take follows in further writes, and a
 * write that takes nothing gives VQ42XX_ERROR_IO.
 *
 * Each query meets its own reply, vq42xx_query's included: after a read that
 * gave up before its reply's end, the session reads away what is still
 * pending before its next query, and a reply carrying the header of another
 * query's reply is skipped, within the bounds vq4210-4220.h describes at its
 * top; a query that gets no reply of its own fails with VQ42XX_ERROR_IO.
 *
 * Channels are 0 (first) and 1 (second). Reals are in SI units: hertz, volts
 * peak-to-peak for amplitudes, volts for offsets, degrees, percent, seconds,
 * sent as the 19 functions send them (zero as "0.000000", never with a
 * sign). The code sets (VQ4210_WAVE_SINE, ...) are those of the 19 functions.
 */
#ifndef VQ42XX_H
#define VQ42XX_H

#include <stddef.h>
#include <stdint.h>

#include "vq4210-4220-codes.h"

/**
 * @def VQ42XX_CALL
 * The calling convention of the functions and of the trace handler:
 * __stdcall on Windows, the platform's own elsewhere.
 */
/**
 * @def VQ42XX_API
 * Marks the functions that the library exports.
 */
#if defined(_WIN32)
#define VQ42XX_CALL __stdcall
#define VQ42XX_API
#elif defined(__GNUC__)
#define VQ42XX_CALL
#define VQ42XX_API __attribute__((visibility("default")))
#else
#define VQ42XX_CALL
#define VQ42XX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statuses ------------------------------------------------------------ */

/* The statuses this header mentions, with their VISA names and values. */
/** Success. */
#define VQ42XX_SUCCESS 0
/** The read ended at the termination character. */
#define VQ42XX_SUCCESS_TERM_CHAR 1073676293       /* 0x3FFF0005 VI_SUCCESS_TERM_CHAR */
/** The read filled its count; the reply was longer. */
#define VQ42XX_SUCCESS_MAX_CNT 1073676294         /* 0x3FFF0006 VI_SUCCESS_MAX_CNT */
/** An unexpected failure in the driver or the VISA library. */
#define VQ42XX_ERROR_SYSTEM_ERROR (-1073807360)   /* 0xBFFF0000 VI_ERROR_SYSTEM_ERROR */
/** The session is not open. */
#define VQ42XX_ERROR_INV_OBJECT (-1073807346)     /* 0xBFFF000E VI_ERROR_INV_OBJECT */
/** The instrument is locked by another session. */
#define VQ42XX_ERROR_RSRC_LOCKED (-1073807345)    /* 0xBFFF000F VI_ERROR_RSRC_LOCKED */
/** No such instrument. */
#define VQ42XX_ERROR_RSRC_NFOUND (-1073807343)    /* 0xBFFF0011 VI_ERROR_RSRC_NFOUND */
/** The resource name is malformed. */
#define VQ42XX_ERROR_INV_RSRC_NAME (-1073807342)  /* 0xBFFF0012 VI_ERROR_INV_RSRC_NAME */
/** The time-out expired before the operation completed. */
#define VQ42XX_ERROR_TMO (-1073807339)            /* 0xBFFF0015 VI_ERROR_TMO */
/** Not enough memory. */
#define VQ42XX_ERROR_ALLOC (-1073807300)          /* 0xBFFF003C VI_ERROR_ALLOC */
/** An input/output error on the link to the instrument, or a reply without what it must hold. */
#define VQ42XX_ERROR_IO (-1073807298)             /* 0xBFFF003E VI_ERROR_IO */
/** The instrument is in use by another program. */
#define VQ42XX_ERROR_RSRC_BUSY (-1073807246)      /* 0xBFFF0072 VI_ERROR_RSRC_BUSY */
/** A parameter is not valid (a null pointer). */
#define VQ42XX_ERROR_INV_PARAMETER (-1073807240)  /* 0xBFFF0078 VI_ERROR_INV_PARAMETER */
/** No VISA library or built-in backend could be loaded. */
#define VQ42XX_ERROR_LIBRARY_NFOUND (-1073807202) /* 0xBFFF009E VI_ERROR_LIBRARY_NFOUND */
/** The connection to the instrument was lost. */
#define VQ42XX_ERROR_CONN_LOST (-1073807194)      /* 0xBFFF00A6 VI_ERROR_CONN_LOST */
/** The operation is not supported on this object. */
#define VQ42XX_ERROR_NSUP_OPER (-1073807257)      /* 0xBFFF0067 VI_ERROR_NSUP_OPER */
/* The driver's own codes, VQ42XX_WARN_FIRST_MATCH_ONLY,
   VQ42XX_WARN_REPLAY_UNFINISHED, VQ42XX_ERROR_UNKNOWN_MODEL and
   VQ42XX_ERROR_RECORDING, are defined in vq4210-4220-codes.h. */

/**
 * A short English text for `status`, for logs and messages; never null.
 *
 * @param status any status a function returned.
 * @return the text, valid for as long as the library is loaded.
 */
VQ42XX_API const char *VQ42XX_CALL vq42xx_status_text(int status);

/**
 * The name of `status`: its VISA name ("VI_ERROR_TMO"), "VI_SUCCESS",
 * "VQ42XX_ERROR_UNKNOWN_MODEL", "ARGUMENT_k" for the argument code -k, or
 * "UNKNOWN" for a status no part of the driver returns; never null.
 *
 * @param status any status a function returned.
 * @return the name, valid for as long as the library is loaded.
 */
VQ42XX_API const char *VQ42XX_CALL vq42xx_status_name(int status);

/**
 * The version of the library, "major.minor.patch"; never null.
 *
 * @return the version, valid for as long as the library is loaded.
 */
VQ42XX_API const char *VQ42XX_CALL vq42xx_version(void);

/* ---- Names ----------------------------------------------------------------- */

/**
 * The code sets people name: each code has one name, in lower case, the word
 * every front end prints and takes (in any letter case).
 */
enum vq42xx_code_set {
    VQ42XX_CODES_WAVE,       /**< vq4210_WaveType: sine square ramp pulse noise arb dc */
    VQ42XX_CODES_MODULATION, /**< vq4210_ModulationType: off am dsbam ask fm fsk pm */
    VQ42XX_CODES_SHAPE,      /**< vq4210_ModulationShape: sine square triangle upramp dnramp noise arb */
    VQ42XX_CODES_SOURCE,     /**< vq4210_TriggerSource: internal external manual (also int ext man) */
    VQ42XX_CODES_LAW,        /**< vq4210_SweepMode: linear log */
    VQ42XX_CODES_DIRECTION,  /**< vq4210_SweepDirection: up down */
    VQ42XX_CODES_BURST_KIND, /**< vq4210_BurstType: ncycle gated */
    VQ42XX_CODES_EDGE,       /**< vq4210_TriggerEdge: off rise fall */
    VQ42XX_CODES_POLARITY,   /**< vq4210_BurstPolarity: positive negative (also pos neg) */
    VQ42XX_CODES_MODE_STATE  /**< the state of a mode as sent: unknown off on */
};

/**
 * The number of codes of `code_set`; its codes are 0 to the number - 1.
 *
 * @param code_set a vq42xx_code_set value.
 * @return the number of codes.
 * @retval -1 code_set is unknown.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_code_count(int code_set);

/**
 * The name of `code` in `code_set` ("square" for VQ4210_WAVE_SQUARE).
 *
 * @param code_set a vq42xx_code_set value.
 * @param code a code of the set.
 * @return the name, valid for as long as the library is loaded; null when
 *         the set or the code is unknown.
 */
VQ42XX_API const char *VQ42XX_CALL vq42xx_code_name(int code_set, int code);

/**
 * The code that `name` names in `code_set`, in any letter case; the spellings
 * of 1.0 (sources int, ext, man; polarities pos, neg) are accepted too.
 *
 * @param code_set a vq42xx_code_set value.
 * @param name the name, zero-terminated.
 * @return the code.
 * @retval -1 code_set is unknown.
 * @retval -2 name is null or names no code of the set.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_code_of(int code_set, const char *name);

/* ---- Ranges and checks ------------------------------------------------------ */

/**
 * The quantities the driver checks, each with its range by model and wave
 * (vq42xx_range). At each: the vocabulary key, the range, and the session
 * operation that sets it with the argument code it refuses it with, the code
 * vq42xx_check returns.
 */
enum vq42xx_quantity {
    VQ42XX_FREQUENCY,            /**< frequency, 1 uHz to the model's maximum; vq42xx_MainFreq -2 */
    VQ42XX_AMPLITUDE,            /**< amplitude, 0.004..20 Vpp; vq42xx_MainAmplitude -2 */
    VQ42XX_OFFSET,               /**< offset, -10..10 V; vq42xx_MainOffset -2 */
    VQ42XX_PHASE,                /**< phase, 0..360 deg; vq42xx_MainPhase -2 */
    VQ42XX_DUTY,                 /**< duty, 20..80 % (square, pulse); vq42xx_MainSym -3 */
    VQ42XX_SYMMETRY,             /**< symmetry, 20..80 % (ramp); vq42xx_MainSym -3 */
    VQ42XX_DELAY,                /**< delay, 0..1e6 s (pulse); the pulse delay's setter -2 */
    VQ42XX_STDEV,                /**< stdev, 0.0005..20 V (noise); vq42xx_MainAmplitude -2 */
    VQ42XX_MEAN,                 /**< mean, -10..10 V (noise); vq42xx_MainOffset -2 */
    VQ42XX_MODULATION_DEPTH,     /**< depth, 0..120 % (am); vq42xx_setModulation -3 */
    VQ42XX_MODULATION_FREQUENCY, /**< frequency, 0.002..1e5 Hz (ask, fsk: keying); vq42xx_setModulation -4 */
    VQ42XX_FM_DEVIATION,         /**< deviation, 0 Hz to the model's maximum (fm); vq42xx_setModulation -5 */
    VQ42XX_PM_DEVIATION,         /**< deviation, 0..360 deg (pm); vq42xx_setModulation -3 */
    VQ42XX_HOP_FREQUENCY,        /**< hop_frequency, 1 uHz to the model's maximum (fsk); vq42xx_setModulation -5 */
    VQ42XX_SWEEP_START,          /**< start, 1 uHz to the model's maximum; vq42xx_setSweep -2 */
    VQ42XX_SWEEP_STOP,           /**< stop, 1 uHz to the model's maximum; vq42xx_setSweep -3 */
    VQ42XX_SWEEP_TIME,           /**< time, 0.001..500 s; vq42xx_setSweep -4 */
    VQ42XX_BURST_PHASE,          /**< phase, the start phase, 0..360 deg; vq42xx_setBurst -3 */
    VQ42XX_BURST_PERIOD,         /**< period, 1e-6..1000 s (ncycle); vq42xx_setBurst -5 */
    VQ42XX_BURST_CYCLES,         /**< cycles, whole, 1..50000 (ncycle); vq42xx_setBurst -7 */
    VQ42XX_STORE,                /**< store, whole, 1..10; vq42xx_ArbStores -1 */
    VQ42XX_QUANTITY_COUNT        /**< the number of quantities */
};

/** A quantity's range on one model (and wave), and what people read of it. */
struct vq42xx_range {
    double min;           /**< the lowest value accepted */
    double max;           /**< the highest value accepted */
    double default_value; /**< what the program uses when the setting is not given */
    char key[32];         /**< the vocabulary key: "frequency", "depth", "start", "cycles", ... */
    char unit[8];         /**< "Hz", "Vpp", "V", "deg", "%", "s", or "" for a count */
    char description[64]; /**< "the sweep time" */
};

/**
 * The range of `quantity` on `model`. Which waves have a setting is a fact
 * too: for a wave without it (a duty for a sine, a frequency for noise or dc)
 * the range is refused.
 *
 * @param model "VQ4210" or "VQ4220" (the identity's model, any letter case),
 *        or null for the widest of the models.
 * @param quantity a vq42xx_quantity value.
 * @param wave the wave (a vq4210_WaveType code) for the settings of a wave;
 *        -1 for any wave. The quantities of the modes and stores take any wave.
 * @param range receives the range.
 * @retval 0 stored.
 * @retval -1 model names neither model.
 * @retval -2 quantity is unknown.
 * @retval -3 wave is not a wave code, or the wave has no such setting.
 * @retval -4 range is null.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_range(const char *model, int quantity, int wave, struct vq42xx_range *range);

/**
 * The session API's check of one value, without a session (for a front end
 * before it connects): whether the operation that sets `quantity` on
 * `model`'s instrument accepts `value`. A refused value gets the argument
 * code of that operation (listed at each vq42xx_quantity) and its refusal
 * text in `reason`, the text vq42xx_refusal_text gives after the same
 * refusal: "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's
 * maximum". NaN is refused, as is a fraction for a count.
 *
 * @param model as at vq42xx_range.
 * @param quantity a vq42xx_quantity value.
 * @param wave as at vq42xx_range.
 * @param value the value.
 * @param reason receives the reason of a refusal, cut to fit with its zero,
 *        or an empty text when accepted; may be null.
 * @param size the bytes `reason` holds.
 * @retval 0 accepted.
 * @retval -1 .. -7 refused: the argument code of the quantity's operation.
 * @retval VQ42XX_ERROR_INV_PARAMETER model, quantity or wave is refused as
 *         vq42xx_range refuses them; `reason` says which.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_check(const char *model, int quantity, int wave, double value, char *reason,
                                        size_t size);

/* ---- Volts ------------------------------------------------------------------ */

/**
 * @name Volts and sample codes
 * One scaling for every front end: a store with amplitude A (volts peak to
 * peak) and offset O holds code c for the voltage O + c / VQ42XX_FULL_SCALE
 * * A / 2, so that O + A / 2 is the code 8191 and O - A / 2 the code -8191
 * (-8192, VQ42XX_SAMPLE_MIN, lies just below the range and is never made
 * from volts).
 */
/** @{ */

/**
 * The amplitude and offset vq42xx_volts_to_codes uses where NaN is given:
 * each that is NaN in *amplitude or *offset is derived from the extremes of
 * `volts`, the others are kept. The offset becomes the middle of the
 * extremes; the amplitude twice the distance from the offset to the farther
 * extreme, at least 0.004 V (the store's lowest), so that both extremes are
 * within the scale.
 *
 * @param volts the values, each finite.
 * @param count the number of values, VQ42XX_VOLTS_POINTS_MIN..VQ42XX_VOLTS_POINTS_MAX.
 * @param amplitude the amplitude, or NaN to derive it; receives the amplitude.
 * @param offset the offset, or NaN to derive it; receives the offset.
 * @retval 0 stored.
 * @retval -1 volts is null or holds a value that is not finite.
 * @retval -2 count refused.
 * @retval -3 amplitude is null, or neither NaN nor a finite positive number.
 * @retval -4 offset is null, or neither NaN nor finite.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_volts_scale(const double *volts, size_t count, double *amplitude, double *offset);

/**
 * The VQ4210_ARB_POINTS codes of a waveform given in volts: `count` values,
 * equally spaced in time, resampled by linear interpolation at
 * VQ4210_ARB_POINTS equally spaced times from the first to the last (taken
 * point for point when `count` is VQ4210_ARB_POINTS), each then scaled to
 * the nearest code. NaN for `amplitude` or `offset` derives it as
 * vq42xx_volts_scale does. A value outside offset +- amplitude / 2 (allowing
 * a billionth of the half amplitude for rounding) is refused, and nothing is
 * written to `codes`.
 *
 * @param volts the values.
 * @param count the number of values, VQ42XX_VOLTS_POINTS_MIN..VQ42XX_VOLTS_POINTS_MAX.
 * @param amplitude the store's amplitude, volts peak to peak, or NaN.
 * @param offset the store's offset, volts, or NaN.
 * @param codes receives the VQ4210_ARB_POINTS codes.
 * @param first_bad receives the index of the first value refused, or
 *        `count` when none is; may be null.
 * @retval 0 converted.
 * @retval -1 volts is null, or holds a value that is not finite or lies
 *         outside the scale: *first_bad is its index.
 * @retval -2 count refused.
 * @retval -3 amplitude refused: neither NaN nor a finite positive number.
 * @retval -4 offset refused: neither NaN nor finite.
 * @retval -5 codes is null.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_volts_to_codes(const double *volts, size_t count, double amplitude, double offset,
                                                 int *codes, size_t *first_bad);

/**
 * The voltages of the VQ4210_ARB_POINTS codes of a store with `amplitude` and
 * `offset`.
 *
 * @param codes the VQ4210_ARB_POINTS codes, VQ42XX_SAMPLE_MIN..VQ42XX_SAMPLE_MAX.
 * @param amplitude the store's amplitude, volts peak to peak.
 * @param offset the store's offset, volts.
 * @param volts receives the VQ4210_ARB_POINTS voltages.
 * @retval 0 converted.
 * @retval -1 codes is null or holds a code outside the samples; nothing written.
 * @retval -2 amplitude refused: not a finite positive number.
 * @retval -3 offset refused: not finite.
 * @retval -4 volts is null.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_codes_to_volts(const int *codes, double amplitude, double offset, double *volts);

/** @} */

/* ---- Sessions ------------------------------------------------------------ */

/**
 * A session to one instrument: a small integer, never 0 and never reused, so
 * that a closed or unknown session gives VQ42XX_ERROR_INV_OBJECT and never
 * reaches another instrument.
 */
typedef uint32_t vq42xx_session;

/**
 * The reason of the last refusal this thread met on `session`, when `status`
 * is the argument code that refusal returned: the argument's vocabulary key,
 * the value and what is accepted, with the model where the range ends at its
 * ceiling ("frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's
 * maximum"); otherwise the generic text of `status` (vq42xx_status_text).
 * Each thread keeps its own refusals, of the last eight sessions it was
 * refused on, so that threads sharing a session do not read each other's.
 *
 * @param session the session the refusal was met on; it may be closed since.
 * @param status the status the operation returned.
 * @param buffer receives the text, cut to fit with its zero.
 * @param size the bytes `buffer` holds.
 * @retval 0 the whole text is in `buffer`.
 * @retval VQ42XX_SUCCESS_MAX_CNT `buffer` holds the text cut to fit.
 * @retval -2 buffer is null.
 * @retval -3 size is 0.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_refusal_text(vq42xx_session session, int status, char *buffer, size_t size);

/** The size of the text fields of struct vq42xx_identity, their zero included. */
enum {
    VQ42XX_IDENTITY_FIELD = 100, /**< maker, model, serial and firmware */
    VQ42XX_RESOURCE_NAME = 256   /**< the resource name */
};

/**
 * What an open session knows of its instrument (as struct stat goes with stat()).
 * The text fields are zero-terminated; the four fields of the *IDN? reply are
 * empty where the reply has fewer.
 */
struct vq42xx_identity {
    char resource[VQ42XX_RESOURCE_NAME]; /**< the VISA resource name it was opened by */
    char maker[VQ42XX_IDENTITY_FIELD];   /**< the maker, the first field of the *IDN? reply */
    char model[VQ42XX_IDENTITY_FIELD];   /**< the model, the second field */
    char serial[VQ42XX_IDENTITY_FIELD];  /**< the serial number, the third field */
    char firmware[VQ42XX_IDENTITY_FIELD]; /**< the firmware version, the fourth field */
    double max_frequency; /**< the model's frequency ceiling, hertz: 25e6 or 50e6 */
};

/**
 * Lists the instruments the driver would open: the resource names on `backend`
 * that match its resource expression (USB instruments of manufacturer id
 * 0xF4ED), in the backend's order. `backend` names the VISA backend as the
 * setting VQ4210_VISA does ("@sim", "@sim:VQ4220,VQ4210", "@usb", the path of
 * a VISA library); null uses VQ4210_VISA itself. `buffer` receives the names,
 * each followed by a line feed, then a zero; *count the number of matches (0
 * when there are none, which is success). When `size` cannot hold them all,
 * `buffer` holds as many whole names as fit. A VISA library without
 * viFindNext, which serves otherwise, lists only its first match, *count then
 * being the number of matches it counted (at least 1); the name listed is
 * good.
 *
 * @param backend the backend's name, or null for VQ4210_VISA's.
 * @param buffer receives the names.
 * @param size the bytes `buffer` holds.
 * @param count receives the number of matches.
 * @retval 0 every name is in `buffer` (from a library without viFindNext:
 *         it counted just the one it listed).
 * @retval VQ42XX_SUCCESS_MAX_CNT `buffer` holds only the names that fit.
 * @retval VQ42XX_WARN_FIRST_MATCH_ONLY a library without viFindNext listed
 *         its first match and counted more, or did not count; there may be
 *         more.
 * @retval -1 buffer is null.
 * @retval -2 size is 0.
 * @retval -3 count is null.
 * @retval VQ42XX_ERROR_LIBRARY_NFOUND no backend to reach.
 * @return else the VISA error of the search.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_find(const char *backend, char *buffer, size_t size, int *count);

/**
 * Why the VISA library that `backend` names does not serve as a backend, for
 * a message after vq42xx_find or vq42xx_open returned
 * VQ42XX_ERROR_LIBRARY_NFOUND: for each library tried, the loader's reason
 * or the operation the library lacks, separated by "; ". `buffer` receives
 * the text, cut to fit with its zero; it is empty when the library loads
 * with every operation the driver uses, and for the name of a built-in
 * backend (beginning with @), which is no library. For a replay,
 * "@replay:FILE" or "@replay:lenient:FILE", it says why the file serves as
 * no recording ("\"trace.jsonl\", line 3: ..."), empty when it does.
 *
 * @param backend the file name or path of a VISA library, as VQ4210_VISA
 *        names one, or a replay; null or empty: the installed VISA library,
 *        by its standard names.
 * @param buffer receives the text.
 * @param size the bytes `buffer` holds.
 * @retval 0 the whole text is in `buffer`.
 * @retval VQ42XX_SUCCESS_MAX_CNT `buffer` holds the text cut to fit.
 * @retval -1 buffer is null.
 * @retval -2 size is 0.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_backend_failure(const char *backend, char *buffer, size_t size);

/**
 * Opens `resource` (null or empty: the first instrument vq42xx_find lists) on
 * `backend` (as at vq42xx_find) and stores the new session in *session. The
 * steps are those of vq4210_init: an exclusive lock, the session settings, a
 * line feed, the identification, its two waits (at least 0.3 s in all), the
 * model search. When it fails, its status says why, and nothing stays open.
 *
 * @param resource the instrument's resource name, or null or empty for the
 *        first one found.
 * @param backend the backend's name, or null for VQ4210_VISA's.
 * @param session receives the new session.
 * @retval 0 the session is open.
 * @retval -1 session is null.
 * @retval VQ42XX_ERROR_LIBRARY_NFOUND no backend to reach.
 * @retval VQ42XX_ERROR_RSRC_NFOUND no such instrument.
 * @retval VQ42XX_ERROR_RSRC_LOCKED the instrument is open elsewhere.
 * @retval VQ42XX_ERROR_RSRC_BUSY the instrument is open elsewhere (an
 *         instrument already open in this process included).
 * @retval VQ42XX_ERROR_UNKNOWN_MODEL the answer names neither model.
 * @return else the error of the read when the instrument did not answer, or
 *         another VISA error of the open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_open(const char *resource, const char *backend, vq42xx_session *session);

/**
 * Closes the session; an operation of another thread on it finishes first.
 *
 * @param session the session.
 * @retval 0 the session is closed.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_close(vq42xx_session session);

/**
 * Stores what the session knows of its instrument.
 *
 * @param session the session.
 * @param identity receives the identity.
 * @retval 0 stored.
 * @retval -1 identity is null.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_identity(vq42xx_session session, struct vq42xx_identity *identity);

/**
 * Sets the time-out of the session's reads and writes, in milliseconds
 * (0xFFFFFFFF: none); sessions start with 1000 ms.
 *
 * @param session the session.
 * @param milliseconds the time-out.
 * @return the status of the session setting.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_set_timeout(vq42xx_session session, uint32_t milliseconds);

/* ---- Pass-through ---------------------------------------------------------- */

/**
 * Sends `text`, up to its zero, as one message, unaltered: its terminator is
 * the caller's (the instrument's commands end with a carriage return). For
 * what the operations below do not wrap.
 *
 * @param session the session.
 * @param text the message, zero-terminated.
 * @return the status of the write.
 * @retval -1 text is null.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_write(vq42xx_session session, const char *text);

/**
 * Sends `text` as vq42xx_write does and reads the whole reply: at most
 * size - 1 bytes of it into `reply`, followed by a zero, their count in
 * *length (the reply may hold zero bytes of its own). A longer reply is read
 * to its end and the rest dropped, so that the next query meets its own
 * reply. A session out of step after a read that gave up first reads away
 * what is pending (reads of a 50 ms time-out, then the session's own again),
 * and a reply that opens with a header of the setup and store replies
 * (C1:BSWV, C2:OUTP, WVDT M50, ...) other than the query's own (for a query
 * without such a header, any of them) is dropped and the next one read.
 *
 * @param session the session.
 * @param text the message, zero-terminated.
 * @param reply receives the reply, zero-terminated.
 * @param size the bytes `reply` holds.
 * @param length receives the number of reply bytes stored, the zero not counted.
 * @return the first error of the write and the reads, else the status of the
 *         reads.
 * @retval VQ42XX_SUCCESS_MAX_CNT the reply was longer and was cut.
 * @retval VQ42XX_ERROR_IO no reply of its own came; *length is 0.
 * @retval -1 text is null.
 * @retval -2 reply is null.
 * @retval -3 size is 0.
 * @retval -4 length is null.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_query(vq42xx_session session, const char *text, char *reply, size_t size,
                                        size_t *length);

/** The direction of a transfer that vq42xx_set_trace reports. */
enum vq42xx_TraceDirection {
    VQ42XX_TRACE_WRITE = 0, /**< bytes written to the instrument */
    VQ42XX_TRACE_READ = 1   /**< bytes read from the instrument */
};

/**
 * Called for every write and read of the session as it ends, in the calling
 * thread, with the bytes written or received (valid during the call only) and
 * the status of the transfer. It must not call into the same session.
 *
 * @param context the context given to vq42xx_set_trace.
 * @param direction VQ42XX_TRACE_WRITE or VQ42XX_TRACE_READ.
 * @param bytes the bytes written or received.
 * @param count the number of bytes.
 * @param status the status of the transfer.
 */
typedef void(VQ42XX_CALL *vq42xx_trace_handler)(void *context, int direction, const char *bytes, size_t count,
                                                int status);

/**
 * Installs `handler` with `context` on the session; null removes it.
 *
 * @param session the session.
 * @param handler called for every transfer, or null.
 * @param context passed to `handler`.
 * @retval 0 installed or removed.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_set_trace(vq42xx_session session, vq42xx_trace_handler handler, void *context);

/* ---- Recording and replay ----------------------------------------------- */

/**
 * Records the session's traffic to the file `path` (created, or emptied),
 * every transfer as it ends, in the format of docs/recording.md: one JSON
 * object per line, the first naming the format, its version and the
 * instrument (its USB resource name, maker, model, serial number, firmware),
 * each further one a write or a read with its time since the open, its bytes
 * and its status. The file begins with the identification exchange that the
 * open made, so that the backend "@replay:FILE" can answer it, whenever the
 * recording starts; the first line counts the transfers between the open and
 * the start that it lacks. It holds nothing but the instrument's traffic.
 * A running recording is ended first; null `path` ends it; vq42xx_close ends
 * it too. A trace (vq42xx_set_trace) goes on beside it.
 *
 * @param session the session.
 * @param path the file, or null to stop.
 * @retval 0 recording, or stopped with every line written.
 * @retval VQ42XX_ERROR_RECORDING the file cannot be created, or (when
 *         stopping, or starting over) a line of the recording could not be
 *         written: it ends before that line.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_record(vq42xx_session session, const char *path);

/**
 * Where a session on the backend "@replay:FILE" stands in its recording: the
 * first divergence, which failed its transfer with VQ42XX_ERROR_IO (and every
 * transfer after it), with the line of the recording and both sides ("line
 * 12: the driver wrote \"C1:BSWV FRQ,2000.000000\r\", the recording has
 * \"C1:BSWV FRQ,1000.000000\r\""), or the line where the recording goes on.
 * `buffer` receives the text, cut to fit with its zero; it is empty when the
 * session has made every recorded transfer and no other.
 *
 * @param session the session.
 * @param buffer receives the text.
 * @param size the bytes `buffer` holds.
 * @retval 0 the session has followed the recording to its end.
 * @retval VQ42XX_WARN_REPLAY_UNFINISHED no divergence so far; the recording
 *         goes on.
 * @retval VQ42XX_ERROR_IO the replay diverged: the text says where.
 * @retval -1 buffer is null.
 * @retval -2 size is 0.
 * @retval VQ42XX_ERROR_NSUP_OPER the session is not on a replay.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_replay_divergence(vq42xx_session session, char *buffer, size_t size);

/* ---- Instrument operations -------------------------------------------------- */

/**
 * @name Instrument operations
 * The operations of vq4210-4220.h on one session: the same ranges, commands,
 * pauses and statuses as the function of the same name there. Beyond them, a
 * real argument that goes to the instrument unchecked there (the reals of
 * modulation, sweep, burst and the store header) is refused here when it is
 * NaN or infinite, and every value is held to the instrument's range on the
 * session's model (vq42xx_range: the sweep frequencies to the model's
 * maximum, the sweep time, the burst period and cycles, the modulation's
 * depth, frequency, deviation and hop, the duty cycle or symmetry by wave,
 * the store's header). Argument codes count every argument checked, in
 * parameter order after the session, so they are those of the 19 functions
 * except for setModulation, setSweep and setBurst, whose reals (and the
 * cycles of setBurst) now take their codes. Each refusal records its reason
 * for the calling thread: vq42xx_refusal_text gives it.
 */
/** @{ */

/**
 * vq4210_ConfigMain() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave the waveform type, a vq4210_WaveType code.
 * @return the status of the write.
 * @retval -1 channel refused (0..1).
 * @retval -2 wave refused (VQ4210_WAVE_SINE..VQ4210_WAVE_DC).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_ConfigMain(vq42xx_session session, int channel, int wave);

/**
 * vq4210_MainFreq() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param frequency the frequency in hertz.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 frequency refused (1e-6 Hz to the model's ceiling).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_MainFreq(vq42xx_session session, int channel, double frequency);

/**
 * vq4210_MainAmplitude() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave the channel's waveform type, a vq4210_WaveType code.
 * @param amplitude volts peak-to-peak, or the noise standard deviation in volts.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 amplitude refused (0.004..20 V; with wave NOISE 0.0005..20).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_MainAmplitude(vq42xx_session session, int channel, int wave, double amplitude);

/**
 * vq4210_MainOffset() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave the channel's waveform type, a vq4210_WaveType code.
 * @param offset the offset, or the noise mean, in volts.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 offset refused (-10..10 V; with wave NOISE the mean).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_MainOffset(vq42xx_session session, int channel, int wave, double offset);

/**
 * vq4210_MainSym() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave VQ4210_WAVE_SQUARE, VQ4210_WAVE_RAMP or VQ4210_WAVE_PULSE.
 * @param duty the duty cycle or the symmetry in percent.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 wave refused (SQUARE, RAMP, PULSE).
 * @retval -3 duty refused (20..80 %).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_MainSym(vq42xx_session session, int channel, int wave, double duty);

/**
 * vq4210_MainPhase() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param phase the phase in degrees.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 phase refused (0..360 degrees).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_MainPhase(vq42xx_session session, int channel, double phase);

/**
 * vq4210_ArbSelect() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param index the waveform index; 50 to 59 are the user stores 1 to 10.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 index refused (waveform index 2..59).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_ArbSelect(vq42xx_session session, int channel, int index);

/**
 * vq4210_setModulation() on the session. An argument the type does not send is
 * not checked.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param type VQ4210_MOD_OFF, or the modulation type (vq4210_ModulationType).
 * @param depth_or_phase_deviation the AM depth in percent or the PM deviation in degrees.
 * @param frequency the modulating or keying frequency in hertz.
 * @param deviation_or_hop_frequency the FM deviation or the FSK hop frequency in hertz.
 * @param shape the modulating waveform, a vq4210_ModulationShape code.
 * @param source the modulation source, a vq4210_TriggerSource code.
 * @return the state command's error when its write failed, else the status of the
 *         last write.
 * @retval -1 channel refused.
 * @retval -2 type refused (a vq4210_ModulationType code).
 * @retval -3 depth_or_phase_deviation refused (checked for AM: the depth,
 *         0..120 %; for PM: the deviation, 0..360 degrees).
 * @retval -4 frequency refused (checked with modulation on: 0.002 Hz to
 *         100 kHz).
 * @retval -5 deviation_or_hop_frequency refused (checked for FM: the
 *         deviation, 0 Hz to the model's maximum; for FSK: the hop, 1 uHz to
 *         the model's maximum).
 * @retval -6 shape refused (checked for AM, DSB-AM, FM and PM).
 * @retval -7 source refused (checked with modulation on).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_setModulation(vq42xx_session session, int channel, int type, double depth_or_phase_deviation, double frequency, double deviation_or_hop_frequency, int shape, int source);

/**
 * vq4210_setSweep() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param start the start frequency in hertz.
 * @param stop the stop frequency in hertz.
 * @param time the sweep time in seconds.
 * @param source the trigger source, a vq4210_TriggerSource code.
 * @param trigger_output the TRMD switch, a vq4210_SwitchState code.
 * @param law the sweep law, a vq4210_SweepMode code.
 * @param direction the sweep direction, a vq4210_SweepDirection code.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 start refused (1 uHz to the model's maximum).
 * @retval -3 stop refused (1 uHz to the model's maximum).
 * @retval -4 time refused (0.001..500 s).
 * @retval -5 source refused.
 * @retval -6 trigger_output refused.
 * @retval -7 law refused.
 * @retval -8 direction refused.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_setSweep(vq42xx_session session, int channel, double start, double stop, double time, int source, int trigger_output, int law, int direction);

/**
 * vq4210_setBurst() on the session. An argument the burst kind does not send
 * is not checked.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param burst_kind the burst kind, a vq4210_BurstType code.
 * @param phase the start phase in degrees.
 * @param source the trigger source of an N-cycle burst, a vq4210_TriggerSource code.
 * @param period the PRD value of an N-cycle burst in seconds.
 * @param edge the trigger edge of an N-cycle burst, a vq4210_TriggerEdge code.
 * @param cycles the cycles of an N-cycle burst.
 * @param polarity the gate polarity of a gated burst, a vq4210_BurstPolarity code.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 burst_kind refused.
 * @retval -3 phase refused (0..360 degrees).
 * @retval -4 source refused (checked for an N-cycle burst).
 * @retval -5 period refused (checked for an N-cycle burst: 1e-6..1000 s).
 * @retval -6 edge refused (checked for an N-cycle burst).
 * @retval -7 cycles refused (checked for an N-cycle burst: 1..50000).
 * @retval -8 polarity refused (checked for a gated burst).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_setBurst(vq42xx_session session, int channel, int burst_kind, double phase, int source, double period, int edge, int cycles, int polarity);

/**
 * vq4210_MainOut() on the session.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param output VQ4210_OFF or VQ4210_ON.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 output refused (VQ4210_OFF, VQ4210_ON).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_MainOut(vq42xx_session session, int channel, int output);

/**
 * vq4210_trigSweep() on the session. Fires the manual sweep trigger.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_trigSweep(vq42xx_session session, int channel);

/**
 * vq4210_trigBurst() on the session. Fires the manual burst trigger.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_trigBurst(vq42xx_session session, int channel);

/**
 * Whether a user store can take `name`, the check vq42xx_ArbStores makes of
 * its `name`: the name stands between commas of the waveform block's
 * header, so it holds no comma and no control character, and not the text
 * WAVEDATA in any letter case, which a recall would take for the samples.
 *
 * @param name the name, a zero-terminated string.
 * @retval 0 a store can take the name.
 * @retval -1 name refused, or null.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_check_store_name(const char *name);

/**
 * vq4210_ArbStores() on the session. Stores VQ4210_ARB_POINTS points into user
 * store `store`.
 *
 * @param session the session.
 * @param store the user store, VQ4210_STORE_FIRST to VQ4210_STORE_LAST.
 * @param name the waveform's name, a zero-terminated string.
 * @param frequency the waveform's frequency in hertz.
 * @param amplitude the waveform's amplitude in volts peak-to-peak.
 * @param offset the waveform's offset in volts.
 * @param samples the VQ4210_ARB_POINTS points, -8192 to 8191.
 * @return the status of the write of the waveform block.
 * @retval -1 store refused (1..10).
 * @retval -2 name refused (a comma, a control character or the text
 *         WAVEDATA in any case; see vq42xx_check_store_name).
 * @retval -3 frequency refused (1 uHz to the model's maximum).
 * @retval -4 amplitude refused (0.004..20 V).
 * @retval -5 offset refused (-10..10 V).
 * @retval VQ42XX_ERROR_INV_PARAMETER name or samples is null.
 * @retval VQ42XX_ERROR_ALLOC the heap is exhausted.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_ArbStores(vq42xx_session session, int store, const char *name, double frequency, double amplitude, double offset, const int *samples);

/**
 * vq4210_ArbRecall() on the session. Fetches the VQ4210_ARB_POINTS points of
 * user store `store`.
 *
 * @param session the session.
 * @param store the user store, VQ4210_STORE_FIRST to VQ4210_STORE_LAST.
 * @param samples receives the VQ4210_ARB_POINTS points.
 * @return the first error of the query's write and the reads, else the status of the
 *         first read.
 * @retval -1 store refused.
 * @retval VQ42XX_ERROR_INV_PARAMETER samples is null.
 * @retval VQ42XX_ERROR_ALLOC the heap is exhausted.
 * @retval VQ42XX_ERROR_IO the reply holds no whole waveform block, or no
 *         reply of its own came.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_ArbRecall(vq42xx_session session, int store, int *samples);

/**
 * vq4210_Setup() on the session. Reads back the basic setup and the output
 * state.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave receives the waveform type, a vq4210_WaveType code.
 * @param frequency receives the frequency in hertz.
 * @param amplitude receives the amplitude in volts peak-to-peak (NOISE: the standard deviation).
 * @param offset receives the offset in volts (NOISE: the mean).
 * @param phase receives the phase in degrees (PULSE: the delay).
 * @param duty receives the duty cycle in percent (RAMP: the symmetry).
 * @param output receives the output state, VQ4210_OFF or VQ4210_ON.
 * @return the first error of the two writes and the reads, else the status of the
 *         output query's first read.
 * @retval -1 channel refused.
 * @retval VQ42XX_ERROR_INV_PARAMETER an output pointer is null; nothing sent.
 * @retval VQ42XX_ERROR_IO no reply of its own came; no output written.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_Setup(vq42xx_session session, int channel, int *wave, double *frequency, double *amplitude, double *offset, double *phase, double *duty, int *output);

/**
 * vq4210_SendSetup() on the session.
 * Writes the whole basic setup, then the output state. Codes -1 to -8 as
 * vq4210_SendSetup, but duty is held to the duty cycle's or the symmetry's
 * range (20..80 %) for the waves that send it.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param wave the waveform type, a vq4210_WaveType code.
 * @param frequency the frequency in hertz.
 * @param amplitude the amplitude in volts peak-to-peak (NOISE: the standard deviation).
 * @param offset the offset in volts (NOISE: the mean).
 * @param phase the phase in degrees.
 * @param duty the duty cycle (SQUARE, PULSE) or symmetry (RAMP) in percent.
 * @param output the output state, VQ4210_OFF or VQ4210_ON.
 * @return the setup write's error when it failed, else the output command's status.
 * @retval -1 channel refused.
 * @retval -2 wave refused.
 * @retval -3 frequency refused.
 * @retval -4 amplitude refused.
 * @retval -5 offset refused.
 * @retval -6 phase refused.
 * @retval -7 duty refused (square, pulse, ramp: 20..80 %; other waves: 0..100 %).
 * @retval -8 output refused.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_SendSetup(vq42xx_session session, int channel, int wave, double frequency, double amplitude, double offset, double phase, double duty, int output);

/** @} */

/* ---- Operations beyond the 19 functions ------------------------------------ */

/**
 * @name Operations beyond the 19 functions
 * Each composes only headers, keys and values of the command language that
 * the 19 functions speak. Argument codes count the checked arguments after
 * the session, as above; a refused argument sends nothing.
 */
/** @{ */

/**
 * Sets the pulse delay of a channel: "C<n>:BSWV DLY,<delay>\r". The
 * instrument applies it to a pulse.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param delay the delay in seconds.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval -2 delay refused (0..1e6 s, NaN refused).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_set_delay(vq42xx_session session, int channel, double delay);

/**
 * Switches the channel's modulation off: the command that
 * vq42xx_setModulation sends for VQ4210_MOD_OFF, "C<n>:MDWV STATE,OFF\r".
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_modulation_off(vq42xx_session session, int channel);

/**
 * Switches the channel's sweep off: "C<n>:SWWV STATE,OFF\r". The form
 * follows the instrument's command language as the on command's STATE,ON
 * does (and as modulation off is sent).
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_sweep_off(vq42xx_session session, int channel);

/**
 * Switches the channel's burst off: "C<n>:BTWV STATE,OFF\r", in the form of
 * the on command's STATE,ON, as vq42xx_sweep_off.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @return the status of the write.
 * @retval -1 channel refused.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_burst_off(vq42xx_session session, int channel);

/**
 * Plays user store `store` on the channel, two commands in this order: the
 * store's waveform selected (index store + 49, "C<n>:ARWV INDEX,<index>\r"),
 * then the channel's wave switched to arbitrary ("C<n>:BSWV WVTP,ARB\r").
 * When the first write fails, the second is not sent.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param store the user store, VQ4210_STORE_FIRST to VQ4210_STORE_LAST.
 * @return the first write's error when it failed, else the second's status.
 * @retval -1 channel refused.
 * @retval -2 store refused (1..10).
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_play(vq42xx_session session, int channel, int store);

/** Bits of struct vq42xx_channel.settings and of vq42xx_wave_settings(): the settings a wave has. */
enum {
    VQ42XX_HAS_FREQUENCY = 1 << 0, /**< frequency, hertz */
    VQ42XX_HAS_AMPLITUDE = 1 << 1, /**< amplitude, volts peak-to-peak */
    VQ42XX_HAS_OFFSET = 1 << 2,    /**< offset, volts */
    VQ42XX_HAS_PHASE = 1 << 3,     /**< phase, degrees */
    VQ42XX_HAS_DUTY = 1 << 4,      /**< duty cycle, percent */
    VQ42XX_HAS_SYMMETRY = 1 << 5,  /**< symmetry, percent */
    VQ42XX_HAS_DELAY = 1 << 6,     /**< pulse delay, seconds */
    VQ42XX_HAS_STDEV = 1 << 7,     /**< noise standard deviation, volts */
    VQ42XX_HAS_MEAN = 1 << 8       /**< noise mean, volts */
};

/**
 * Which settings a wave has, as VQ42XX_HAS_* bits: sine and arbitrary
 * frequency, amplitude, offset, phase; square those and duty; ramp those and
 * symmetry; pulse frequency, amplitude, offset, duty, delay; noise stdev,
 * mean; DC offset. Needs no session.
 *
 * @param wave a vq4210_WaveType code.
 * @return the bits, 0 for a code that names no wave.
 */
VQ42XX_API unsigned VQ42XX_CALL vq42xx_wave_settings(int wave);

/** A channel's read-back, each setting in its own field. */
struct vq42xx_channel {
    int wave;           /**< the waveform type, a vq4210_WaveType code */
    double frequency;   /**< hertz */
    double amplitude;   /**< volts peak-to-peak */
    double offset;      /**< volts */
    double phase;       /**< degrees */
    double duty;        /**< percent */
    double symmetry;    /**< percent */
    double delay;       /**< seconds */
    double stdev;       /**< the noise's standard deviation, volts */
    double mean;        /**< the noise's mean, volts */
    int output;         /**< VQ4210_OFF or VQ4210_ON */
    unsigned settings;  /**< VQ42XX_HAS_* bits: the settings of the wave that the reply gave */
};

/**
 * Reads back a channel's basic waveform and output state, the two queries
 * of vq42xx_Setup, each key into its own field. `settings` holds the bits of
 * vq42xx_wave_settings(wave) whose key the reply carried with a number; every
 * other real field is 0.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param readback receives the read-back; written only when the result is not an error.
 * @return the first error of the two writes and the reads, else the status of
 *         the output query's first read.
 * @retval -1 channel refused.
 * @retval VQ42XX_ERROR_INV_PARAMETER readback is null; nothing sent.
 * @retval VQ42XX_ERROR_IO no reply of its own came, or the reply names no known wave.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_read_channel(vq42xx_session session, int channel, struct vq42xx_channel *readback);

/** The size of struct vq42xx_store_info's name, its zero included. */
enum { VQ42XX_STORE_NAME = 64 /**< the name's bytes, zero included */ };

/** The header of a user store, as its recall reply gives it. */
struct vq42xx_store_info {
    char name[VQ42XX_STORE_NAME]; /**< the name, cut to fit with its zero */
    double frequency;             /**< hertz */
    double amplitude;             /**< volts peak-to-peak */
    double offset;                /**< volts */
};

/**
 * vq42xx_ArbRecall() with the store's header: the same query, the same
 * samples, and the name, frequency, amplitude and offset that stand in the
 * reply in front of the samples.
 *
 * @param session the session.
 * @param store the user store, VQ4210_STORE_FIRST to VQ4210_STORE_LAST.
 * @param samples receives the VQ4210_ARB_POINTS samples.
 * @param info receives the header.
 * @return the first error of the query's write and the reads, else the status
 *         of the first read.
 * @retval -1 store refused (1..10).
 * @retval VQ42XX_ERROR_INV_PARAMETER samples or info is null; nothing sent.
 * @retval VQ42XX_ERROR_ALLOC the heap is exhausted.
 * @retval VQ42XX_ERROR_IO the reply holds no whole waveform block, or its
 *         header no name, frequency, amplitude or offset, or no reply of its
 *         own came; info is then not written.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_recall(vq42xx_session session, int store, int *samples,
                                         struct vq42xx_store_info *info);

/** The state of a mode as this session last sent it. */
enum {
    VQ42XX_MODE_UNKNOWN = 0, /**< nothing sent since the session opened, or the last command's write failed */
    VQ42XX_MODE_OFF = 1,     /**< last sent switched off */
    VQ42XX_MODE_ON = 2       /**< last sent switched on, with the settings beside it */
};

/** The modulation as last sent; the settings hold what was sent when on, else 0. */
struct vq42xx_modulation_sent {
    int state;            /**< a VQ42XX_MODE_* state */
    int type;             /**< the modulation type, a vq4210_ModulationType code */
    double depth;         /**< AM: the depth, percent */
    double frequency;     /**< the modulating frequency (ASK, FSK: the keying frequency), hertz */
    double deviation;     /**< FM: the deviation in hertz; PM: in degrees */
    double hop_frequency; /**< FSK: the hop frequency, hertz */
    int shape;            /**< the modulating waveform, a vq4210_ModulationShape code (not for ASK, FSK) */
    int source;           /**< the source, a vq4210_TriggerSource code */
};

/** The sweep as last sent; the settings hold what was sent when on, else 0. */
struct vq42xx_sweep_sent {
    int state;          /**< a VQ42XX_MODE_* state */
    double start;       /**< the start frequency, hertz */
    double stop;        /**< the stop frequency, hertz */
    double time;        /**< the sweep time, seconds */
    int source;         /**< the trigger source, a vq4210_TriggerSource code */
    int trigger_output; /**< the trigger output, VQ4210_OFF or VQ4210_ON */
    int law;            /**< a vq4210_SweepMode code */
    int direction;      /**< a vq4210_SweepDirection code */
};

/** The burst as last sent; the settings hold what was sent when on (an N-cycle burst's only for it), else 0. */
struct vq42xx_burst_sent {
    int state;    /**< a VQ42XX_MODE_* state */
    int kind;     /**< a vq4210_BurstType code */
    double phase; /**< the start phase, degrees */
    double period;   /**< N-cycle: the period, seconds */
    int source;   /**< N-cycle: the trigger source, a vq4210_TriggerSource code */
    int edge;     /**< N-cycle: the trigger edge, a vq4210_TriggerEdge code */
    int cycles;   /**< N-cycle: the cycles */
    int polarity; /**< gated: the gate polarity, a vq4210_BurstPolarity code */
};

/** The three modes of a channel as last sent. */
struct vq42xx_modes {
    struct vq42xx_modulation_sent modulation; /**< the modulation */
    struct vq42xx_sweep_sent sweep;           /**< the sweep */
    struct vq42xx_burst_sent burst;           /**< the burst */
};

/**
 * The modes of a channel as this session last SENT them (by vq42xx_setModulation,
 * vq42xx_setSweep, vq42xx_setBurst and the off functions), not read back: the
 * instrument answers no query for them. A mode is VQ42XX_MODE_UNKNOWN until
 * the session sends it, and again after a write of its command failed; a
 * refused call changes nothing. Commands sent through vq42xx_write, another
 * session or the instrument's front panel are not seen.
 *
 * @param session the session.
 * @param channel VQ4210_CHANNEL_1 or VQ4210_CHANNEL_2.
 * @param modes receives the modes.
 * @retval 0 given.
 * @retval -1 channel refused.
 * @retval VQ42XX_ERROR_INV_PARAMETER modes is null.
 * @retval VQ42XX_ERROR_INV_OBJECT the session is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_modes(vq42xx_session session, int channel, struct vq42xx_modes *modes);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VQ42XX_H */
