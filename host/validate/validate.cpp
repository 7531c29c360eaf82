// tandem-host validate [PATH]: runs the validator's checks against a library that exports
// CreatePlugInstance, each check in a child process of its own.
#include "host/commands.h"

#include "host/plugin_module.h"
#include "host/validate/checks.h"
#include "host/validate/harness.h"
#ifdef TANDEM_VALIDATE_LV2
#include "host/validate/lv2_checks.h"
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace tandem::host {
namespace {

using namespace tandem::validate;

// A check still running after this long has hung (--timeout changes it).
double watchdogSeconds = 30;

// These words are also what Encode sends from the child and Decode compares, so a change here has
// to be made in Decode too.
const char* StatusText(Status s) {
    switch (s) {
    case Status::Pass:
        return "PASS";
    case Status::Fail:
        return "FAIL";
    case Status::Skip:
        return "SKIP";
    case Status::Warn:
        return "WARN";
    }
    return "?";
}

// The status comes first and holds no tab, so Decode can split at the first tab and a reason may
// contain tabs of its own.
std::string Encode(const CheckResult& r) {
    return std::string(StatusText(r.status)) + "\t" + r.reason;
}

// Without a tab the whole text is taken as the status and the reason stays empty. A status that is
// not recognised counts as a failure, so a garbled report cannot pass.
CheckResult Decode(const std::string& report) {
    const std::size_t tab = report.find('\t');
    const std::string status = report.substr(0, tab);
    CheckResult r;
    r.reason = tab == std::string::npos ? "" : report.substr(tab + 1);
    r.status = status == "PASS"   ? Status::Pass
               : status == "SKIP" ? Status::Skip
               : status == "WARN" ? Status::Warn
                                  : Status::Fail;
    return r;
}

struct Row {
    const Check* check;
    CheckResult result;
    double seconds;
    std::string subject; // LV2: the plug-in's URI
};

ChildWork CheckWork(const Check& check, const CheckContext& base) {
    return {check.name, [&check, base](const StepFn& step) {
                CheckContext context = base;
                context.step = step;
                try {
                    return Encode(check.run(context));
                } catch (const std::exception& e) {
                    return Encode({Status::Fail, e.what()});
                }
            }};
}

CheckResult RunCheck(const Check& check, const CheckContext& base) {
    const ChildOutcome outcome = RunInChild(CheckWork(check, base), watchdogSeconds);
    const std::string during = outcome.lastStep.empty() ? "" : " during " + outcome.lastStep;
    switch (outcome.end) {
    case ChildOutcome::End::Reported:
        return Decode(outcome.report);
    case ChildOutcome::End::Crashed:
        return {Status::Fail, "crashed with " + SignalName(outcome.signal) + during};
    case ChildOutcome::End::TimedOut:
        return {Status::Fail,
                "still running after " + FormatFloat(watchdogSeconds) + " s (killed)" + during};
    case ChildOutcome::End::Silent:
        break;
    }
    // Sanitizers end a process this way; their report is on stderr.
    return {Status::Fail, "exited with code " + std::to_string(outcome.exitCode) +
                              " without a result (see stderr)" + during};
}

constexpr const char* kProbeWork = "probe";

ChildWork ProbeWork(const std::string& path) {
    return {kProbeWork, [path](const StepFn&) -> std::string {
                std::string error;
                // Lazily: a library with unresolved symbols is the load check's to report.
                ModuleHandle module = LoadLazily(path, &error);
                if (module == nullptr) return "is not a loadable library: " + error;
                if (ModuleSymbol(module, TANDEM_ENTRY_NAME) == nullptr)
                    return "is a library without the entry " TANDEM_ENTRY_NAME;
                return "ok";
            }};
}

// Whether the file is a library with the entry, asked of a child so that a library whose
// load-time code crashes cannot take the validator with it. Empty when it is.
std::string Probe(const std::string& path) {
    const ChildOutcome outcome = RunInChild(ProbeWork(path), watchdogSeconds);
    if (outcome.end != ChildOutcome::End::Reported) return {}; // the load check says more
    return outcome.report == "ok" ? std::string() : outcome.report;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the u < 0x20 test
        // below, so the comparison is made on the unsigned value.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            // An escape is six characters and a terminator, which fits in the eight.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void WriteJson(const std::string& file, const std::string& path, std::uint64_t seed, int strictness,
               const std::vector<Row>& rows, bool passed) {
    std::ofstream out(file);
    if (!out) throw std::runtime_error("cannot write " + file);
    out << "{\n  \"plugin\": " << JsonString(path) << ",\n  \"seed\": " << seed
        << ",\n  \"strictness\": " << strictness
        << ",\n  \"passed\": " << (passed ? "true" : "false") << ",\n  \"checks\": [\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
        out << "    {" << (r.subject.empty() ? "" : "\"subject\": " + JsonString(r.subject) + ", ")
            << "\"name\": " << JsonString(r.check->name)
            << ", \"title\": " << JsonString(r.check->title)
            << ", \"status\": " << JsonString(StatusText(r.result.status))
            << ", \"reason\": " << JsonString(r.result.reason) << ", \"seconds\": " << seconds
            << "}" << (i + 1 < rows.size() ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
}

// For attribute values and text alike. Control characters other than tab and newline have
// no place in XML 1.0 at all.
std::string XmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

// One test case per check, its reason as the failure's or skip's message; a warning passes
// with the reason on its output.
void WriteJunit(const std::string& file, const std::string& path, std::uint64_t seed,
                int strictness, const std::vector<Row>& rows) {
    std::ofstream out(file);
    if (!out) throw std::runtime_error("cannot write " + file);
    int failures = 0, skipped = 0;
    double total = 0;
    for (const Row& r : rows) {
        failures += r.result.status == Status::Fail;
        skipped += r.result.status == Status::Skip;
        total += r.seconds;
    }
    const auto seconds = [](double s) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", s);
        return std::string(text);
    };
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\""
        << XmlText("tandem-host validate " + path) << "\" tests=\"" << rows.size()
        << "\" failures=\"" << failures << "\" errors=\"0\" skipped=\"" << skipped << "\" time=\""
        << seconds(total) << "\">\n    <properties>\n"
        << "      <property name=\"seed\" value=\"" << seed << "\"/>\n"
        << "      <property name=\"strictness\" value=\"" << strictness << "\"/>\n"
        << "    </properties>\n";
    for (const Row& r : rows) {
        out << "    <testcase classname=\""
            << XmlText(r.subject.empty() ? std::string("validate") : r.subject) << "\" name=\""
            << XmlText(r.check->name) << "\" time=\"" << seconds(r.seconds) << "\"";
        const std::string reason = XmlText(r.result.reason);
        switch (r.result.status) {
        case Status::Pass:
            out << "/>\n";
            break;
        case Status::Fail:
            out << ">\n      <failure message=\"" << reason << "\">" << reason
                << "</failure>\n    </testcase>\n";
            break;
        case Status::Skip:
            out << ">\n      <skipped message=\"" << reason << "\"/>\n    </testcase>\n";
            break;
        case Status::Warn:
            out << ">\n      <system-out>WARN: " << reason << "</system-out>\n    </testcase>\n";
            break;
        }
    }
    out << "  </testsuite>\n</testsuites>\n";
}

std::vector<const Check*> Selected(const std::string& only, const std::vector<Check>& all) {
    std::vector<const Check*> checks;
    if (only.empty()) {
        for (const Check& c : all)
            checks.push_back(&c);
        return checks;
    }
    std::size_t start = 0;
    while (start <= only.size()) {
        const std::size_t comma = std::min(only.find(',', start), only.size());
        const std::string name = only.substr(start, comma - start);
        const Check* found = nullptr;
        for (const Check& c : all)
            if (name == c.name) found = &c;
        if (found == nullptr) {
            std::string names;
            for (const Check& c : all)
                names += std::string(names.empty() ? "" : ", ") + c.name;
            throw UsageError("--only: no check named '" + name + "' (checks: " + names + ")");
        }
        checks.push_back(found);
        start = comma + 1;
    }
    return checks;
}

// Reads a whole number within lo..hi or throws a UsageError that names the option. The cast at the
// end keeps the value as long as both bounds fit an int, as those of the callers here do.
int ParseInt(const std::string& text, const char* option, long long lo, long long hi) {
    std::size_t used = 0;
    long long v = 0;
    try {
        // Base 0 accepts prefixes, so 0x10 is 16 and 010 is 8. `used` tells where parsing stopped:
        // "5x" gives 1 of 2 characters and is refused.
        v = std::stoll(text, &used, 0);
    } catch (...) {
        used = 0;
    }
    if (used != text.size() || text.empty() || v < lo || v > hi)
        throw UsageError(std::string(option) + " takes a number in " + std::to_string(lo) + ".." +
                         std::to_string(hi) + ", not '" + text + "'");
    return static_cast<int>(v);
}

void ListChecks(std::FILE* out) {
    std::fprintf(out, "checks:\n");
    for (const Check& c : AllChecks())
        std::fprintf(out, "  %-10s %s\n", c.name, c.title);
#ifdef TANDEM_VALIDATE_LV2
    std::fprintf(out, "LV2 checks:\n");
    for (const Check& c : lv2::AllChecks())
        std::fprintf(out, "  %-10s %s\n", c.name, c.title);
#endif
}

void RunChecks(const std::vector<const Check*>& checks, const std::vector<Check>& all,
               const CheckContext& context, const std::string& subject, std::vector<Row>& rows) {
    std::printf(" #  %-24s %-6s %7s  %s\n", "check", "result", "time", "reason");
    std::fflush(stdout);
    for (const Check* check : checks) {
        const auto start = std::chrono::steady_clock::now();
        const CheckResult result = RunCheck(*check, context);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rows.push_back({check, result, seconds, subject});
        const std::size_t number = static_cast<std::size_t>(check - all.data()) + 1;
        std::printf("%2zu  %-24s %-6s %6.2fs  %s\n", number, check->title,
                    StatusText(result.status), seconds, result.reason.c_str());
        std::fflush(stdout);
    }
}

int Finish(const std::vector<Row>& rows, const std::string& json, const std::string& junit,
           const std::string& path, std::uint64_t seed, int strictness) {
    int failed = 0, skipped = 0, warned = 0;
    for (const Row& r : rows) {
        failed += r.result.status == Status::Fail;
        skipped += r.result.status == Status::Skip;
        warned += r.result.status == Status::Warn;
    }
    const bool passed = failed == 0;
    std::printf("\n%zu checks: %zu passed, %d failed, %d skipped, %d warned\n", rows.size(),
                rows.size() - static_cast<std::size_t>(failed + skipped), failed, skipped, warned);
    if (!json.empty()) WriteJson(json, path, seed, strictness, rows, passed);
    if (!junit.empty()) WriteJunit(junit, path, seed, strictness, rows);
    return passed ? 0 : 1;
}

#ifdef TANDEM_VALIDATE_LV2
int RunLv2(const std::string& target, const std::string& only, const CheckContext& base,
           const std::string& json, const std::string& junit) {
    std::string error;
    const std::vector<std::string> plugins = lv2::Plugins(target, &error);
    if (plugins.empty()) {
        std::fprintf(stderr, "tandem-host validate: %s %s\n", target.c_str(), error.c_str());
        return 2;
    }
    const std::vector<const Check*> checks = Selected(only, lv2::AllChecks());
    std::printf("validating LV2 %s\nseed %llu, strictness %d (repeat with --seed %llu)\n",
                target.c_str(), static_cast<unsigned long long>(base.seed), base.strictness,
                static_cast<unsigned long long>(base.seed));
    std::vector<Row> rows;
    for (const std::string& uri : plugins) {
        std::printf("\n%s\n", uri.c_str());
        CheckContext context = base;
        context.path = uri;
        std::error_code ec;
        if (std::filesystem::is_directory(target, ec)) context.bundle = target;
        RunChecks(checks, lv2::AllChecks(), context, uri, rows);
    }
    return Finish(rows, json, junit, target, base.seed, base.strictness);
}
#endif

int RunValidate(const Arguments& args) {
    const std::string seedText = args.Value("--seed");
    const bool hasSeed = args.Has("--seed");
    const std::string strictnessText = args.Value("--strictness");
    const std::string only = args.Value("--only");
    const std::string json = args.Value("--json");
    const std::string junit = args.Value("--junit");
    const std::string timeoutText = args.Value("--timeout");
    if (!args.Operands().empty() && args.Has("--plugin"))
        throw UsageError("give the library as PATH or with --plugin, not both");
    const std::string path = args.Operands().empty() ? args.PluginPath() : args.Operands()[0];

    std::uint64_t seed = 0;
    if (hasSeed) {
        std::size_t used = 0;
        try {
            seed = std::stoull(seedText, &used, 0);
        } catch (...) {
            used = 0;
        }
        if (used == 0 || used != seedText.size())
            throw UsageError("--seed takes a non-negative number, not '" + seedText + "'");
    } else {
        seed = std::random_device{}() % 1000000;
    }
    const int strictness =
        strictnessText.empty() ? 5 : ParseInt(strictnessText, "--strictness", 1, 10);
    if (!timeoutText.empty()) watchdogSeconds = ParseInt(timeoutText, "--timeout", 1, 3600);
#ifdef TANDEM_VALIDATE_LV2
    const bool isLv2 = lv2::IsTarget(path);
#else
    const bool isLv2 = false;
#endif
    const std::vector<const Check*> checks =
        isLv2 ? std::vector<const Check*>() : Selected(only, AllChecks());

    CheckContext context;
    context.path = path;
    context.seed = seed;
    context.strictness = strictness;
    // A child started by name (Windows): the one piece of work, for the parent validator.
    if (args.Has("--child")) {
        const std::string name = args.Value("--child");
        if (name == kProbeWork) return ServeChildWork(ProbeWork(path));
        for (const Check& c : AllChecks())
            if (name == c.name) return ServeChildWork(CheckWork(c, context));
        throw UsageError("--child: no work named '" + name + "'");
    }
    SetChildLauncher({"validate", path, "--seed", std::to_string(seed), "--strictness",
                      std::to_string(strictness)});

#ifdef TANDEM_VALIDATE_LV2
    if (isLv2) return RunLv2(path, only, context, json, junit);
#else
    if (path.find("://") != std::string::npos) {
        std::fprintf(stderr,
                     "tandem-host validate: %s looks like an LV2 URI, but this "
                     "tandem-host is built without the LV2 checks\n",
                     path.c_str());
        return 2;
    }
#endif
    if (!FileExists(path)) {
        std::fprintf(stderr, "tandem-host validate: no file at %s\n", path.c_str());
        return 2;
    }
    if (const std::string problem = Probe(path); !problem.empty()) {
        std::fprintf(stderr, "tandem-host validate: %s %s\n", path.c_str(), problem.c_str());
        return 2;
    }

    std::printf("validating %s\nseed %llu, strictness %d (repeat with --seed %llu)\n\n",
                path.c_str(), static_cast<unsigned long long>(seed), strictness,
                static_cast<unsigned long long>(seed));
    std::vector<Row> rows;
    RunChecks(checks, AllChecks(), context, "", rows);
    return Finish(rows, json, junit, path, seed, strictness);
}

} // namespace

extern const Command kValidateCommand = {
    .name = "validate",
    .summary = "run the validator's checks against a plug-in library or an LV2 plug-in",
    .synopsis = "[PATH | URI | BUNDLE]",
    .description =
        "Runs each check in a child process of its own against the library at PATH (or --plugin "
        "PATH; default: the plug-in beside tandem-host), which may be any library speaking the "
        "protocol. Fractional sample rates are sent rounded to the nearest Hz. Given an LV2 "
        "plug-in's URI, or a bundle folder (each of its plug-ins), it runs the LV2 checks "
        "through lilv instead. The exit code is 0 only when no check failed.",
    .options =
        {
            {"--seed", "N",
             "the seed of every check's random choices (default: a new one, "
             "printed so that a run can be repeated)"},
            {"--strictness", "1..10", "scales the checks' iterations (default 5)"},
            {"--only", "NAME,...", "run only these checks (names below)"},
            {"--json", "FILE", "also write the results as JSON"},
            {"--junit", "FILE", "also write the results as JUnit XML, one test case per check"},
            {"--timeout", "SECONDS", "when a check counts as hung, 1..3600 (default 30)"},
            {"--child", "NAME",
             "run one check (or the library probe) in this process for a parent validator, "
             "reporting to it on stdout (how a Windows validator starts its children)"},
        },
    .globals = kPluginOption,
    .operands = 1,
    .run = RunValidate,
    .appendix = ListChecks,
};

} // namespace tandem::host
