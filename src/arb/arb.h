// The arbitrary-waveform operations: a waveform selected by index, and the
// transfers of 16384-point waveforms into and out of the ten user stores
// (VQ4210_STORE_FIRST to VQ4210_STORE_LAST). Each runs its argument
// checks (core::CheckArguments) and sends nothing when one fails.
#pragma once

#include "core/connection.h"

namespace vq::arb {

// Selects waveform `index` (2 to 59; 50 to 59 are the user stores) on
// `channel` (0 or 1).
ViStatus ArbSelect(Connection &connection, int channel, int index);

// Uploads the VQ4210_ARB_POINTS `samples` into `store` under `name`, with
// the frequency, amplitude and offset the store keeps. Null `name` or
// `samples`: VI_ERROR_INV_PARAMETER.
ViStatus ArbStores(Connection &connection, int store, const char *name, double frequency, double amplitude,
                   double offset, const int *samples);

// Downloads `store` into the VQ4210_ARB_POINTS `samples`; a reply without the
// whole block is VI_ERROR_IO even when every exchange succeeded.
ViStatus ArbRecall(Connection &connection, int store, int *samples);

// Plays `store` on `channel`: selects its waveform, then switches the
// channel's wave to arbitrary; a failed first write ends it.
ViStatus Play(Connection &connection, int channel, int store);

// ArbRecall with the store's header (arb/store_header.h) in `info`, the name
// cut to fit; a reply without the header or the whole block is VI_ERROR_IO,
// `info` then untouched. Null `samples` or `info`: VI_ERROR_INV_PARAMETER.
ViStatus Recall(Connection &connection, int store, int *samples, vq42xx_store_info *info);

}  // namespace vq::arb
