/*
 * Turns refusals into error entries and looks keywords up in a field's list of choices; the
 * error's numeric code is the enum's own value.
 */
#include "sim/fields.h"

namespace vq::sim {

Error MakeError(ErrorCode code, std::string_view detail) { return {code, Printable(detail)}; }

std::string Describe(const Error &error) {
    const auto description = [](ErrorCode code) -> std::string_view {
        switch (code) {
            case ErrorCode::Malformed: return "Malformed parameter list";
            case ErrorCode::UnknownHeader: return "Unknown header";
            case ErrorCode::BlockLength: return "Block length mismatch";
            case ErrorCode::OutOfRange: return "Value out of range";
            case ErrorCode::Overflow: return "Queue overflow";
            case ErrorCode::Interrupted: return "Query interrupted";
        }
        return "Error";
    };
    std::string text = std::to_string(static_cast<int>(error.code)) + "," + std::string(description(error.code));
    // With no detail the colon is left out too, as in "-350,Queue overflow".
    return error.detail.empty() ? text : text + ": " + error.detail;
}

std::optional<std::string_view> FindWord(std::span<const std::string_view> words, std::string_view text) {
    for (const std::string_view word : words) {
        // Returning the table's word, not `text`, lets a setting keep the view after the message
        // is gone.
        if (EqualsNoCase(word, text)) return word;
    }
    return std::nullopt;
}

}  // namespace vq::sim
