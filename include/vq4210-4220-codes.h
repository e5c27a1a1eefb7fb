/*
 * vq4210-4220: the code sets of the driver's functions, shared by the
 * 19-function interface (vq4210-4220.h) and the session API (vq42xx.h).
 */
#ifndef VQ4210_4220_CODES_H
#define VQ4210_4220_CODES_H

/* Channel numbers. */
enum { VQ4210_CHANNEL_1 = 0, VQ4210_CHANNEL_2 = 1 };

/* Basic waveform types (func, wave, function). */
enum vq4210_WaveType {
    VQ4210_WAVE_SINE = 0,
    VQ4210_WAVE_SQUARE = 1,
    VQ4210_WAVE_RAMP = 2,
    VQ4210_WAVE_PULSE = 3,
    VQ4210_WAVE_NOISE = 4,
    VQ4210_WAVE_ARB = 5,
    VQ4210_WAVE_DC = 6
};

/* Output state, and the TRMD switch of the sweep. */
enum vq4210_SwitchState { VQ4210_OFF = 0, VQ4210_ON = 1 };

/* Modulation source, and the trigger source of sweep and burst. */
enum vq4210_TriggerSource { VQ4210_SOURCE_INT = 0, VQ4210_SOURCE_EXT = 1, VQ4210_SOURCE_MAN = 2 };

/* Modulation types of vq4210_setModulation; OFF switches modulation off. */
enum vq4210_ModulationType {
    VQ4210_MOD_OFF = 0,
    VQ4210_MOD_AM = 1,
    VQ4210_MOD_DSBAM = 2,
    VQ4210_MOD_ASK = 3,
    VQ4210_MOD_FM = 4,
    VQ4210_MOD_FSK = 5,
    VQ4210_MOD_PM = 6
};

/* Shape of the modulating waveform. Not the same codes as WaveType from 2 on. */
enum vq4210_ModulationShape {
    VQ4210_SHAPE_SINE = 0,
    VQ4210_SHAPE_SQUARE = 1,
    VQ4210_SHAPE_TRIANGLE = 2,
    VQ4210_SHAPE_UPRAMP = 3,
    VQ4210_SHAPE_DNRAMP = 4,
    VQ4210_SHAPE_NOISE = 5,
    VQ4210_SHAPE_ARB = 6
};

/* Sweep law and direction. */
enum vq4210_SweepMode { VQ4210_SWEEP_LINEAR = 0, VQ4210_SWEEP_LOG = 1 };
enum vq4210_SweepDirection { VQ4210_SWEEP_UP = 0, VQ4210_SWEEP_DOWN = 1 };

/* Burst kind, gate polarity and trigger edge. */
enum vq4210_BurstType { VQ4210_BURST_NCYCLE = 0, VQ4210_BURST_GATED = 1 };
enum vq4210_BurstPolarity { VQ4210_POLARITY_POS = 0, VQ4210_POLARITY_NEG = 1 };
enum vq4210_TriggerEdge { VQ4210_EDGE_OFF = 0, VQ4210_EDGE_RISE = 1, VQ4210_EDGE_FALL = 2 };

/* Arbitrary waveforms: points per waveform and the numbers of the user stores. */
enum { VQ4210_ARB_POINTS = 16384, VQ4210_STORE_FIRST = 1, VQ4210_STORE_LAST = 10 };

#endif /* VQ4210_4220_CODES_H */
