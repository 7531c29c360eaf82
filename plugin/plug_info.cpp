/*
 * Holds the plug-in's info record and two values the whole process shares, the library's folder
 * and the note-name setting. RecordModuleFolder must run before ModuleFolder, which otherwise
 * returns an empty string. SetUpTranslation binds the catalogue to the host's folder and the
 * registry's language, attaches the host's translation object and rereads the note-name setting
 * each time.
 */
#include "plugin/plug_info.h"

#include "plugin/native_plug.h"
#include "plugin/params.h"

#include "platform/catalogue.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "util/utf.h"

namespace tandem {

const TandemPlugInfo kPlugInfo = {
    1, kPlugFullName, kPlugBriefName, 0x00400000u, kParamCount, {},
};

namespace {

constexpr const char* kLanguageKey = "Software\\Corvane\\Shared\\Language";

// Function-local: the library's load-time code sets it before this file's own statics could
// be initialised.
std::string& ModuleFolderStore() {
    static std::string folder;
    return folder;
}
std::int32_t regionalNoteNames = 0;

std::intptr_t AskHost(TandemHost* host, std::int32_t tag, std::int32_t id) {
    // A missing host or table answers 0, which SetUpTranslation turns into null pointers.
    if (host == nullptr || host->Ops == nullptr || host->Ops->HostDispatch == nullptr) return 0;
    return host->Ops->HostDispatch(host, tag, id, 0, 0);
}

} // namespace

void RecordModuleFolder() {
    // The address of kPlugInfo lies inside this library, so it identifies the library's file and
    // not the host's program.
    ModuleFolderStore() = FolderOf(ModulePathOf(&kPlugInfo));
}
const std::string& ModuleFolder() {
    return ModuleFolderStore();
}
std::int32_t RegionalNoteNames() {
    return regionalNoteNames;
}
void SetUpTranslation(TandemHost* host, std::int32_t tag) {
    const TPathManagerWrapper paths(
        reinterpret_cast<TandemPathManager*>(AskHost(host, tag, TANDEM_HOST_PATH_MANAGER)));
    const auto language = RegReadString(RegHive::CurrentUser, kLanguageKey, "Program Language");
    // Only a missing registry value falls back to "en"; a present one goes through
    // SanitizeLanguage.
    const std::string code = language ? SanitizeLanguage(*language) : "en";
    const std::string folder = Utf16ToUtf8(paths.GetPath(TANDEM_PATH_CATALOGUES));
    Catalogue().Bind(folder, code);
    TextDomain& domain = Catalogue().Domain("Default");
    domain.translationObject = reinterpret_cast<void*>(AskHost(host, tag, TANDEM_HOST_TRANSLATION));
    regionalNoteNames = static_cast<std::int32_t>(
        RegReadDWord(RegHive::CurrentUser, kLanguageKey, "Regional note names").value_or(0));
}

} // namespace tandem
