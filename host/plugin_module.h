// The plug-in library as a host sees it: a module with one entry, reached only through
// CreatePlugInstance and the operation table it hands back.
#pragma once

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

// The plug-in beside tandem-host.
std::string DefaultPluginPath();
// The folder of the catalogues the host's path manager answers for path 1039.
std::string CatalogueFolder();

} // namespace tandem::host
