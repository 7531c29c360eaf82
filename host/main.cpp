// tandem-host: the reference host. Loads the plug-in exactly as a host application does and
// offers a subcommand per job.
#include "host/commands.h"
#include "host/gallery.h"
#include "host/validate/validate.h"
#include "host/window_check.h"
#ifdef _WIN32
#include "platform/win32/command_line.h"
#endif

#include <cstdio>
#include <cstring>
#include <exception>

namespace tandem::host {

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"info", "print the plug-in's info record", RunInfo},
        {"protocol-check", "drive the protocol with two instances and check every answer",
         RunProtocolCheck},
        {"render", "put a WAV file or a generated signal through the filter", RunRender},
        {"demo", "render generated signals through a few settings into WAV files", RunDemo},
        {"validate", "run the validator's checks against a plug-in library", RunValidate},
        {"gallery", "draw every control in every style and state on one sheet (PNG)",
         RunGallery},
        {"window-check",
         "a host window with an embedded panel showing its pointer and key messages",
         RunWindowCheck},
    };
    return commands;
}

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: tandem-host COMMAND [--plugin PATH] [options]\n\ncommands:\n");
    for (const Command& c : Commands())
        std::fprintf(out, "  %-16s %s\n", c.name, c.summary);
}

} // namespace
} // namespace tandem::host

int main(int argc, char** argv) {
    using namespace tandem::host;
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    Args all(argv, argv + argc);
#ifdef _WIN32
    all = tandem::win32::Utf8Arguments(all); // file names arrive in UTF-8 as on Linux
#endif
    for (const Command& c : Commands()) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        try {
            return c.run(Args(all.begin() + 2, all.end()));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tandem-host %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "tandem-host: unknown command '%s'\n\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
