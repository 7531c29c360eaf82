/*
 * Loads a plug-in library and resolves its one entry point, so that a constructed object holds
 * both until its destructor unloads the library. Two helpers build paths from the folder of the
 * running executable.
 */
#include "host/plugin_module.h"

#include <stdexcept>

namespace tandem::host {

PluginModule::PluginModule(const std::string& given) : path_(given) {
    // A bare name would send the loader through its search path to some other library.
    if (path_.find_first_of("/\\") == std::string::npos)
        path_ = "." + std::string(1, kPathSeparator) + path_;
    const std::string& path = path_;
    if (!FileExists(path)) throw std::runtime_error("no plug-in file at " + path);
    std::string error;
    module_ = LoadModule(path, &error);
    if (module_ == nullptr) throw std::runtime_error(path + " is not a loadable library: " + error);
    entry_ = reinterpret_cast<TandemCreatePlugInstanceFn>(ModuleSymbol(module_, TANDEM_ENTRY_NAME));
    if (entry_ == nullptr) {
        // The destructor does not run when a constructor throws, so the library must be unloaded
        // here.
        FreeModule(module_);
        throw std::runtime_error(path + " is a library without the entry " TANDEM_ENTRY_NAME);
    }
}

PluginModule::~PluginModule() {
    FreeModule(module_);
}

std::string DefaultPluginPath() {
    return FolderOf(ExecutablePath()) + ModuleFileName("TandemPlug");
}

std::string CatalogueFolder() {
    return FolderOf(ExecutablePath()) + "locale";
}

} // namespace tandem::host
