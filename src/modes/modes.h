// What the modulation, sweep and burst operations share beyond the driver's spine.
#pragma once

#include <array>
#include <cstddef>

#include "core/checks.h"
#include "core/connection.h"
#include "vq4210-4220-codes.h"

namespace vq::modes {

// The check of a code-set argument: its code must index `table`. An argument
// that the chosen command does not use passes whatever it holds.
template <std::size_t N>
constexpr core::Check InTable(const std::array<const char *, N> &table, int code, bool used = true) {
    static_assert(N > 0);
    return core::Check::Int(used ? code : 0, 0, static_cast<int>(table.size()) - 1);
}

}  // namespace vq::modes
