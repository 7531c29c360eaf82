// The message catalogue: translations of component and parameter texts from GNU .mo files
// (as msgfmt compiles them) under <folder>/<language>/LC_MESSAGES/<domain>.mo.
//
// The catalogue is read here rather than through the C library's gettext because that picks
// its language from the process's locale environment, and a plug-in inside a host's process
// must neither change that environment nor follow it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tandem {

struct TextDomain;

class MessageCatalogue {
public:
    // Points the catalogue at a folder and language; domains asked for afterwards use them.
    void Bind(const std::string& folder, const std::string& language);
    // Gets the domain, (re)loading it when the catalogue's folder or language changed.
    TextDomain& Domain(const std::string& name);
    // The translation of `text` in the domain, or `text` itself when there is none.
    std::u16string Translate(const std::string& domain, std::u16string_view text);

    const std::string& Folder() const { return folder_; }
    const std::string& Language() const { return language_; }

private:
    std::string folder_;
    std::string language_ = "en";
};

struct TextDomain {
    std::string name;
    std::string folder;
    std::string language;
    // The host's translation object, kept and handed on unchanged.
    void* translationObject = nullptr;
    struct Table;
    std::shared_ptr<const Table> table;
};

MessageCatalogue& Catalogue();

// Translation through the process's "Default" domain.
std::u16string Translate(std::u16string_view text);

// A language code as it may appear in a catalogue path: 2 to 10 letters, '_' or '-';
// anything else (a path, an empty or absurd value) gives "en".
std::string SanitizeLanguage(std::u16string_view code);

} // namespace tandem
