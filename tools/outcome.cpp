/*
 * Turns the driver's results into texts and exceptions and holds the connection for the life of an
 * object. Expect separates small negative codes, which point at an argument, from other negative
 * ones, which mean that the call failed. Connection throws from its constructor when nothing was
 * found, so an object that exists has been initialised and is closed once, by Close or by the
 * destructor.
 */
#include "outcome.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "letters.h"
#include "visa/visa.h"
#include "traffic.h"
#include "vq4210-4220.h"

namespace vq::cli {
namespace {

struct StatusName {
    visa::ViStatus status;
    const char *name;
};

constexpr std::array<StatusName, 18> kStatusNames = {{
    {visa::VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR"},
    {visa::VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT"},
    {visa::VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR"},
    {visa::VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT"},
    {visa::VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED"},
    {visa::VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR"},
    {visa::VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND"},
    {visa::VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME"},
    {visa::VI_ERROR_TMO, "VI_ERROR_TMO"},
    {visa::VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR"},
    {visa::VI_ERROR_ALLOC, "VI_ERROR_ALLOC"},
    {visa::VI_ERROR_INV_MASK, "VI_ERROR_INV_MASK"},
    {visa::VI_ERROR_IO, "VI_ERROR_IO"},
    {visa::VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER"},
    {visa::VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY"},
    {visa::VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER"},
    {visa::VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND"},
    {visa::VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST"},
}};

// The driver's argument codes run from -1 to -8.
constexpr int kLowestArgumentCode = -8;

}  // namespace

std::string StatusText(int status) {
    if (status == 0) return "0";
    char number[16];
    // The cast prints a negative status as its eight hexadecimal digits, the form in which VISA
    // errors are documented.
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(status));
    for (const StatusName &known : kStatusNames) {
        if (known.status == status) return std::string(known.name) + " (" + number + ")";
    }
    return std::string(status < 0 ? "VISA error " : "VISA completion code ") + number;
}

int Expect(const char *function, int status, std::initializer_list<Checked> checked) {
    if (status >= 0) return status;
    const int rank = -status;
    // A status of -2 with three checked arguments names the second, checked.begin()[1]. A code
    // beyond the list given, or any code when the list is empty, falls through to the Failure.
    if (status >= kLowestArgumentCode && static_cast<std::size_t>(rank) <= checked.size()) {
        const Checked &refused = checked.begin()[rank - 1];
        throw Refusal(refused.given + " refused: " + refused.parameter + " must be " + refused.accepts + " (" +
                      function + " returned " + std::to_string(status) + ")");
    }
    throw Failure(std::string(function) + " failed: " + StatusText(status));
}

Connection::Connection() {
    // Takes away a reply left from earlier traffic, so that the one taken after vq4210_init
    // belongs to this connection.
    TakeLastReply();
    if (vq4210_init() != 0) {
        const char *setting = std::getenv("VQ4210_VISA");
        // A variable that is set but empty counts as not set.
        const std::string backend = setting != nullptr && *setting != '\0' ? std::string("VQ4210_VISA=") + setting
                                                                           : std::string("an installed VISA library");
        throw Failure("no instrument found and identified through " + backend + " (vq4210_init returned -1)");
    }
    identity_ = TakeLastReply();
    while (!identity_.empty() && (identity_.back() == '\n' || identity_.back() == '\r')) identity_.pop_back();
}

int Connection::Close() {
    // Cleared before the call, so the destructor does not close a second time.
    open_ = false;
    return vq4210_close();
}

Connection::~Connection() {
    if (open_) vq4210_close();
}

std::string Connection::model() const {
    if (ContainsNoCase(identity_, "VQ4220")) return "VQ4220";
    if (ContainsNoCase(identity_, "VQ4210")) return "VQ4210";
    return "";
}

}  // namespace vq::cli
