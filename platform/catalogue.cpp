/*
 * Looks up translated texts in tables loaded from .mo files, one table per named domain. Bind sets
 * the folder and language, Domain loads or reloads a table to match them, and Translate only
 * searches what Domain has already loaded. So a domain must be asked for once before its texts are
 * translated, and again after a new Bind. The domains live in one map for the whole process, and
 * one mutex guards that map and the binding during these calls.
 */
#include "platform/catalogue.h"

#include "platform/debug_log.h"
#include "platform/module.h"
#include "util/utf.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace tandem {

// Keys are the original texts in UTF-8, as the file holds them; translations are converted to
// UTF-16 once, at loading.
struct TextDomain::Table {
    std::unordered_map<std::string, std::u16string> entries;
};

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// A std::map keeps its elements in place when others are added, so the references that Domain
// returns stay valid.
std::map<std::string, TextDomain>& Domains() {
    static std::map<std::string, TextDomain> domains;
    return domains;
}

// The caller must make sure that four bytes exist at `at`. Copying them allows any alignment.
std::uint32_t Word(const std::string& data, std::size_t at, bool swap) {
    std::uint32_t w;
    std::memcpy(&w, data.data() + at, 4);
    return swap ? __builtin_bswap32(w) : w;
}

// Reads a .mo file; an unreadable or malformed one gives no table (texts stay untranslated).
std::shared_ptr<const TextDomain::Table> LoadMo(const std::string& path) {
    // The path is UTF-8: through a filesystem path it also opens on Windows, where a narrow
    // name reaches only the folders the 8-bit code page can spell.
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string data = buffer.str();
    // The header is seven 32-bit words, 28 bytes, so the fixed offsets read below lie inside the
    // data.
    if (data.size() < 28) return nullptr;
    std::uint32_t magic;
    std::memcpy(&magic, data.data(), 4);
    // This is the magic number as it looks when the file was written in the other byte order; each
    // later word is then swapped.
    const bool swap = magic == 0xde120495u;
    if (!swap && magic != 0x950412deu) {
        DebugLog(path + ": not a message catalogue");
        return nullptr;
    }
    // 64 bits keep the bounds checks honest: a count of 536870912 times 8 would wrap to 0 in 32
    // bits and pass.
    const std::uint64_t count = Word(data, 8, swap);
    const std::uint64_t originals = Word(data, 12, swap);
    const std::uint64_t translations = Word(data, 16, swap);
    if (originals + count * 8 > data.size() || translations + count * 8 > data.size()) {
        DebugLog(path + ": truncated message catalogue");
        return nullptr;
    }
    auto table = std::make_shared<TextDomain::Table>();
    const auto text = [&](std::uint64_t entry, std::string& out) {
        const std::uint64_t length = Word(data, entry, swap);
        const std::uint64_t offset = Word(data, entry + 4, swap);
        // Lengths and offsets come from the file, so each text is checked before it is copied.
        if (offset + length > data.size()) return false;
        out.assign(data, offset, length);
        // Plural entries hold their forms separated by zeros; the first form is the one.
        if (const auto zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
        return true;
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string original, translated;
        if (!text(originals + i * 8, original) || !text(translations + i * 8, translated)) {
            // One bad entry costs only itself; the rest of the catalogue stays usable.
            DebugLog(path + ": entry outside the file skipped");
            continue;
        }
        if (original.empty()) continue; // the header entry
        // If an original occurs twice, emplace keeps the first translation.
        table->entries.emplace(std::move(original), Utf8ToUtf16(translated));
    }
    return table;
}

std::shared_ptr<const TextDomain::Table> LoadDomain(const TextDomain& domain) {
    if (domain.folder.empty()) return nullptr;
    std::string folder = domain.folder;
    if (folder.back() != '/' && folder.back() != '\\') folder += kPathSeparator;
    // "de_AT" falls back to "de".
    std::string language = domain.language;
    for (;;) {
        const std::string path = folder + language + kPathSeparator + "LC_MESSAGES" +
                                 kPathSeparator + domain.name + ".mo";
        // A malformed file counts like an absent one, and the search goes on with the shorter
        // language.
        if (auto table = LoadMo(path)) return table;
        // Each pass drops the last part, so "zh-Hant_TW" is tried first, then "zh-Hant", then
        // "zh", and the loop ends when no separator is left.
        const auto cut = language.find_last_of("_-");
        if (cut == std::string::npos) return nullptr;
        language.resize(cut);
    }
}

} // namespace

MessageCatalogue& Catalogue() {
    static MessageCatalogue catalogue;
    return catalogue;
}

void MessageCatalogue::Bind(const std::string& folder, const std::string& language) {
    std::lock_guard guard(Lock());
    folder_ = folder;
    language_ = language;
}

TextDomain& MessageCatalogue::Domain(const std::string& name) {
    std::lock_guard guard(Lock());
    TextDomain& domain = Domains()[name];
    // An empty name marks an entry that the lookup has just created.
    if (domain.name.empty() || domain.folder != folder_ || domain.language != language_) {
        domain.name = name;
        domain.folder = folder_;
        domain.language = language_;
        // A failed load leaves a null table and is not tried again until the folder or language
        // changes.
        domain.table = LoadDomain(domain);
    }
    return domain;
}

std::u16string MessageCatalogue::Translate(const std::string& name, std::u16string_view text) {
    std::shared_ptr<const TextDomain::Table> table;
    {
        // Only the table pointer is taken under the lock. The shared ownership keeps the table
        // alive during the search, even if Domain replaces it meanwhile.
        std::lock_guard guard(Lock());
        const auto it = Domains().find(name);
        if (it != Domains().end()) table = it->second.table;
    }
    if (table) {
        const auto found = table->entries.find(Utf16ToUtf8(text));
        if (found != table->entries.end()) return found->second;
    }
    return std::u16string(text);
}

std::u16string Translate(std::u16string_view text) {
    return Catalogue().Translate("Default", text);
}

// Letters keep their case, so "de_AT" stays as it is, while "../x" gives "en": no dot or slash can
// reach the path.
std::string SanitizeLanguage(std::u16string_view code) {
    if (code.size() < 2 || code.size() > 10) return "en";
    std::string out;
    for (char16_t c : code) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && c != u'_' && c != u'-') return "en";
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace tandem
