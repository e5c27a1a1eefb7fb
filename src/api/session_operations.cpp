// The session API's operations beyond the 19 functions: the pulse delay, the
// modes switched off and as sent, a store played and recalled with its
// header, and the read-back in its own fields.
#include <optional>

#include "api/checks.h"
#include "api/session_access.h"
#include "arb/arb.h"
#include "core/checks.h"
#include "core/ranges.h"
#include "modes/modes.h"
#include "waveform/waveform.h"

namespace vq {
namespace {

using api::OnOpenSession;

// Puts `value` into `field` when the wave has the setting `bit` and the reply
// gave it; the bit then joins `settings`.
void Fill(double &field, const std::optional<double> &value, unsigned bit, unsigned wave_settings, unsigned &settings) {
    // Zeroed first, so a setting that is missing reads as 0.0. Only its bit in `settings` tells
    // that from a real zero.
    field = 0.0;
    // Both tests are needed: a reply may carry a key that the wave does not use, or lack one that
    // it does. Either way the bit stays clear.
    if ((wave_settings & bit) == 0 || !value) return;
    field = *value;
    settings |= bit;
}

// Expects a wave that was recognised, which ReadChannel makes sure of, because the wave decides
// which values of the reply count.
vq42xx_channel ChannelOf(const waveform::ReadBackResult &read) {
    const waveform::BasicKeys &keys = read.keys;
    const unsigned has = vq42xx_wave_settings(keys.wave);
    // The braces zero the whole struct. Fill only adds bits to `settings`, so it must start from
    // 0.
    vq42xx_channel channel{};
    channel.wave = keys.wave;
    channel.output = read.output_on ? VQ4210_ON : VQ4210_OFF;
    Fill(channel.frequency, keys.frequency, VQ42XX_HAS_FREQUENCY, has, channel.settings);
    Fill(channel.amplitude, keys.amplitude, VQ42XX_HAS_AMPLITUDE, has, channel.settings);
    Fill(channel.offset, keys.offset, VQ42XX_HAS_OFFSET, has, channel.settings);
    Fill(channel.phase, keys.phase, VQ42XX_HAS_PHASE, has, channel.settings);
    Fill(channel.duty, keys.duty, VQ42XX_HAS_DUTY, has, channel.settings);
    Fill(channel.symmetry, keys.symmetry, VQ42XX_HAS_SYMMETRY, has, channel.settings);
    Fill(channel.delay, keys.delay, VQ42XX_HAS_DELAY, has, channel.settings);
    Fill(channel.stdev, keys.stdev, VQ42XX_HAS_STDEV, has, channel.settings);
    Fill(channel.mean, keys.mean, VQ42XX_HAS_MEAN, has, channel.settings);
    return channel;
}

// Writes to `readback` only after every test has passed, so on a refusal or a failed read the
// caller's struct keeps its old contents.
ViStatus ReadChannel(Connection &connection, int channel, vq42xx_channel *readback) {
    if (const ViStatus refused = core::CheckArguments({core::Channel(channel)}); refused != 0) return refused;
    // A null pointer gives a VISA status and not an argument code, and only once the channel has
    // been accepted.
    if (readback == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    const waveform::ReadBackResult read = waveform::ReadBack(connection, channel);
    // Only a negative status stops an answered read; a completion code above zero goes on and is
    // returned with the filled struct.
    if (!read.answered || read.status < visa::VI_SUCCESS) return read.status;
    // A reply without a usable wave counts as a link error, since without the wave the other
    // values cannot be sorted into settings.
    if (read.keys.wave < 0) return visa::VI_ERROR_IO;
    *readback = ChannelOf(read);
    return read.status;
}

}  // namespace
}  // namespace vq

using vq::Connection;

// Needs no session. ChannelOf uses the same bits, so what a caller learns here about a wave agrees
// with the `settings` of a read-back.
unsigned VQ42XX_CALL vq42xx_wave_settings(int wave) { return vq::core::SettingsOf(wave); }

int VQ42XX_CALL vq42xx_set_delay(vq42xx_session session, int channel, double delay) {
    // The lambda is passed on by address and captures by reference. That holds because
    // OnOpenSession returns only after the operation has run.
    return vq::api::OnOpenSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckDelay(session, c, channel, delay); refused != 0) return refused;
        return vq::waveform::SetDelay(c, channel, delay);
    });
}

int VQ42XX_CALL vq42xx_modulation_off(vq42xx_session session, int channel) {
    return vq::api::OnOpenSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckChannel(session, c, channel); refused != 0) return refused;
        // Switching off goes through the same function as setting. The zeros only fill the
        // remaining parameters, and as CheckChannel looks at the channel alone, they are not held
        // against the ranges of a real modulation.
        return vq::modes::SetModulation(c, channel, VQ4210_MOD_OFF, 0.0, 0.0, 0.0, 0, 0);
    });
}

int VQ42XX_CALL vq42xx_sweep_off(vq42xx_session session, int channel) {
    return vq::api::OnOpenSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckChannel(session, c, channel); refused != 0) return refused;
        return vq::modes::SweepOff(c, channel);
    });
}

int VQ42XX_CALL vq42xx_burst_off(vq42xx_session session, int channel) {
    return vq::api::OnOpenSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckChannel(session, c, channel); refused != 0) return refused;
        return vq::modes::BurstOff(c, channel);
    });
}

int VQ42XX_CALL vq42xx_play(vq42xx_session session, int channel, int store) {
    return vq::api::OnOpenSession(session, [&](Connection &c) {
        // One check takes both the channel and the store, so a bad store is refused before Play
        // does anything on the channel.
        if (const int refused = vq::api::CheckPlay(session, c, channel, store); refused != 0) return refused;
        return vq::arb::Play(c, channel, store);
    });
}

int VQ42XX_CALL vq42xx_read_channel(vq42xx_session session, int channel, struct vq42xx_channel *readback) {
    return vq::api::OnOpenSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckChannel(session, c, channel); refused != 0) return refused;
        return vq::ReadChannel(c, channel, readback);
    });
}

int VQ42XX_CALL vq42xx_recall(vq42xx_session session, int store, int *samples, struct vq42xx_store_info *info) {
    return vq::api::OnOpenSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckStore(session, c, store); refused != 0) return refused;
        return vq::arb::Recall(c, store, samples, info);
    });
}

int VQ42XX_CALL vq42xx_modes(vq42xx_session session, int channel, struct vq42xx_modes *modes) {
    return vq::api::OnOpenSession(session, [&](Connection &c) {
        if (const int refused = vq::api::CheckChannel(session, c, channel); refused != 0) return refused;
        // Tested after the channel, so a call with both wrong reports the channel. The struct is
        // then filled by copy under the lock, so another thread's call cannot change the modes
        // halfway through.
        if (modes == nullptr) return vq::visa::VI_ERROR_INV_PARAMETER;
        *modes = c.sent_modes(channel);
        return vq::visa::VI_SUCCESS;
    });
}
