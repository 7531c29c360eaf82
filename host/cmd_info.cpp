// tandem-host info: the info record, read through the first instance as a host reads it.
#include "host/commands.h"
#include "host/host_object.h"
#include "host/plugin_module.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tandem::host {

namespace {

// Copies a string out of the plug-in's memory without relying on its terminator: null becomes
// "(null)", and the search for the final zero stops after 4096 bytes.
std::string SafeText(const char* text) {
    if (text == nullptr) return "(null)";
    const void* end = std::memchr(text, 0, 4096);
    // A terminator within the limit gives the whole text; without one the first 4096 bytes are
    // kept and marked.
    return end ? std::string(text) : std::string(text, 4096) + "... (unterminated)";
}

// The instance is a raw pointer with no owner, so both ways out after its creation, the throw
// included, destroy it by hand.
int RunInfo(const Arguments& args) {
    const PluginModule plugin(args.PluginPath());
    ReferenceHost host(
        {.catalogueFolder = CatalogueFolder(), .trace = args.Trace(), .quiet = true});
    TandemPlug* plug = plugin.Create(host.Object(), 1);
    if (plug == nullptr) throw std::runtime_error("the plug-in created no instance");
    if (plug->Info == nullptr) {
        plug->Ops->DestroyInstance(plug);
        throw std::runtime_error("the plug-in's instance has no info record");
    }
    // The record is reached through the instance, so all printing comes before DestroyInstance.
    const TandemPlugInfo& info = *plug->Info;
    std::printf("Version: %d\n", info.Version);
    std::printf("FullName: %s\n", SafeText(info.FullName).c_str());
    std::printf("BriefName: %s\n", SafeText(info.BriefName).c_str());
    std::printf("Flags: 0x%08X\n", info.Flags);
    std::printf("ParamCount: %d\n", info.ParamCount);
    plug->Ops->DestroyInstance(plug);
    return 0;
}

} // namespace

extern const Command kInfoCommand = {
    .name = "info",
    .summary = "print the plug-in's info record",
    .description = "Creates one instance and prints its info record as a host reads it: Version, "
                   "FullName, BriefName, Flags and ParamCount.",
    .globals = kPluginOption | kTraceOption,
    .run = RunInfo,
};

} // namespace tandem::host
