#include "host/command_line.h"

#include "host/plugin_module.h"

#include <algorithm>
#include <cstring>

namespace tandem::host {

namespace {

// These records are shared by parsing and help. OptionsOf hands out their addresses, so they must
// live as long as the program.
const Option kPlugin = {"--plugin", "PATH",
                        "the plug-in library to load (default: TandemPlug beside tandem-host)"};
const Option kTrace = {"--trace", nullptr, "print every call between the plug-in and the host"};
// This one and kVersion are only printed or compared by name. RunCommandLine acts on both words
// before parsing, so OptionsOf leaves them out.
const Option kHelp = {"--help", nullptr, "print this help (also -h)"};
const Option kVersion = {"--version", nullptr, "print the version"};

// The words before a command's name may be global options only.
const Command kBeforeTheCommand = {
    .name = "",
    .summary = "",
    .globals = kPluginOption | kTraceOption,
};

// Matches the whole word only: "--help=x" is not help and ends as an unknown option.
bool IsHelp(const std::string& word) {
    return word == "--help" || word == "-h";
}

// The pointers lead into command.options, so the record must outlive the result and its list must
// not change meanwhile.
std::vector<const Option*> OptionsOf(const Command& command) {
    std::vector<const Option*> options;
    for (const Option& o : command.options)
        options.push_back(&o);
    if (command.globals & kPluginOption) options.push_back(&kPlugin);
    if (command.globals & kTraceOption) options.push_back(&kTrace);
    return options;
}

// A word that stands for an option rather than a value or an operand ("-" is stdin's name).
bool LooksLikeOption(const std::string& word) {
    // A negative number such as "-5" counts as an option here, so as an operand it has to follow
    // "--".
    return word.size() > 1 && word[0] == '-';
}

// Parses `words` for `command` into `values` and `operands`; stops before the first operand
// when `stopAtOperand`. Returns the index of the first word not consumed.
std::size_t ParseWords(const Command& command, const std::vector<std::string>& words,
                       bool stopAtOperand,
                       std::map<std::string, std::vector<std::string>, std::less<>>& values,
                       std::vector<std::string>& operands) {
    const std::vector<const Option*> options = OptionsOf(command);
    bool onlyOperands = false;
    std::size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Leaves i on the command's name, unconsumed, which is how the caller finds it.
        if (stopAtOperand && (word == "--" || !LooksLikeOption(word))) break;
        if (onlyOperands || !LooksLikeOption(word)) {
            operands.push_back(word);
            continue;
        }
        // The "--" itself is dropped; every later word becomes an operand, whatever it begins
        // with.
        if (word == "--") {
            onlyOperands = true;
            continue;
        }
        // Only the first '=' separates: "--set=Type=100" has eq 5, so the name is "--set" and the
        // value "Type=100". Without '=' eq is npos and substr returns the whole word.
        const std::size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const auto found = std::find_if(options.begin(), options.end(),
                                        [&](const Option* o) { return name == o->name; });
        if (found == options.end()) {
            // A known global option gets its own message, since the word is right but the command
            // does not take it.
            if (name == kPlugin.name || name == kTrace.name)
                throw UsageError(name + " does not apply to " + command.name);
            throw UsageError("unknown option " + name);
        }
        const Option& option = **found;
        std::string value;
        // A switch is stored with an empty value; its presence in the map is what Has reports.
        if (option.value == nullptr) {
            if (eq != std::string::npos) throw UsageError(name + " takes no value");
        } else if (eq != std::string::npos) {
            value = word.substr(eq + 1);
        } else if (i + 1 < words.size() && !words[i + 1].starts_with("--")) {
            // Takes the following word and moves past it. Only words starting with "--" are
            // refused, so "-5" and "-" work as values; one that does start with "--" needs the '='
            // form.
            value = words[++i];
        } else {
            throw UsageError(name + " needs a value: " + name + " " + option.value);
        }
        // operator[] creates the list on first use, so a list that already holds something means
        // the option came earlier.
        std::vector<std::string>& given = values[option.name];
        if (!given.empty() && !option.repeatable) throw UsageError(name + " is given twice");
        given.push_back(value);
    }
    return i;
}

constexpr std::size_t kWidth = 80;
constexpr std::size_t kColumn = 26; // where an option's help starts

// `text` filled into lines of at most kWidth columns, each but the first indented by
// `indent`; the first continues a line that already holds `used` columns.
void Fill(std::FILE* out, const std::string& text, std::size_t indent, std::size_t used) {
    std::size_t column = used;
    bool lineEmpty = true;
    for (std::size_t at = 0; at < text.size();) {
        // The last word has no blank after it: find gives npos and min cuts that to the text's
        // size.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::size_t length = end - at;
        // Column 70 plus a blank plus 9 letters is exactly 80 and fits; 10 letters wrap. The
        // lineEmpty test lets a word longer than the line overflow instead of wrapping again and
        // leaving an empty line.
        if (!lineEmpty && column + 1 + length > kWidth) {
            // An empty string padded to the width `indent` prints just that many blanks.
            std::fprintf(out, "\n%*s", static_cast<int>(indent), "");
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) std::fputc(' ', out), ++column;
        std::fwrite(text.data() + at, 1, length, out);
        column += length;
        lineEmpty = false;
        at = end + 1;
    }
    std::fputc('\n', out);
}

void PrintOptions(std::FILE* out, const std::vector<const Option*>& options) {
    for (const Option* o : options) {
        std::string left = std::string("  ") + o->name;
        if (o->value != nullptr) left += std::string(" ") + o->value;
        std::fputs(left.c_str(), out);
        std::size_t used = left.size();
        // From 25 columns on, the help starts on a fresh line. That also keeps the subtraction
        // below from wrapping around, as both sides are unsigned. "  --plugin PATH" holds 15
        // columns and gets 11 blanks.
        if (used + 1 >= kColumn) {
            std::fputc('\n', out);
            used = 0;
        }
        std::fprintf(out, "%*s", static_cast<int>(kColumn - used), "");
        // The padding has already brought the line to kColumn, hence the same number for `used`
        // and `indent`.
        Fill(out, std::string(o->help) + (o->repeatable ? " (repeatable)" : ""), kColumn, kColumn);
    }
}

// One rule for every command, so that a script can tell a mistake of its own from a failure.
void PrintExitStatus(std::FILE* out) {
    Fill(out,
         "exit status: 0 done; 1 failed (a file cannot be read or written or is not what it "
         "should be, the plug-in fails or refuses); 2 a usage mistake (an unknown command or "
         "option, a missing or malformed value, a value outside its range, also in the rows of "
         "an automation file): nothing was done. Warnings and errors go to stderr, one line "
         "each.",
         0, 0);
}

void PrintOverview(std::FILE* out, const std::vector<const Command*>& commands) {
    std::fprintf(out, "usage: tandem-host [--plugin PATH] [--trace] COMMAND [options]\n"
                      "       tandem-host help COMMAND   (or tandem-host COMMAND --help)\n"
                      "       tandem-host --version\n\n"
                      "Loads the plug-in as a host application does, through CreatePlugInstance "
                      "and its\noperation table only, and answers every host message.\n\n"
                      "commands:\n");
    for (const Command* c : commands)
        std::fprintf(out, "  %-16s %s\n", c->name, c->summary);
    std::fprintf(out, "\nglobal options (before or after the command's name):\n");
    PrintOptions(out, {&kPlugin, &kTrace, &kHelp, &kVersion});
    std::fputc('\n', out);
    PrintExitStatus(out);
}

void PrintHelp(std::FILE* out, const Command& command) {
    const bool hasOptions = !command.options.empty() || command.globals != 0;
    std::fprintf(out, "usage: tandem-host %s%s%s%s\n", command.name, *command.synopsis ? " " : "",
                 command.synopsis, hasOptions ? " [options]" : "");
    std::fputc('\n', out);
    Fill(out, command.description ? command.description : command.summary, 0, 0);
    std::vector<const Option*> own;
    for (const Option& o : command.options)
        own.push_back(&o);
    if (!own.empty()) {
        std::fprintf(out, "\noptions:\n");
        PrintOptions(out, own);
    }
    std::vector<const Option*> globals;
    if (command.globals & kPluginOption) globals.push_back(&kPlugin);
    if (command.globals & kTraceOption) globals.push_back(&kTrace);
    globals.push_back(&kHelp);
    std::fprintf(out, "\nglobal options (also before the command's name):\n");
    PrintOptions(out, globals);
    if (command.appendix != nullptr) {
        std::fprintf(out, "\n");
        command.appendix(out);
    }
    std::fputc('\n', out);
    PrintExitStatus(out);
}

// Compares the text exactly, with no abbreviations; the first match wins.
const Command* Find(const std::vector<const Command*>& commands, const std::string& name) {
    for (const Command* c : commands)
        if (name == c->name) return c;
    return nullptr;
}

int UnknownCommand(const std::string& name, const std::vector<const Command*>& commands) {
    std::fprintf(stderr, "tandem-host: unknown command '%s'\n\n", name.c_str());
    PrintOverview(stderr, commands);
    return 2;
}

} // namespace

// The map's std::less<> allows searching with a string_view directly, without building a string.
bool Arguments::Has(std::string_view option) const {
    return values_.find(option) != values_.end();
}

// Takes the last value. For an option that is not repeatable it is the only one, as ParseWords
// refuses a second.
std::string Arguments::Value(std::string_view option, const std::string& fallback) const {
    const auto it = values_.find(option);
    return it == values_.end() ? fallback : it->second.back();
}

// The static empty list gives a valid reference when the option is absent; otherwise the reference
// lives as long as these Arguments.
const std::vector<std::string>& Arguments::Values(std::string_view option) const {
    static const std::vector<std::string> none;
    const auto it = values_.find(option);
    return it == values_.end() ? none : it->second;
}

// The default path is worked out only when --plugin is absent.
std::string Arguments::PluginPath() const {
    return Has(kPlugin.name) ? Value(kPlugin.name) : DefaultPluginPath();
}

const Command* Arguments::FindCommand(std::string_view name) const {
    return commands_ == nullptr ? nullptr : Find(*commands_, std::string(name));
}

// Consumes all words, so the returned index is not needed. The excess operand named in the error
// is the first beyond the limit: with a limit of 0 and the words "x y" it is x.
Arguments Parse(const Command& command, const std::vector<std::string>& words) {
    Arguments args;
    ParseWords(command, words, false, args.values_, args.operands_);
    if (args.operands_.size() > command.operands)
        throw UsageError("unexpected argument " + args.operands_[command.operands]);
    return args;
}

int RunCommandLine(const std::vector<std::string>& words,
                   const std::vector<const Command*>& commands) {
    // Help and version win wherever they stand among the options.
    const auto optionsEnd = std::find(words.begin(), words.end(), "--");
    const bool help = std::any_of(words.begin(), optionsEnd, IsHelp);
    if (std::find(words.begin(), optionsEnd, kVersion.name) != optionsEnd) {
        std::printf("tandem-host %s\n", TANDEM_VERSION);
        return 0;
    }

    try {
        std::map<std::string, std::vector<std::string>, std::less<>> values;
        std::vector<std::string> operands;
        std::vector<std::string> rest;
        for (auto w = words.begin(); w != words.end(); ++w)
            if (w >= optionsEnd || !IsHelp(*w)) rest.push_back(*w);
        const std::size_t at = ParseWords(kBeforeTheCommand, rest, true, values, operands);
        if (at == rest.size()) {
            PrintOverview(help ? stdout : stderr, commands);
            return help ? 0 : 2;
        }
        std::string name = rest[at];
        if (name == "help") {
            if (at + 1 == rest.size()) {
                PrintOverview(stdout, commands);
                return 0;
            }
            if (at + 2 < rest.size()) throw UsageError("help takes one command's name");
            name = rest[at + 1];
            const Command* command = Find(commands, name);
            if (command == nullptr) return UnknownCommand(name, commands);
            PrintHelp(stdout, *command);
            return 0;
        }
        const Command* command = Find(commands, name);
        if (command == nullptr) return UnknownCommand(name, commands);
        if (help) {
            PrintHelp(stdout, *command);
            return 0;
        }
        // The global options before the name count as the command's own.
        std::vector<std::string> own(rest.begin(), rest.begin() + static_cast<long>(at));
        own.insert(own.end(), rest.begin() + static_cast<long>(at) + 1, rest.end());
        if (command->run == nullptr) {
            std::fprintf(stderr, "tandem-host %s: not available on this platform yet\n",
                         command->name);
            return 1;
        }
        try {
            Arguments args = Parse(*command, own);
            args.commands_ = &commands;
            return command->run(args);
        } catch (const UsageError& e) {
            std::fprintf(stderr, "tandem-host %s: %s (see tandem-host %s --help)\n", command->name,
                         e.what(), command->name);
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tandem-host %s: %s\n", command->name, e.what());
            return 1;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tandem-host: %s (see tandem-host --help)\n", e.what());
        return 2;
    }
}

} // namespace tandem::host
