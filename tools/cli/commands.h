// The subcommands: each is declared on CLI11 with its arguments and an
// action that runs it on a Context. Every action converts and checks all its
// arguments before it sends anything, so that a refused command changes
// nothing on the instrument.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/context.h"

namespace vq::cli {

using Action = std::function<int(Context &)>;

// The subcommands of one command line with their actions.
class Commands {
public:
    explicit Commands(CLI::App &app) : app_(app) {}

    // Adds a subcommand of `parent`; `define` declares its arguments and
    // returns its action.
    template <typename Definition>
    CLI::App *Define(CLI::App &parent, const char *name, const char *help, Definition define) {
        CLI::App *command = parent.add_subcommand(name, help);
        actions_.emplace_back(command, define(command));
        return command;
    }

    // The action of the subcommand that was parsed; null when none was.
    const Action *Chosen() const {
        for (const auto &[command, action] : actions_) {
            if (command->parsed()) return &action;
        }
        return nullptr;
    }

    CLI::App &app() { return app_; }
    Args &args() { return args_; }

private:
    CLI::App &app_;
    Args args_;
    std::vector<std::pair<CLI::App *, Action>> actions_;
};

// identify, show, set, setup (channel_commands.cpp).
void DefineChannelCommands(Commands &commands);
// modulation, sweep, burst, trigger (mode_commands.cpp).
void DefineModeCommands(Commands &commands);
// arb select, upload, download (arb_commands.cpp).
void DefineArbCommands(Commands &commands);
// write, query (pass_through.cpp).
void DefinePassThrough(Commands &commands);
// list (list_command.cpp), for the program and its lines.
void DefineList(Commands &commands);
// run, shell (script.cpp), demo (cli.cpp): commands of the program alone, not
// of the lines of a run or a shell.
void DefineScripts(Commands &commands);
// selftest (selftest.cpp), of the program alone.
void DefineSelfTest(Commands &commands);
// panel (panel_command.cpp), where the build has it.
void DefinePanel(Commands &commands);

// The channel argument of `command`, "1 or 2", and its driver channel, 0 or 1.
const Arg &AddChannel(Args &args, CLI::App *command);
int DriverChannel(const Arg &channel);

}  // namespace vq::cli
