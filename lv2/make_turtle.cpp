// Build step: writes the bundle's manifest.ttl, the plug-in's Turtle and its presets into a
// folder.
//   make_turtle FOLDER BINARY_FILE_NAME UI_BINARY_FILE_NAME
#include "lv2/turtle.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the buffered text, so a write that fails only at that point still
    // shows in the stream state tested below. A failed open shows there too.
    out.close();
    if (!out) std::fprintf(stderr, "make_turtle: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_turtle FOLDER BINARY_FILE_NAME UI_BINARY_FILE_NAME\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const std::string pluginFile = "tandem-plain-filter.ttl", presetFile = "presets.ttl";
    const bool ok = Write(folder + "manifest.ttl",
                          tandem::lv2::ManifestTurtle(argv[2], pluginFile, argv[3], presetFile)) &&
                    Write(folder + pluginFile, tandem::lv2::PluginTurtle()) &&
                    Write(folder + presetFile, tandem::lv2::PresetsTurtle());
    return ok ? 0 : 1;
}
