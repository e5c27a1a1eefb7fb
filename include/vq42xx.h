/*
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
 *   0              success;
 *   positive       a VISA completion code, passed through (VQ42XX_SUCCESS_MAX_CNT
 *                  from a read that filled its count, ...);
 *   -1 .. -8       an argument code: -k names the k-th argument (after the
 *                  session) that the function checks, listed at each
 *                  function; nothing was sent;
 *   other negative a VISA error status, passed through (VQ42XX_ERROR_TMO, ...),
 *                  or one of the driver's own errors below.
 * vq42xx_status_text and vq42xx_status_name describe every one of them.
 *
 * Channels are 0 (first) and 1 (second). Reals are in SI units: hertz, volts
 * peak-to-peak for amplitudes, volts for offsets, degrees, percent, seconds.
 * The code sets (VQ4210_WAVE_SINE, ...) are those of the 19 functions.
 */
#ifndef VQ42XX_H
#define VQ42XX_H

#include <stddef.h>
#include <stdint.h>

#include "vq4210-4220-codes.h"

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
#define VQ42XX_SUCCESS 0
#define VQ42XX_SUCCESS_TERM_CHAR 1073676293       /* 0x3FFF0005 VI_SUCCESS_TERM_CHAR */
#define VQ42XX_SUCCESS_MAX_CNT 1073676294         /* 0x3FFF0006 VI_SUCCESS_MAX_CNT */
#define VQ42XX_ERROR_SYSTEM_ERROR (-1073807360)   /* 0xBFFF0000 VI_ERROR_SYSTEM_ERROR */
#define VQ42XX_ERROR_INV_OBJECT (-1073807346)     /* 0xBFFF000E VI_ERROR_INV_OBJECT */
#define VQ42XX_ERROR_RSRC_LOCKED (-1073807345)    /* 0xBFFF000F VI_ERROR_RSRC_LOCKED */
#define VQ42XX_ERROR_RSRC_NFOUND (-1073807343)    /* 0xBFFF0011 VI_ERROR_RSRC_NFOUND */
#define VQ42XX_ERROR_INV_RSRC_NAME (-1073807342)  /* 0xBFFF0012 VI_ERROR_INV_RSRC_NAME */
#define VQ42XX_ERROR_TMO (-1073807339)            /* 0xBFFF0015 VI_ERROR_TMO */
#define VQ42XX_ERROR_ALLOC (-1073807300)          /* 0xBFFF003C VI_ERROR_ALLOC */
#define VQ42XX_ERROR_IO (-1073807298)             /* 0xBFFF003E VI_ERROR_IO */
#define VQ42XX_ERROR_RSRC_BUSY (-1073807246)      /* 0xBFFF0072 VI_ERROR_RSRC_BUSY */
#define VQ42XX_ERROR_INV_PARAMETER (-1073807240)  /* 0xBFFF0078 VI_ERROR_INV_PARAMETER */
#define VQ42XX_ERROR_LIBRARY_NFOUND (-1073807202) /* 0xBFFF009E VI_ERROR_LIBRARY_NFOUND */
#define VQ42XX_ERROR_CONN_LOST (-1073807194)      /* 0xBFFF00A6 VI_ERROR_CONN_LOST */

/*
 * The driver's own error, in the range VISA leaves to instrument drivers: the
 * instrument answered the identification query, but its reply names neither
 * model (0xBFFC0901).
 */
#define VQ42XX_ERROR_UNKNOWN_MODEL (-1074001663)

/* A short English text for `status`, for logs and messages; never null. */
VQ42XX_API const char *VQ42XX_CALL vq42xx_status_text(int status);

/*
 * The name of `status`: its VISA name ("VI_ERROR_TMO"), "VI_SUCCESS",
 * "VQ42XX_ERROR_UNKNOWN_MODEL", "ARGUMENT_k" for the argument code -k, or
 * "UNKNOWN" for a status no part of the driver returns; never null.
 */
VQ42XX_API const char *VQ42XX_CALL vq42xx_status_name(int status);

/* The version of the library, "major.minor.patch"; never null. */
VQ42XX_API const char *VQ42XX_CALL vq42xx_version(void);

/* ---- Sessions ------------------------------------------------------------ */

/*
 * A session to one instrument: a small integer, never 0 and never reused, so
 * that a closed or unknown session gives VQ42XX_ERROR_INV_OBJECT and never
 * reaches another instrument.
 */
typedef uint32_t vq42xx_session;

/* The size of the text fields of struct vq42xx_identity, their zero included. */
enum { VQ42XX_IDENTITY_FIELD = 100, VQ42XX_RESOURCE_NAME = 256 };

/* What an open session knows of its instrument (as struct stat goes with stat()). */
struct vq42xx_identity {
    char resource[VQ42XX_RESOURCE_NAME]; /* the VISA resource name it was opened by */
    char maker[VQ42XX_IDENTITY_FIELD];   /* the four fields of the *IDN? reply, */
    char model[VQ42XX_IDENTITY_FIELD];   /* empty where the reply has fewer */
    char serial[VQ42XX_IDENTITY_FIELD];
    char firmware[VQ42XX_IDENTITY_FIELD];
    double max_frequency; /* the model's frequency ceiling, hertz: 25e6 or 50e6 */
};

/*
 * Lists the instruments the driver would open: the resource names on
 * `backend` that match its resource expression (USB instruments of
 * manufacturer id 0xF4ED), in the backend's order. `backend` names the VISA
 * backend as the setting VQ4210_VISA does ("@sim", "@sim:VQ4220,VQ4210",
 * "@usb", the path of a VISA library); null uses VQ4210_VISA itself.
 * `buffer` receives the names, each followed by a line feed, then a zero;
 * *count the number of matches (0 when there are none, which is success).
 * When `size` cannot hold them all, `buffer` holds as many whole names as fit
 * and the result is VQ42XX_SUCCESS_MAX_CNT. Codes: -1 buffer (null), -2 size
 * (0), -3 count (null). No backend to reach: VQ42XX_ERROR_LIBRARY_NFOUND.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_find(const char *backend, char *buffer, size_t size, int *count);

/*
 * Opens `resource` (null or empty: the first instrument vq42xx_find lists) on
 * `backend` (as at vq42xx_find) and stores the new session in *session. The
 * steps are those of vq4210_init: an exclusive lock, the session settings, a
 * line feed, the identification, its two waits (at least 0.3 s in all), the
 * model search. Distinct statuses say why it failed, and nothing stays open
 * then: VQ42XX_ERROR_LIBRARY_NFOUND (no backend to reach),
 * VQ42XX_ERROR_RSRC_NFOUND (no such instrument), VQ42XX_ERROR_RSRC_LOCKED or
 * VQ42XX_ERROR_RSRC_BUSY (open elsewhere, an instrument already open in this
 * process included), the read's error when the instrument did not answer,
 * VQ42XX_ERROR_UNKNOWN_MODEL when its answer names neither model.
 * Code: -1 session (null).
 */
VQ42XX_API int VQ42XX_CALL vq42xx_open(const char *resource, const char *backend, vq42xx_session *session);

/*
 * Closes the session; an operation of another thread on it finishes first.
 * VQ42XX_ERROR_INV_OBJECT when it is not open.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_close(vq42xx_session session);

/* Stores what the session knows of its instrument. Code: -1 identity (null). */
VQ42XX_API int VQ42XX_CALL vq42xx_identity(vq42xx_session session, struct vq42xx_identity *identity);

/*
 * Sets the time-out of the session's reads and writes, in milliseconds
 * (0xFFFFFFFF: none); sessions start with 1000 ms.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_set_timeout(vq42xx_session session, uint32_t milliseconds);

/* ---- Pass-through ---------------------------------------------------------- */

/*
 * Sends `text`, up to its zero, as one message, unaltered: its terminator is
 * the caller's (the instrument's commands end with a carriage return). For
 * what the operations below do not wrap. Code: -1 text (null).
 */
VQ42XX_API int VQ42XX_CALL vq42xx_write(vq42xx_session session, const char *text);

/*
 * Sends `text` as vq42xx_write does and reads the whole reply: at most
 * size - 1 bytes of it into `reply`, followed by a zero, their count in
 * *length (the reply may hold zero bytes of its own). A longer reply is read
 * to its end and the rest dropped (result VQ42XX_SUCCESS_MAX_CNT), so that the
 * next query meets its own reply. Codes: -1 text (null), -2 reply (null),
 * -3 size (0), -4 length (null).
 */
VQ42XX_API int VQ42XX_CALL vq42xx_query(vq42xx_session session, const char *text, char *reply, size_t size,
                                        size_t *length);

/* One transfer that vq42xx_set_trace reports. */
enum vq42xx_TraceDirection { VQ42XX_TRACE_WRITE = 0, VQ42XX_TRACE_READ = 1 };

/*
 * Called for every write and read of the session as it ends, in the calling
 * thread, with the bytes written or received (valid during the call only) and
 * the status of the transfer. It must not call into the same session.
 */
typedef void(VQ42XX_CALL *vq42xx_trace_handler)(void *context, int direction, const char *bytes, size_t count,
                                                int status);

/* Installs `handler` with `context` on the session; null removes it. */
VQ42XX_API int VQ42XX_CALL vq42xx_set_trace(vq42xx_session session, vq42xx_trace_handler handler, void *context);

/* ---- Instrument operations -------------------------------------------------- */

/*
 * The operations of vq4210-4220.h on one session: the same ranges, commands,
 * pauses and statuses as the function of the same name there. Beyond them, a
 * real argument that goes to the instrument unchecked there (the reals of
 * modulation, sweep, burst and the store header) is refused here when it is
 * NaN or infinite. Argument codes count every argument checked, in parameter
 * order after the session, so they are those of the 19 functions except for
 * setModulation, setSweep and setBurst, whose reals now take their codes.
 */

/* Codes: -1 channel (0..1), -2 func (VQ4210_WAVE_SINE..VQ4210_WAVE_DC). */
VQ42XX_API int VQ42XX_CALL vq42xx_ConfigMain(vq42xx_session session, int channel, int func);

/* Codes: -1 channel, -2 frequency (1e-6 Hz to the model's ceiling). */
VQ42XX_API int VQ42XX_CALL vq42xx_MainFreq(vq42xx_session session, int channel, double frequency);

/* Codes: -1 channel, -2 amplitude (0.004..20 V; with wave NOISE 0.0005..20). */
VQ42XX_API int VQ42XX_CALL vq42xx_MainAmplitude(vq42xx_session session, int channel, int wave, double amplitude);

/* Codes: -1 channel, -2 offset (-10..10 V; with wave NOISE the mean). */
VQ42XX_API int VQ42XX_CALL vq42xx_MainOffset(vq42xx_session session, int channel, int wave, double offset);

/* Codes: -1 channel, -2 wave (SQUARE, RAMP, PULSE), -3 symetry (20..80 %). */
VQ42XX_API int VQ42XX_CALL vq42xx_MainSym(vq42xx_session session, int channel, int wave, double symetry);

/* Codes: -1 channel, -2 phase (0..360 degrees). */
VQ42XX_API int VQ42XX_CALL vq42xx_MainPhase(vq42xx_session session, int channel, double phase);

/* Codes: -1 channel, -2 numStore (waveform index 2..59). */
VQ42XX_API int VQ42XX_CALL vq42xx_ArbSelect(vq42xx_session session, int channel, int numStore);

/*
 * Codes: -1 channel, -2 func (ModulationType), -3 arg (AM and PM), -4 freqA
 * (modulation on), -5 freqB (FM and FSK), -6 shape (AM, DSB-AM, FM, PM),
 * -7 src (modulation on). An argument the type does not send is not checked.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_setModulation(vq42xx_session session, int channel, int func, double arg, double freqA, double freqB, int shape, int src);

/* Codes: -1 channel, -2 fStart, -3 fStop, -4 sTime, -5 src, -6 trig, -7 mode, -8 direc. */
VQ42XX_API int VQ42XX_CALL vq42xx_setSweep(vq42xx_session session, int channel, double fStart, double fStop, double sTime, int src, int trig, int mode, int direc);

/*
 * Codes: -1 channel, -2 typeB, -3 phase, -4 src (N-cycle), -5 sDelay
 * (N-cycle), -6 Edge (N-cycle), -7 Polar (gated); nbCycl is sent as given.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_setBurst(vq42xx_session session, int channel, int typeB, double phase, int src, double sDelay, int Edge, int nbCycl, int Polar);

/* Codes: -1 channel, -2 output (VQ4210_OFF, VQ4210_ON). */
VQ42XX_API int VQ42XX_CALL vq42xx_MainOut(vq42xx_session session, int channel, int output);

/* Code: -1 channel. */
VQ42XX_API int VQ42XX_CALL vq42xx_trigSweep(vq42xx_session session, int channel);

/* Code: -1 channel. */
VQ42XX_API int VQ42XX_CALL vq42xx_trigBurst(vq42xx_session session, int channel);

/*
 * Stores VQ4210_ARB_POINTS points into user store numStore. Codes:
 * -1 numStore (1..10), -2 nameStore (a comma or a control character),
 * -3 freq, -4 emf, -5 dc.
 */
VQ42XX_API int VQ42XX_CALL vq42xx_ArbStores(vq42xx_session session, int numStore, const char *nameStore, double freq, double emf, double dc, const int *tabTrace);

/* Fetches the VQ4210_ARB_POINTS points of user store numStore. Code: -1 numStore. */
VQ42XX_API int VQ42XX_CALL vq42xx_ArbRecall(vq42xx_session session, int numStore, int *tabTrace);

/* Reads back the basic setup and the output state. Code: -1 channel. */
VQ42XX_API int VQ42XX_CALL vq42xx_Setup(vq42xx_session session, int channel, int *function, double *freq, double *ampl, double *offset, double *phase, double *duty, int *state);

/* Writes the whole basic setup, then the output state. Codes -1 to -8 as vq4210_SendSetup. */
VQ42XX_API int VQ42XX_CALL vq42xx_SendSetup(vq42xx_session session, int channel, int func, double freq, double ampl, double offset, double phase, double duty, int state);

#ifdef __cplusplus
}
#endif

#endif /* VQ42XX_H */
