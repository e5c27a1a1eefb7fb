#include "visa/resource_expression.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/text.h"

namespace vq::visa {
namespace {

using text::FoldCase;

// Groups, parentheses and negations nest at most this deep: a deeper
// expression is refused instead of parsed and matched on an ever deeper stack.
constexpr int kMostNesting = 64;

// ---- The pattern over the resource string ----------------------------------

struct Alternatives;

// One character class or a group, with how often it may repeat.
struct Item {
    enum class Kind { Literal, Any, Set, Group } kind = Kind::Literal;
    char literal = 0;
    std::bitset<256> members;                   // Set: the folded characters it takes, negation applied
    std::shared_ptr<Alternatives> group;        // Group
    bool repeats = false;                       // * or +
    bool optional = false;                      // *: zero repetitions allowed
    std::size_t number = 0;                     // its place in the pattern, for the matcher's tables
};

using Sequence = std::vector<Item>;

struct Alternatives {
    std::vector<Sequence> choices;
};

class PatternParser {
public:
    explicit PatternParser(std::string_view text) : text_(text) {}

    bool Parse(Alternatives &pattern) { return ParseAlternatives(pattern) && at_ == text_.size(); }
    std::size_t items() const { return items_; }

private:
    bool ParseAlternatives(Alternatives &alternatives) {
        alternatives.choices.emplace_back();
        while (at_ < text_.size() && text_[at_] != ')') {
            const char c = text_[at_++];
            Sequence &sequence = alternatives.choices.back();
            if (c == '|') {
                alternatives.choices.emplace_back();
            } else if (c == '*' || c == '+') {
                if (sequence.empty() || sequence.back().repeats) return false;
                sequence.back().repeats = true;
                sequence.back().optional = c == '*';
            } else if (!ParseAtom(c, NewItem(sequence))) {
                return false;
            }
        }
        return true;
    }

    Item &NewItem(Sequence &sequence) {
        Item &item = sequence.emplace_back();
        item.number = items_++;
        return item;
    }

    bool ParseAtom(char c, Item &item) {
        switch (c) {
            case '?':
                item.kind = Item::Kind::Any;
                return true;
            case '\\':
                if (at_ == text_.size()) return false;
                item.literal = FoldCase(text_[at_++]);
                return true;
            case '[':
                return ParseSet(item);
            case '(':
                if (depth_ == kMostNesting) return false;
                item.kind = Item::Kind::Group;
                item.group = std::make_shared<Alternatives>();
                ++depth_;
                if (!ParseAlternatives(*item.group) || at_ == text_.size()) return false;
                --depth_;
                ++at_;  // the closing parenthesis
                return true;
            default:
                item.literal = FoldCase(c);
                return true;
        }
    }

    bool ParseSet(Item &item) {
        item.kind = Item::Kind::Set;
        const bool negated = at_ < text_.size() && text_[at_] == '^';
        if (negated) ++at_;
        bool ranges = false;
        while (at_ < text_.size() && text_[at_] != ']') {
            char low = 0;
            if (!SetCharacter(low)) return false;
            char high = low;
            if (at_ + 1 < text_.size() && text_[at_] == '-' && text_[at_ + 1] != ']') {
                ++at_;
                if (!SetCharacter(high) || high < low) return false;
            }
            for (int c = low; c <= high; ++c) item.members.set(static_cast<unsigned char>(c));
            ranges = true;
        }
        if (at_ == text_.size() || !ranges) return false;
        if (negated) item.members.flip();
        ++at_;  // the closing bracket
        return true;
    }

    bool SetCharacter(char &c) {
        if (text_[at_] == '\\' && ++at_ == text_.size()) return false;
        c = FoldCase(text_[at_++]);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t items_ = 0;
    int depth_ = 0;  // of the groups open
};

// The matcher works on sets of positions in the name: from the positions a
// part of the pattern may begin at, those it may end at. A repeated item's
// ends from each position are worked out once and kept, so that matching
// takes time polynomial in the lengths of pattern and name, however the
// pattern nests and repeats. A name longer than a find list holds matches
// nothing.
class PatternMatcher {
public:
    PatternMatcher(std::string_view name, std::size_t items) : name_(name), items_(items) {
        if (name_.size() >= kMostPositions) return;
        for (std::size_t at = 0; at < name_.size(); ++at) {
            characters_[static_cast<unsigned char>(FoldCase(name_[at]))].set(at);
            any_.set(at);
        }
    }

    bool Matches(const Alternatives &pattern) {
        if (name_.size() >= kMostPositions) return false;
        return AlternativesEnds(pattern, At(0))[name_.size()];
    }

private:
    static constexpr std::size_t kMostPositions = VI_FIND_BUFLEN;
    using Positions = std::bitset<kMostPositions>;

    // A repeated item's ends from one position: after one or more matches,
    // and after no or more.
    struct Ends {
        Positions plus, star;
    };
    using Repeated = std::vector<Ends>;  // by position, the end included

    static Positions At(std::size_t at) {
        Positions positions;
        positions.set(at);
        return positions;
    }

    std::size_t Count() const { return name_.size() + 1; }  // the positions, the end included

    Positions AlternativesEnds(const Alternatives &alternatives, const Positions &starts) {
        Positions ends;
        for (const Sequence &sequence : alternatives.choices) ends |= SequenceEnds(sequence, starts);
        return ends;
    }

    Positions SequenceEnds(const Sequence &sequence, Positions reached) {
        for (const Item &item : sequence) {
            if (reached.none()) break;
            reached = item.repeats ? RepeatedEnds(item, reached) : OnceEnds(item, reached);
        }
        return reached;
    }

    // One match of `item` begun at any of `starts`.
    Positions OnceEnds(const Item &item, const Positions &starts) {
        if (item.kind == Item::Kind::Group) return AlternativesEnds(*item.group, starts);
        return (starts & Matching(item)) << 1;
    }

    // The repetitions of `item` begun at any of `starts`.
    Positions RepeatedEnds(const Item &item, const Positions &starts) {
        const Repeated &repeated = Repetitions(item);
        Positions reached;
        for (std::size_t at = 0; at < Count(); ++at) {
            if (starts[at]) reached |= item.optional ? repeated[at].star : repeated[at].plus;
        }
        return reached;
    }

    // Each repetition takes at least one character, so that an empty one
    // never counts: from the end of the name backwards, each position's ends
    // from those of the positions after it.
    const Repeated &Repetitions(const Item &item) {
        if (repetitions_.empty()) repetitions_.resize(items_);
        Repeated &repeated = repetitions_[item.number];
        if (!repeated.empty()) return repeated;
        repeated.resize(Count());
        const Positions matching = item.kind == Item::Kind::Group ? Positions() : Matching(item);
        for (std::size_t at = Count(); at-- > 0;) {
            if (item.kind != Item::Kind::Group) {
                if (matching[at]) repeated[at].plus = repeated[at + 1].star;
            } else if (const Positions once = AlternativesEnds(*item.group, At(at)); once.any()) {
                for (std::size_t end = at + 1; end < Count(); ++end) {
                    if (once[end]) repeated[at].plus |= repeated[end].star;
                }
            }
            repeated[at].star = repeated[at].plus;
            repeated[at].star.set(at);
        }
        return repeated;
    }

    // The positions whose character `item`, no group, matches; a set's are
    // worked out once.
    Positions Matching(const Item &item) {
        if (item.kind == Item::Kind::Any) return any_;
        if (item.kind == Item::Kind::Literal) return characters_[static_cast<unsigned char>(item.literal)];
        if (sets_.empty()) sets_.resize(items_);
        std::optional<Positions> &matching = sets_[item.number];
        if (!matching) {
            matching.emplace();
            for (std::size_t at = 0; at < name_.size(); ++at) {
                if (item.members[static_cast<unsigned char>(FoldCase(name_[at]))]) matching->set(at);
            }
        }
        return *matching;
    }

    std::string_view name_;
    std::size_t items_;
    Positions any_;                          // every character
    std::array<Positions, 256> characters_;  // by (folded) character, where it stands
    // By item number, filled as needed: the repeated items' ends, the sets'
    // positions.
    std::vector<Repeated> repetitions_;
    std::vector<std::optional<Positions>> sets_;
};

// ---- The attribute expression ----------------------------------------------

struct Attribute {
    const char *name;
    ViAttr id;
};

constexpr std::array kAttributes = {
    Attribute{"VI_ATTR_MANF_ID", VI_ATTR_MANF_ID},
    Attribute{"VI_ATTR_MODEL_CODE", VI_ATTR_MODEL_CODE},
    Attribute{"VI_ATTR_USB_SERIAL_NUM", VI_ATTR_USB_SERIAL_NUM},
    Attribute{"VI_ATTR_RSRC_NAME", VI_ATTR_RSRC_NAME},
    Attribute{"VI_ATTR_TERMCHAR", VI_ATTR_TERMCHAR},
    Attribute{"VI_ATTR_TERMCHAR_EN", VI_ATTR_TERMCHAR_EN},
    Attribute{"VI_ATTR_TMO_VALUE", VI_ATTR_TMO_VALUE},
    Attribute{"VI_ATTR_SEND_END_EN", VI_ATTR_SEND_END_EN},
    Attribute{"VI_ATTR_SUPPRESS_END_EN", VI_ATTR_SUPPRESS_END_EN},
};

enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

struct Condition {
    enum class Kind { Compare, Not, And, Or } kind = Kind::Compare;
    ViAttr attribute = 0;
    Op op = Op::Equal;
    AttributeValue value;
    std::vector<Condition> operands;  // Not: one; And, Or: two or more
};

class ConditionParser {
public:
    explicit ConditionParser(std::string_view text) : text_(text) {}

    bool Parse(Condition &condition) { return ParseOr(condition) && (SkipBlanks(), at_ == text_.size()); }

private:
    bool ParseOr(Condition &condition) {
        return ParseChain(condition, "||", Condition::Kind::Or, &ConditionParser::ParseAnd);
    }
    bool ParseAnd(Condition &condition) {
        return ParseChain(condition, "&&", Condition::Kind::And, &ConditionParser::ParseUnary);
    }

    // operand (joiner operand)*, all operands of one condition, so that a
    // long chain makes no deep tree.
    bool ParseChain(Condition &condition, std::string_view joiner, Condition::Kind kind,
                    bool (ConditionParser::*operand)(Condition &)) {
        if (!(this->*operand)(condition)) return false;
        if (!Accept(joiner)) return true;
        Condition joined;
        joined.kind = kind;
        joined.operands.push_back(std::move(condition));
        do {
            if (!(this->*operand)(joined.operands.emplace_back())) return false;
        } while (Accept(joiner));
        condition = std::move(joined);
        return true;
    }

    bool ParseUnary(Condition &condition) {
        if (Accept("!")) {
            condition.kind = Condition::Kind::Not;
            return Nested([&] { return ParseUnary(condition.operands.emplace_back()); });
        }
        if (Accept("(")) return Nested([&] { return ParseOr(condition); }) && Accept(")");
        return ParseComparison(condition);
    }

    // Parses one level deeper, within kMostNesting.
    template <typename Parse>
    bool Nested(const Parse &parse) {
        if (depth_ == kMostNesting) return false;
        ++depth_;
        const bool parsed = parse();
        --depth_;
        return parsed;
    }

    bool ParseComparison(Condition &condition) {
        SkipBlanks();
        const std::size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
        const std::string_view name = text_.substr(start, at_ - start);
        const Attribute *attribute = nullptr;
        for (const Attribute &known : kAttributes) {
            if (name == known.name) attribute = &known;
        }
        if (attribute == nullptr || !ParseOp(condition.op)) return false;
        condition.attribute = attribute->id;
        return ParseValue(condition.value);
    }

    bool ParseOp(Op &op) {
        constexpr std::pair<const char *, Op> kOps[] = {{"==", Op::Equal},     {"!=", Op::NotEqual},
                                                        {"<=", Op::LessEqual}, {">=", Op::GreaterEqual},
                                                        {"<", Op::Less},       {">", Op::Greater}};
        for (const auto &[spelling, value] : kOps) {
            if (Accept(spelling)) {
                op = value;
                return true;
            }
        }
        return false;
    }

    bool ParseValue(AttributeValue &value) {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == '"') {
            const std::size_t close = text_.find('"', at_ + 1);
            if (close == std::string_view::npos) return false;
            value = std::string(text_.substr(at_ + 1, close - at_ - 1));
            at_ = close + 1;
            return true;
        }
        const bool hex = text_.substr(at_, 2) == "0x" || text_.substr(at_, 2) == "0X";
        const char *first = text_.data() + at_ + (hex ? 2 : 0);
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(first, text_.data() + text_.size(), number, hex ? 16 : 10);
        if (error != std::errc{} || number < 0) return false;
        at_ = static_cast<std::size_t>(end - text_.data());
        value = number;
        return true;
    }

    bool Accept(std::string_view token) {
        SkipBlanks();
        if (text_.substr(at_, token.size()) != token) return false;
        at_ += token.size();
        return true;
    }

    void SkipBlanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;  // of the parentheses and negations open
};

template <typename T>
bool Compare(const T &left, Op op, const T &right) {
    switch (op) {
        case Op::Equal:
            return left == right;
        case Op::NotEqual:
            return left != right;
        case Op::Less:
            return left < right;
        case Op::Greater:
            return left > right;
        case Op::LessEqual:
            return left <= right;
        case Op::GreaterEqual:
            return left >= right;
    }
    return false;
}

// A comparison with an attribute the resource lacks, or of a number with a
// string, is false.
bool Holds(const Condition &condition, const AttributeLookup &attributes) {
    switch (condition.kind) {
        case Condition::Kind::Not:
            return !Holds(condition.operands[0], attributes);
        case Condition::Kind::And:
            return std::all_of(condition.operands.begin(), condition.operands.end(),
                               [&](const Condition &operand) { return Holds(operand, attributes); });
        case Condition::Kind::Or:
            return std::any_of(condition.operands.begin(), condition.operands.end(),
                               [&](const Condition &operand) { return Holds(operand, attributes); });
        case Condition::Kind::Compare:
            break;
    }
    const std::optional<AttributeValue> actual = attributes(condition.attribute);
    if (!actual || actual->index() != condition.value.index()) return false;
    return std::visit(
        [&](const auto &left) {
            return Compare(left, condition.op, std::get<std::decay_t<decltype(left)>>(condition.value));
        },
        *actual);
}

// The '{' that opens the attribute expression: the first one outside a set
// and not escaped.
std::size_t AttributeExpressionStart(std::string_view expr) {
    bool in_set = false;
    for (std::size_t at = 0; at < expr.size(); ++at) {
        const char c = expr[at];
        if (c == '\\') {
            ++at;
        } else if (in_set) {
            in_set = c != ']';
        } else if (c == '[') {
            in_set = true;
        } else if (c == '{') {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

struct ResourceExpression::Parsed {
    Alternatives pattern;
    std::size_t items = 0;  // of the pattern
    std::optional<Condition> condition;
};

ResourceExpression::ResourceExpression() = default;
ResourceExpression::~ResourceExpression() = default;
ResourceExpression::ResourceExpression(ResourceExpression &&) noexcept = default;
ResourceExpression &ResourceExpression::operator=(ResourceExpression &&) noexcept = default;

ViStatus ResourceExpression::Parse(std::string_view expr, ResourceExpression &parsed) {
    auto result = std::make_unique<Parsed>();
    const std::size_t brace = AttributeExpressionStart(expr);
    PatternParser pattern(expr.substr(0, brace));
    if (!pattern.Parse(result->pattern)) return VI_ERROR_INV_EXPR;
    result->items = pattern.items();
    if (brace != std::string_view::npos) {
        if (expr.back() != '}' || expr.size() - brace < 2) return VI_ERROR_INV_EXPR;
        result->condition.emplace();
        if (!ConditionParser(expr.substr(brace + 1, expr.size() - brace - 2)).Parse(*result->condition)) {
            return VI_ERROR_INV_EXPR;
        }
    }
    parsed.parsed_ = std::move(result);
    return VI_SUCCESS;
}

bool ResourceExpression::Matches(std::string_view name, const AttributeLookup &attributes) const {
    if (!parsed_ || !PatternMatcher(name, parsed_->items).Matches(parsed_->pattern)) return false;
    return !parsed_->condition || Holds(*parsed_->condition, attributes);
}

ViStatus TakeFirstMatch(std::deque<std::string> &matches, char *desc) {
    if (matches.empty()) return VI_ERROR_RSRC_NFOUND;
    std::snprintf(desc, VI_FIND_BUFLEN, "%s", matches.front().c_str());
    matches.pop_front();
    return VI_SUCCESS;
}

}  // namespace vq::visa
