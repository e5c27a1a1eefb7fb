// The names of the code sets, for the front ends: one table in src/core.
#include "core/names.h"

#include "vq42xx.h"

// An unknown set gives -1, which an empty set, with its count of 0, cannot be confused with.
int VQ42XX_CALL vq42xx_code_count(int code_set) {
    const vq::core::CodeNames *set = vq::core::NamesOf(code_set);
    return set == nullptr ? -1 : static_cast<int>(set->names.size());
}

// Null stands for an unknown set and for an unnamed code alike.
const char *VQ42XX_CALL vq42xx_code_name(int code_set, int code) {
    const vq::core::CodeNames *set = vq::core::NamesOf(code_set);
    return set == nullptr ? nullptr : vq::core::NameOfCode(*set, code);
}

int VQ42XX_CALL vq42xx_code_of(int code_set, const char *name) {
    const vq::core::CodeNames *set = vq::core::NamesOf(code_set);
    // Tested before the name, so an unknown set with a null name gives -1, not -2.
    if (set == nullptr) return -1;
    if (name == nullptr) return -2;
    const int code = vq::core::CodeOfName(*set, name);
    return code < 0 ? -2 : code;
}
