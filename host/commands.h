// The subcommands of tandem-host. Each takes the arguments after the subcommand's name and
// returns the process's exit code.
#pragma once

#include <string>
#include <vector>

namespace tandem::host {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const Args& args);
};

// The table main() dispatches through; a subcommand's module adds its line here.
const std::vector<Command>& Commands();

int RunInfo(const Args& args);
int RunProtocolCheck(const Args& args);
int RunRender(const Args& args);
int RunDemo(const Args& args);

} // namespace tandem::host
