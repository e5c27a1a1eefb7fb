// Resource expressions of viFindRsrc, for the backends that enumerate their
// own resources: a pattern over the resource string, optionally followed by
// an attribute expression in braces ("USB?*INSTR{VI_ATTR_MANF_ID == 0xF4ED}"),
// and the find lists of the matches.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "visa/visa.h"

namespace vq::visa {

// The value of one attribute of a resource: a number or a string.
using AttributeValue = std::variant<std::int64_t, std::string>;

// Looks up an attribute of the resource being matched; nullopt when the
// resource has no such attribute.
using AttributeLookup = std::function<std::optional<AttributeValue>(ViAttr)>;

class ResourceExpression {
public:
    // Parses `expr`. VI_SUCCESS, or VI_ERROR_INV_EXPR when it is malformed or
    // nests groups, parentheses or negations more than 64 deep.
    static ViStatus Parse(std::string_view expr, ResourceExpression &parsed);

    // Whether the resource `name` (matched regardless of letter case) with the
    // attributes that `attributes` gives satisfies the expression.
    bool Matches(std::string_view name, const AttributeLookup &attributes) const;

    ResourceExpression();
    ~ResourceExpression();
    ResourceExpression(ResourceExpression &&) noexcept;
    ResourceExpression &operator=(ResourceExpression &&) noexcept;

private:
    struct Parsed;
    std::unique_ptr<Parsed> parsed_;
};

// Moves the first of a find list's `matches` into `desc` (at most
// VI_FIND_BUFLEN bytes with its zero); none left: VI_ERROR_RSRC_NFOUND.
ViStatus TakeFirstMatch(std::deque<std::string> &matches, char *desc);

}  // namespace vq::visa
