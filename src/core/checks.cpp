/*
 * Runs a list of range checks and turns the first failure into a negative argument code.
 * Check::Run picks the integer or real comparison by kind, and CheckArguments does the numbering,
 * so the order of the list decides the codes.
 */
#include "core/checks.h"

namespace vq::core {

ViStatus CheckIntRange(int value, int min, int max, ViStatus code) { return min <= value && value <= max ? 0 : code; }

ViStatus CheckRealRange(double value, double min, double max, ViStatus code) {
    // The negated comparison also fails a NaN, which is unordered with min.
    return !(min <= value) || value > max ? code : 0;
}

ViStatus Check::Run(ViStatus code) const {
    switch (kind_) {
        case Kind::Int:
            return CheckIntRange(static_cast<int>(value_), static_cast<int>(min_), static_cast<int>(max_), code);
        case Kind::Real:
            return CheckRealRange(value_, min_, max_, code);
        case Kind::None:
            break;
    }
    return 0;
}

ViStatus CheckArguments(std::initializer_list<Check> checks) {
    ViStatus code = -1;
    for (const Check &check : checks) {
        // An absent check uses up no code: in {Int, None, Real} the real check reports -2.
        if (!check.present()) continue;
        if (const ViStatus refused = check.Run(code--); refused != 0) return refused;
    }
    return 0;
}

}  // namespace vq::core
