/*
 * Validates attribute values and buffer masks before anything is stored. SessionSettings::Set
 * picks a helper by attribute, and a refused value leaves the old setting as it was. The two
 * public mask checks share CheckMask and differ only in the bits they allow.
 */
#include "visa/session_settings.h"

namespace vq::visa {
namespace {

ViStatus SetFlag(bool &flag, ViAttrState value) {
    if (value != VI_FALSE && value != VI_TRUE) return VI_ERROR_NSUP_ATTR_STATE;
    flag = value == VI_TRUE;
    return VI_SUCCESS;
}

template <typename Setting>
ViStatus SetBounded(Setting &setting, ViAttrState value, ViAttrState max) {
    // The comparison runs before the cast can narrow the value: 0x100 as a termination character
    // is refused instead of being stored as 0.
    if (value > max) return VI_ERROR_NSUP_ATTR_STATE;
    setting = static_cast<Setting>(value);
    return VI_SUCCESS;
}

ViStatus CheckBufferMode(ViAttrState value, ViUInt16 other_valid_mode) {
    return value == VI_FLUSH_ON_ACCESS || value == other_valid_mode ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
}

// With `valid` 0b0011, a mask of 0b0101 leaves 0b0100 after `& ~valid` and is refused. Zero has no
// stray bit, so it needs its own test.
ViStatus CheckMask(ViUInt16 mask, ViUInt16 valid) {
    return mask != 0 && (mask & ~valid) == 0 ? VI_SUCCESS : VI_ERROR_INV_MASK;
}

}  // namespace

ViStatus SessionSettings::Set(ViAttr attr, ViAttrState value) {
    switch (attr) {
        case VI_ATTR_TMO_VALUE:
            return SetBounded(timeout_ms, value, VI_TMO_INFINITE);
        case VI_ATTR_TERMCHAR:
            return SetBounded(termchar, value, 0xFF);
        case VI_ATTR_TERMCHAR_EN:
            return SetFlag(termchar_enabled, value);
        case VI_ATTR_SUPPRESS_END_EN:
            return SetFlag(suppress_end, value);
        case VI_ATTR_SEND_END_EN:
            return SetFlag(send_end, value);
        case VI_ATTR_RD_BUF_OPER_MODE:
            return CheckBufferMode(value, VI_FLUSH_DISABLE);
        case VI_ATTR_WR_BUF_OPER_MODE:
            return CheckBufferMode(value, VI_FLUSH_WHEN_FULL);
        default:
            return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus CheckSetBufMask(ViUInt16 mask) { return CheckMask(mask, VI_READ_BUF | VI_WRITE_BUF); }

ViStatus CheckFlushMask(ViUInt16 mask) {
    return CheckMask(mask, VI_READ_BUF | VI_WRITE_BUF | VI_READ_BUF_DISCARD | VI_WRITE_BUF_DISCARD);
}

}  // namespace vq::visa
