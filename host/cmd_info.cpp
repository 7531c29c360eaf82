// tandem-host info: the info record, read through the first instance as a host reads it.
#include "host/commands.h"
#include "host/host_object.h"
#include "host/plugin_module.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tandem::host {

namespace {

std::string SafeText(const char* text) {
    if (text == nullptr) return "(null)";
    const void* end = std::memchr(text, 0, 4096);
    return end ? std::string(text) : std::string(text, 4096) + "... (unterminated)";
}

} // namespace

int RunInfo(const Args& given) {
    Args args = given;
    const PluginModule plugin(TakePluginPath(args));
    if (!args.empty()) throw std::runtime_error("unexpected argument " + args.front());

    ReferenceHost host({.catalogueFolder = CatalogueFolder(), .quiet = true});
    TandemPlug* plug = plugin.Create(host.Object(), 1);
    if (plug == nullptr) throw std::runtime_error("the plug-in created no instance");
    if (plug->Info == nullptr) {
        plug->Ops->DestroyInstance(plug);
        throw std::runtime_error("the plug-in's instance has no info record");
    }
    const TandemPlugInfo& info = *plug->Info;
    std::printf("Version: %d\n", info.Version);
    std::printf("FullName: %s\n", SafeText(info.FullName).c_str());
    std::printf("BriefName: %s\n", SafeText(info.BriefName).c_str());
    std::printf("Flags: 0x%08X\n", info.Flags);
    std::printf("ParamCount: %d\n", info.ParamCount);
    plug->Ops->DestroyInstance(plug);
    return 0;
}

} // namespace tandem::host
