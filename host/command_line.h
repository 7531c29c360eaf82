// tandem-host's command line: one parser for every command.
//
// A command is a Command record (name, summary, usage, options, handler) in the table of
// main.cpp. The parser checks every word against the record before the handler runs, and the
// same record prints the command's --help, so the reference is what is parsed. Options
// take "--name VALUE" or "--name=VALUE"; "--" ends the options. The options every command
// may take (--plugin, --trace) stand before or after the command's name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tandem::host {

struct Command;

struct Option {
    const char* name;  // "--rate"
    const char* value; // its value's placeholder ("HZ"); null for a switch
    const char* help;  // one line, or several separated by '\n'
    bool repeatable = false;
};

// The options that belong to every command which loads a plug-in.
enum GlobalOption : unsigned { kPluginOption = 1, kTraceOption = 2 };

// What the command line gave one command.
class Arguments {
public:
    bool Has(std::string_view option) const;
    // The value of an option given once; `fallback` when it was not given.
    std::string Value(std::string_view option, const std::string& fallback = "") const;
    // Every value of a repeatable option, in the order given.
    const std::vector<std::string>& Values(std::string_view option) const;
    // The words that are no options, in order.
    const std::vector<std::string>& Operands() const { return operands_; }

    // --plugin PATH, or the plug-in beside tandem-host.
    std::string PluginPath() const;
    bool Trace() const { return Has("--trace"); }

    // The command of that name in the table the command line ran against, for a command that
    // runs another; null when the table has none (and for arguments from Parse alone).
    const Command* FindCommand(std::string_view name) const;

private:
    friend Arguments Parse(const Command& command, const std::vector<std::string>& words);
    friend int RunCommandLine(const std::vector<std::string>& words,
                              const std::vector<const Command*>& commands);
    std::map<std::string, std::vector<std::string>, std::less<>> values_;
    std::vector<std::string> operands_;
    const std::vector<const Command*>* commands_ = nullptr;
};

struct Command {
    const char* name;
    const char* summary;               // one line, for the list of commands
    const char* synopsis = "";         // what follows "tandem-host NAME" on the usage line
    const char* description = nullptr; // the paragraph below the usage line, if any
    std::vector<Option> options = {};
    unsigned globals = 0;     // GlobalOption bits
    std::size_t operands = 0; // how many words that are no options it takes at most
    int (*run)(const Arguments& args) = nullptr; // null: not available on this platform
    void (*appendix)(std::FILE* out) = nullptr;  // more reference after the options
};

// A mistake in the command line or in an option's value: reported with the command's --help.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words after the command's name, checked against the command's options.
Arguments Parse(const Command& command, const std::vector<std::string>& words);

// Runs the command line `words` (the program's arguments without its name) against
// `commands`; returns the exit code: 0, 1 when the command failed, 2 for a usage mistake
// (a UsageError: the command line, or a value it gives, is wrong). --help states the rule.
int RunCommandLine(const std::vector<std::string>& words,
                   const std::vector<const Command*>& commands);

} // namespace tandem::host
