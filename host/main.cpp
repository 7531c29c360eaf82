// tandem-host: the reference host. Loads the plug-in exactly as a host application does and
// offers a command per job.
#include "host/command_line.h"
#include "host/commands.h"
#ifdef _WIN32
#include "platform/win32/command_line.h"
#endif

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace tandem::host;
    // In the order `tandem-host --help` lists them; a new command is one more line.
    // clang-format off
    static const std::vector<const Command*> commands = {
        &kInfoCommand,
        &kProtocolCheckCommand,
        &kRenderCommand,
        &kPlotCommand,
        &kDemoCommand,
        &kValidateCommand,
        &kEditorCommand,
        &kWindowCheckCommand,
        &kGalleryCommand,
    };
    // clang-format on
    std::vector<std::string> words(argv, argv + argc);
#ifdef _WIN32
    words = tandem::win32::Utf8Arguments(words); // file names arrive in UTF-8 as on Linux
#endif
    if (!words.empty()) words.erase(words.begin()); // the program's name
    return RunCommandLine(words, commands);
}
