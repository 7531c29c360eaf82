// The bundle's Turtle, written from the parameter table at build time (lv2/make_turtle.cpp).
#pragma once

#include <string>

namespace tandem::lv2 {

// manifest.ttl: the plug-in's URI, its binary (a file name in the bundle) and `pluginFile`,
// the file that describes it; its X11 UI with the UI's binary `uiBinary`; the factory
// presets, described in `presetFile`.
std::string ManifestTurtle(const std::string& binary, const std::string& pluginFile,
                           const std::string& uiBinary, const std::string& presetFile);

// The plug-in's description: name, class, features, extension data and every port.
std::string PluginTurtle();

// The factory presets (plugin/factory_presets.h): each one's port values and state record.
std::string PresetsTurtle();

} // namespace tandem::lv2
