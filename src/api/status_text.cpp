/*
 * Turns a status into a fixed name and an English text, without allocating and without failing. A
 * small negative number is an argument code and is found by its position in one table; other codes
 * are searched for in a second table of pairs. A status in neither still gets a description,
 * chosen by its sign. The tables are constant and hold string literals, so threads need no lock
 * and the pointers handed out stay valid while the library is loaded.
 */
#include "api/status_text.h"

#include <array>

#include "vq4210-4220-codes.h"

namespace vq::api {
namespace {

using namespace visa;

// Holds the code beside its description because these codes are too far apart to serve as an
// index.
struct Known {
    ViStatus status;
    StatusDescription description;
};

// The size must follow the list: one entry too many does not compile, but one too few leaves an
// element with status 0 and null pointers.
constexpr std::array<Known, 26> kKnown = {{
    {VI_SUCCESS, {"VI_SUCCESS", "success"}},
    {VI_SUCCESS_TERM_CHAR, {"VI_SUCCESS_TERM_CHAR", "the read ended at the termination character"}},
    {VI_SUCCESS_MAX_CNT, {"VI_SUCCESS_MAX_CNT", "the read filled its count; the reply was longer"}},
    {VQ42XX_WARN_FIRST_MATCH_ONLY,
     {"VQ42XX_WARN_FIRST_MATCH_ONLY",
      "only the first match is listed: the VISA library cannot list the others, and there may be more"}},
    {VQ42XX_WARN_REPLAY_UNFINISHED,
     {"VQ42XX_WARN_REPLAY_UNFINISHED", "the replay has not diverged, but the recording goes on"}},
    {VI_ERROR_SYSTEM_ERROR, {"VI_ERROR_SYSTEM_ERROR", "an unexpected failure in the driver or the VISA library"}},
    {VI_ERROR_INV_OBJECT, {"VI_ERROR_INV_OBJECT", "the session is not open"}},
    {VI_ERROR_RSRC_LOCKED, {"VI_ERROR_RSRC_LOCKED", "the instrument is locked by another session"}},
    {VI_ERROR_INV_EXPR, {"VI_ERROR_INV_EXPR", "the resource expression is malformed"}},
    {VI_ERROR_RSRC_NFOUND, {"VI_ERROR_RSRC_NFOUND", "no such instrument"}},
    {VI_ERROR_INV_RSRC_NAME, {"VI_ERROR_INV_RSRC_NAME", "the resource name is malformed"}},
    {VI_ERROR_INV_ACC_MODE, {"VI_ERROR_INV_ACC_MODE", "the access mode is not supported"}},
    {VI_ERROR_TMO, {"VI_ERROR_TMO", "the time-out expired before the operation completed"}},
    {VI_ERROR_NSUP_ATTR, {"VI_ERROR_NSUP_ATTR", "the attribute is not supported"}},
    {VI_ERROR_NSUP_ATTR_STATE, {"VI_ERROR_NSUP_ATTR_STATE", "the attribute's value is not supported"}},
    {VI_ERROR_ABORT, {"VI_ERROR_ABORT", "the operation was aborted"}},
    {VI_ERROR_ALLOC, {"VI_ERROR_ALLOC", "not enough memory"}},
    {VI_ERROR_INV_MASK, {"VI_ERROR_INV_MASK", "the buffer mask is not valid"}},
    {VI_ERROR_IO, {"VI_ERROR_IO", "an input/output error on the link to the instrument"}},
    {VI_ERROR_NSUP_OPER, {"VI_ERROR_NSUP_OPER", "the operation is not supported on this object"}},
    {VI_ERROR_RSRC_BUSY, {"VI_ERROR_RSRC_BUSY", "the instrument is in use by another program"}},
    {VI_ERROR_INV_PARAMETER, {"VI_ERROR_INV_PARAMETER", "a parameter is not valid"}},
    {VI_ERROR_LIBRARY_NFOUND, {"VI_ERROR_LIBRARY_NFOUND", "no VISA library or built-in backend could be loaded"}},
    {VI_ERROR_CONN_LOST, {"VI_ERROR_CONN_LOST", "the connection to the instrument was lost"}},
    {VQ42XX_ERROR_UNKNOWN_MODEL,
     {"VQ42XX_ERROR_UNKNOWN_MODEL", "the instrument's identification names neither the VQ4210 nor the VQ4220"}},
    {VQ42XX_ERROR_RECORDING, {"VQ42XX_ERROR_RECORDING", "the recording's file could not be created or written"}},
}};

// Argument codes -1 to -8.
constexpr std::array<StatusDescription, 8> kArgumentCodes = {{
    {"ARGUMENT_1", "the 1st argument checked is out of its range; nothing was sent"},
    {"ARGUMENT_2", "the 2nd argument checked is out of its range; nothing was sent"},
    {"ARGUMENT_3", "the 3rd argument checked is out of its range; nothing was sent"},
    {"ARGUMENT_4", "the 4th argument checked is out of its range; nothing was sent"},
    {"ARGUMENT_5", "the 5th argument checked is out of its range; nothing was sent"},
    {"ARGUMENT_6", "the 6th argument checked is out of its range; nothing was sent"},
    {"ARGUMENT_7", "the 7th argument checked is out of its range; nothing was sent"},
    {"ARGUMENT_8", "the 8th argument checked is out of its range; nothing was sent"},
}};

}  // namespace

// Both pointers of the result are set for every status, so callers can print them without a null
// test.
StatusDescription DescribeStatus(ViStatus status) {
    // The cast comes before the minus because size() is unsigned: negated as it is, 8 would become
    // a huge positive number and no code would pass.
    if (status <= -1 && status >= -static_cast<ViStatus>(kArgumentCodes.size())) {
        // Code -1 gives index 0 and -8 gives index 7; -9 fails the test above and goes on to the
        // search.
        return kArgumentCodes[static_cast<std::size_t>(-status - 1)];
    }
    for (const Known &known : kKnown) {
        if (known.status == status) return known.description;
    }
    // VISA errors are negative and completion codes are not, so the sign still tells a failure
    // from a success when the code itself is not listed.
    return {"UNKNOWN", status < VI_SUCCESS ? "an error the driver does not know" : "a completion code the driver does not know"};
}

}  // namespace vq::api
