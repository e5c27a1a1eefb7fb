// Bytes as readable text and back: the escapes of the trace, of replies and
// of pass-through commands, and what a message quotes of the user's input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vq::front {

// `bytes` with escapes for control bytes, quotes and backslashes (\r \n \t
// \" \\ \xNN) and for every byte outside printable ASCII (\xNN).
std::string Escaped(std::string_view bytes);

// The length of the valid UTF-8 sequence of a printable character beyond
// ASCII (not a C1 control) at the start of `text`, or 0.
std::size_t PrintableSequence(std::string_view text);

// The bytes that `text` stands for, with the escapes \r \n \t \\ \" \0 and
// \xNN (two hex digits) replaced. nullopt when an escape is malformed; then
// `error` says which.
std::optional<std::string> Unescaped(std::string_view text, std::string &error);

// What the user typed, for a message: at most kQuotedCharacters characters
// of it, valid printable UTF-8 as it is, control bytes and bytes that are not
// UTF-8 as escapes; a longer text is cut and marked with "..." and its length.
// File names are quoted whole.
inline constexpr std::size_t kQuotedCharacters = 60, kQuotedPathCharacters = 4096;
std::string Quoted(std::string_view typed, std::size_t characters = kQuotedCharacters);

inline std::string QuotedPath(std::string_view path) { return Quoted(path, kQuotedPathCharacters); }

}  // namespace vq::front
