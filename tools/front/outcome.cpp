/*
 * Words the messages for refused arguments and failed driver calls, and throws them. Expect passes
 * a status of zero or more through and turns a negative one into a Refusal or a Failure by the
 * name the driver gives it.
 */
#include "front/outcome.h"

#include <cstdio>
#include <string_view>

#include "front/escapes.h"
#include "vq42xx.h"

namespace vq::front {

std::string Given::shown() const { return name + " " + Quoted(text, path ? kQuotedPathCharacters : kQuotedCharacters); }

void Refuse(const Given &given, const std::string &why) { throw Refusal(given.shown() + " refused: " + why); }

std::string StatusText(int status) {
    const std::string_view name = vq42xx_status_name(status);
    char number[16];
    if (name.rfind("ARGUMENT_", 0) == 0) {
        std::snprintf(number, sizeof number, "%d", status);
    } else {
        // The cast shows a negative status as its 32 bits: -1073807339 prints as 0xBFFF0015.
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(status));
    }
    if (name == "UNKNOWN") return std::string("status ") + number;
    return std::string(name) + " (" + number + ")";
}

int Expect(const char *function, int status) {
    if (status >= 0) return status;
    const std::string what = std::string(function) + " " + StatusText(status) + ": " + vq42xx_status_text(status);
    // The same prefix test picks the decimal form in StatusText, so the two must stay alike.
    if (std::string_view(vq42xx_status_name(status)).rfind("ARGUMENT_", 0) == 0) {
        throw Refusal("refused by " + what, status);
    }
    throw Failure(std::string(function) + " failed: " + StatusText(status) + ", " + vq42xx_status_text(status), status);
}

}  // namespace vq::front
