// The plug-in library as a host sees it: a module with one entry, reached only through
// CreatePlugInstance and the operation table it hands back.
#pragma once

#include "host/commands.h"
#include "platform/module.h"
#include "plugin/protocol.h"

#include <string>

namespace tandem::host {

class PluginModule {
public:
    // Throws std::runtime_error with a clear reason when the file is no library or lacks the
    // entry.
    explicit PluginModule(const std::string& given);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    TandemPlug* Create(TandemHost* host, std::int32_t tag) const { return entry_(host, tag); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    ModuleHandle module_ = nullptr;
    TandemCreatePlugInstanceFn entry_ = nullptr;
};

// The plug-in beside tandem-host, unless --plugin PATH is among the arguments (which are then
// left without it).
std::string TakePluginPath(Args& args);
// The folder of the catalogues the host's path manager answers for path 1039.
std::string CatalogueFolder();

// Small helpers for the subcommands' options: each removes what it consumed from `args`.
bool TakeFlag(Args& args, const std::string& name);
bool TakeOption(Args& args, const std::string& name, std::string& value);

} // namespace tandem::host
