// The candidates of the bash completion and of the shell's Tab, from the
// program's own command tree: subcommands, options, the names an option or
// argument takes, and the resource names the backend lists.
#include <algorithm>

#include "cli/program.h"
#include "front/instrument.h"

namespace vq::cli {

namespace {

// Offered as they stand for the value of --visa; StartingWith then keeps those that begin with the
// typed text, so "@s" leaves the first two.
constexpr const char *kBackends[] = {"@sim", "@sim:VQ4220,VQ4210", "@usb"};

// The option of `command` or of a command above it (whose options a
// subcommand takes too) that `word` ("--freq", "-r") names.
const CLI::Option *FindOption(const CLI::App *command, const std::string &word) {
    // The climb starts at the innermost command, so an option declared there wins over one of the
    // same name further up.
    for (; command != nullptr; command = command->get_parent()) {
        for (const CLI::Option *option : command->get_options()) {
            if (!option->get_positional() && option->check_name(word)) return option;
        }
    }
    return nullptr;
}

std::vector<std::string> OptionNames(const CLI::App *command) {
    std::vector<std::string> names;
    for (; command != nullptr; command = command->get_parent()) {
        for (const CLI::Option *option : command->get_options()) {
            for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
        }
    }
    return names;
}

std::vector<std::string> NamesOf(const Arg *arg) {
    if (arg == nullptr) return {};
    return std::vector<std::string>(arg->choices.begin(), arg->choices.end());
}

// Where the words before the last one left the command line.
struct Position {
    // Points into the command tree, as `awaiting` does, so a Position must not outlive the
    // CommandTree it was walked on.
    const CLI::App *command;
    const CLI::Option *awaiting = nullptr;  // the option whose value comes next
    std::size_t positionals = 0;            // the positional arguments of `command` given so far
    std::string backend;                    // as --visa gave it
};

// Follows all words but the last, which is still being typed, without parsing or checking values,
// so that an incomplete line can be completed. The words "arb", "upload", "3", "" end at upload
// with one positional given, as the count restarts at each subcommand.
Position Walk(const CLI::App &app, const std::vector<std::string> &words) {
    Position at{&app, nullptr, 0, {}};
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string &word = words[i];
        // The word after a waiting option is its value whatever it looks like, even when it equals
        // a subcommand's name or starts with a hyphen.
        if (at.awaiting != nullptr) {
            if (at.awaiting->check_name("--visa")) at.backend = word;
            at.awaiting = nullptr;
        } else if (word.size() > 1 && word[0] == '-') {
            const CLI::Option *option = FindOption(at.command, word.substr(0, word.find('=')));
            // A flag takes no value and "--name=value" carries its own, so neither claims the next
            // word.
            if (option != nullptr && option->get_items_expected_min() > 0 && word.find('=') == std::string::npos) {
                at.awaiting = option;
            }
        } else {
            // With a filter, get_subcommands searches the declared subcommands; without one it
            // would return the parsed ones, and nothing is parsed here.
            const auto subs = at.command->get_subcommands([&word](const CLI::App *s) { return s->get_name() == word; });
            if (!subs.empty()) {
                at.command = subs.front();
                at.positionals = 0;
            } else {
                ++at.positionals;
            }
        }
    }
    return at;
}

std::vector<std::string> StartingWith(std::vector<std::string> candidates, const std::string &prefix) {
    std::erase_if(candidates, [&prefix](const std::string &c) { return !c.starts_with(prefix); });
    return candidates;
}

}  // namespace

std::vector<std::string> CompletionCandidates(const std::vector<std::string> &words, Scope scope) {
    CommandTree tree(scope);
    Commands &commands = tree.commands;
    const std::string current = words.empty() ? "" : words.back();
    const Position at = Walk(tree.app, words.empty() ? std::vector<std::string>{""} : words);
    std::vector<std::string> candidates;
    if (at.awaiting != nullptr) {
        if (at.awaiting->check_name("--visa")) candidates.assign(std::begin(kBackends), std::end(kBackends));
        if (at.awaiting->check_name("--resource")) {
            try {
                candidates = FindInstruments(at.backend);
            } catch (const Failure &) {
            }
        }
        // Reached with nothing for other options, and for --resource when the backend lists no
        // instrument or fails; the names declared for the argument then stand in.
        if (candidates.empty()) candidates = NamesOf(commands.args().Find(at.awaiting));
    } else if (!current.empty() && current[0] == '-') {
        candidates = OptionNames(at.command);
    } else {
        // An empty group is how CLI11 hides a subcommand, so hidden ones are not offered.
        for (const CLI::App *sub :
             at.command->get_subcommands([](const CLI::App *s) { return !s->get_group().empty(); })) {
            candidates.push_back(sub->get_name());
        }
        std::size_t index = 0;
        for (const CLI::Option *option : at.command->get_options()) {
            // `index` moves on positionals only, as && stops at an option. With one positional
            // given, the first compares 0 to 1 and the second 1 to 1, so the second one's names
            // are offered.
            if (option->get_positional() && index++ == at.positionals) {
                const std::vector<std::string> names = NamesOf(commands.args().Find(option));
                candidates.insert(candidates.end(), names.begin(), names.end());
            }
        }
    }
    return StartingWith(std::move(candidates), current);
}

std::vector<std::string> ShellCandidates(std::string_view line) {
    std::string error;
    std::optional<std::vector<std::string>> words = SplitWords(line, error);
    if (!words) return {};
    // A blank at the end starts a new, empty word: "arb " offers the subcommands of arb, where
    // "arb" would still complete the name itself. For an empty line it also gives back() an
    // element to return.
    if (line.empty() || line.back() == ' ' || line.back() == '\t') words->push_back("");
    const std::string &current = words->back();
    if (words->size() > 1 && words->front() == "help") {
        const CommandTree tree(Scope::kShell);
        const CLI::App *at = &tree.app;
        for (std::size_t i = 1; i + 1 < words->size() && at != nullptr; ++i) {
            const auto named = at->get_subcommands([&](const CLI::App *sub) { return sub->get_name() == (*words)[i]; });
            at = named.empty() ? nullptr : named.front();
        }
        return at != nullptr ? StartingWith(SubcommandNames(*at), current) : std::vector<std::string>{};
    }
    std::vector<std::string> candidates = CompletionCandidates(*words, Scope::kShell);
    if (words->size() == 1) {
        const std::vector<std::string> own = StartingWith({"help", "exit", "quit"}, current);
        candidates.insert(candidates.end(), own.begin(), own.end());
    }
    return candidates;
}

}  // namespace vq::cli
