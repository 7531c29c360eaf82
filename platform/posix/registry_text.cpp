// The registry as text files in the regedit export format. Every read parses the hive's file
// afresh: reads are rare (instance creation, settings) and a file edited by hand or by another
// process is then always seen as it is.
#include "platform/registry.h"

#include "platform/debug_log.h"
#include "util/utf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace tandem {

namespace {

// WriteHive puts this line first and ParseHive skips it.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

// One section of the file. Values keep their file order; an empty value name stands for the key's
// default value, and an empty key name for the hive itself.
struct Key {
    std::string name; // as first written, below the hive
    std::vector<std::pair<std::string, RegValue>> values;
};

// Keys by lower-case name.
using Hive = std::map<std::string, Key>;

// Guards each read and each read-change-write among the threads of this process. The mutex is not
// recursive, so a function holding it must not call RegRead; RegReadString and RegReadDWord
// therefore take no lock themselves.
std::mutex& StoreLock() {
    static std::mutex lock;
    return lock;
}

// Names are compared without regard to case by lowering both sides here. In the default "C" locale
// only A to Z change, so other letters must match exactly.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char* RootName(RegHive hive) {
    return hive == RegHive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Returns UTF-8 whichever encoding the file has. A missing file and an empty one both give "",
// which ParseHive takes as a hive without keys.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream data;
    data << in.rdbuf();
    std::string text = data.str();
    // regedit writes UTF-16LE with a byte-order mark; text editors mostly UTF-8.
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
        static_cast<unsigned char>(text[1]) == 0xFE) {
        std::u16string wide;
        // Starts after the mark and joins bytes low first: 41 00 is U+0041. An odd last byte is
        // dropped.
        for (std::size_t i = 2; i + 1 < text.size(); i += 2)
            wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                          (static_cast<unsigned char>(text[i + 1]) << 8));
        return Utf16ToUtf8(wide);
    }
    // Left in place, the mark would stick to the first line and it would no longer equal kHeader.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return has to go before the backslash test, or a continued line from a CRLF
        // file would not be seen as one.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Indentation of a continuation is dropped: "hex:01,\" followed by "  02" becomes
        // "hex:01,02".
        if (!current.empty()) {
            const std::size_t start = line.find_first_not_of(" \t");
            line = start == std::string::npos ? "" : line.substr(start);
        }
        // A trailing backslash continues a value (hex lists) on the next line.
        if (!line.empty() && line.back() == '\\') {
            current += line.substr(0, line.size() - 1);
            continue;
        }
        lines.push_back(current + line);
        current.clear();
    }
    // Text that ends in the middle of a continuation is still handed on.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

// Parses a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(const std::string& text, std::size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '\\' && pos + 1 < text.size()) {
            out += text[++pos];
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out += c;
        }
    }
    // No closing quote was found; `out` may hold part of the text, so callers must drop it.
    return false;
}

// Reads comma-separated hex bytes. An empty list is valid and gives no bytes.
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ',' || std::isspace((unsigned char)text[pos])))
            ++pos;
        if (pos >= text.size()) break;
        char* end = nullptr;
        // At most two digits form a byte, and `pos` moves by what strtoul consumed, so one digit
        // works too: "a,0b" gives 0x0a, then 0x0b.
        const std::string digits = text.substr(pos, 2);
        const unsigned long byte = std::strtoul(digits.c_str(), &end, 16);
        if (end == digits.c_str() || byte > 0xFF) return false;
        out.push_back(static_cast<std::uint8_t>(byte));
        pos += static_cast<std::size_t>(end - digits.c_str());
    }
    return true;
}

std::u16string Utf16LeBytes(const std::vector<std::uint8_t>& bytes) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return text;
}

// Turns the text after '=' into a value. `value` is written only once the data has proved valid,
// so a false return leaves it as it was.
bool ParseData(const std::string& data, RegValue& value) {
    if (!data.empty() && data[0] == '"') {
        std::size_t pos = 0;
        std::string text;
        // Only blanks may follow the closing quote.
        if (!ParseQuoted(data, pos, text) ||
            data.find_first_not_of(" \t", pos) != std::string::npos)
            return false;
        value.type = RegValue::Type::String;
        value.text = Utf8ToUtf16(text);
        return true;
    }
    // Prefixes are matched in lower case. The copy has the same length as `data`, so positions
    // found in it hold for both.
    const std::string lower = Lower(data);
    if (lower.rfind("dword:", 0) == 0) {
        const std::string digits = data.substr(6);
        // Eight digits keep the number within 32 bits, and the character check shuts out signs and
        // blanks that strtoul would accept. "dword:0000001f" gives 31.
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        value.type = RegValue::Type::DWord;
        value.number = std::strtoul(digits.c_str(), nullptr, 16);
        return true;
    }
    // Plain "hex:" is binary, registry type 3; "hex(n):" names the type itself, in hex.
    int kind = 3;
    std::size_t colon;
    if (lower.rfind("hex:", 0) == 0) {
        colon = 3;
    } else if (lower.rfind("hex(", 0) == 0) {
        // For "hex(b):" `close` is 5, the digits are "b", so `kind` is 11 and `colon` is 6; the
        // bytes start right after it.
        const std::size_t close = lower.find("):");
        if (close == std::string::npos) return false;
        char* end = nullptr;
        const std::string digits = lower.substr(4, close - 4);
        kind = static_cast<int>(std::strtol(digits.c_str(), &end, 16));
        if (digits.empty() || *end != '\0') return false;
        colon = close + 1;
    } else {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!ParseHexBytes(data.substr(colon + 1), bytes)) return false;
    switch (kind) {
    case 1:
    case 2:
    case 7: {
        // Terminators are trimmed here and added again by FormatData. In a multi-string the zeros
        // between entries stay, as only trailing ones go.
        std::u16string text = Utf16LeBytes(bytes);
        while (!text.empty() && text.back() == u'\0')
            text.pop_back();
        value.type = kind == 1   ? RegValue::Type::String
                     : kind == 2 ? RegValue::Type::ExpandString
                                 : RegValue::Type::MultiString;
        value.text = text;
        return true;
    }
    case 4:
    case 0xb:
        // Numbers need their exact size, 4 or 8 bytes.
        if (bytes.size() != (kind == 4 ? 4u : 8u)) return false;
        value.type = kind == 4 ? RegValue::Type::DWord : RegValue::Type::QWord;
        // Bytes are stored lowest first, so the loop runs from the last one down: 10 00 00 00
        // gives 16.
        value.number = 0;
        for (std::size_t i = bytes.size(); i-- > 0;)
            value.number = (value.number << 8) | bytes[i];
        return true;
    // Other type numbers are kept as raw bytes.
    default:
        value.type = RegValue::Type::Binary;
        value.bytes = bytes;
        return true;
    }
}

// Goes through the lines once, with `current` as the key that value lines belong to. A malformed
// line is logged and skipped, so one bad edit does not lose the rest of the hive.
Hive ParseHive(RegHive hive, const std::string& path) {
    Hive keys;
    const std::string text = ReadFile(path);
    if (text.empty()) return keys;
    const std::string root = std::string(RootName(hive));
    Key* current = nullptr;
    int number = 0;
    for (const std::string& raw : LogicalLines(text)) {
        ++number;
        const std::size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        const std::string line = raw.substr(start);
        if (line[0] == ';' || line == kHeader || line.rfind("REGEDIT4", 0) == 0) continue;
        const auto skip = [&](const char* why) {
            DebugLog(path + ":" + std::to_string(number) + ": " + why + ", line skipped");
        };
        if (line[0] == '[') {
            const std::size_t close = line.rfind(']');
            // Cleared before the checks below, so that values under a rejected or foreign section
            // are not added to the key before it.
            current = nullptr;
            if (close == std::string::npos) {
                skip("unclosed key");
                continue;
            }
            const std::string full = line.substr(1, close - 1);
            if (full.empty() || full[0] == '-') continue;         // a deletion entry
            if (Lower(full).rfind(Lower(root), 0) != 0) continue; // another hive's key
            // The text past the root must be empty or start with a backslash; otherwise a longer
            // root name that merely begins the same would pass. "HKEY_CURRENT_USER\Software\App"
            // leaves "Software\App".
            std::string name = full.substr(root.size());
            if (!name.empty() && name[0] != '\\') {
                skip("unknown hive");
                continue;
            }
            if (!name.empty()) name.erase(0, 1);
            // A section that occurs twice is merged into one key, with the spelling of the first.
            Key& key = keys[Lower(name)];
            if (key.name.empty()) key.name = name;
            current = &key;
            continue;
        }
        if (current == nullptr) {
            skip("value outside a key");
            continue;
        }
        std::string name;
        std::size_t pos = 0;
        // '@' marks the default value, kept under the empty name.
        if (line[0] == '@') {
            pos = 1;
        } else if (!ParseQuoted(line, pos, name)) {
            skip("malformed value name");
            continue;
        }
        if (pos >= line.size() || line[pos] != '=') {
            skip("missing '='");
            continue;
        }
        const std::string data = line.substr(pos + 1);
        if (data == "-") continue; // a deletion entry
        RegValue value;
        if (!ParseData(data, value)) {
            skip("malformed value data");
            continue;
        }
        auto& values = current->values;
        // For a repeated name the later data wins, in the place and spelling of the first.
        const auto same = std::find_if(values.begin(), values.end(), [&](const auto& v) {
            return Lower(v.first) == Lower(name);
        });
        if (same != values.end())
            same->second = value;
        else
            values.emplace_back(name, value);
    }
    return keys;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// `prefix` carries the type, such as "hex(2):". The buffer fits a comma, two digits and the
// terminating zero.
std::string HexList(const char* prefix, const std::vector<std::uint8_t>& bytes) {
    std::string out = prefix;
    char byte[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%s%02x", i ? "," : "", bytes[i]);
        out += byte;
    }
    return out;
}

// `terminators` counts UTF-16 units, two bytes each: "A" with one gives 41 00 00 00.
std::vector<std::uint8_t> Utf16LeOf(const std::u16string& text, int terminators) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.insert(bytes.end(), 2 * terminators, 0);
    return bytes;
}

// The reverse of ParseData; a change of format here needs the matching change there.
std::string FormatData(const RegValue& value) {
    switch (value.type) {
    case RegValue::Type::String:
        return Quote(Utf16ToUtf8(value.text));
    // Written as hex because a quoted value is read back as a plain String.
    case RegValue::Type::ExpandString:
        return HexList("hex(2):", Utf16LeOf(value.text, 1));
    case RegValue::Type::MultiString:
        return HexList("hex(7):", Utf16LeOf(value.text, 2));
    case RegValue::Type::DWord: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(value.number));
        return digits;
    }
    case RegValue::Type::QWord: {
        std::vector<std::uint8_t> bytes;
        // Lowest byte first, as ParseData expects.
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value.number >> (8 * i)));
        return HexList("hex(b):", bytes);
    }
    case RegValue::Type::Binary:
        return HexList("hex:", value.bytes);
    }
    return "\"\"";
}

// Creates each level in turn: for "/a/b" first "/a", then "/a/b". mkdir also fails for folders
// that exist, so its result is ignored and the final stat decides.
bool MakeFolders(const std::string& folder) {
    std::string path;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        path = folder.substr(0, pos);
        if (!path.empty()) mkdir(path.c_str(), 0755);
    }
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Rewrites the whole file from `keys`, in order of lower-case key name. Lines that ParseHive does
// not store, such as comments, are not in the new file.
bool WriteHive(RegHive hive, const std::string& path, const Hive& keys) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !MakeFolders(path.substr(0, slash))) return false;
    std::string text = std::string(kHeader) + "\n";
    for (const auto& entry : keys) {
        const Key& key = entry.second;
        text +=
            "\n[" + std::string(RootName(hive)) + (key.name.empty() ? "" : "\\") + key.name + "]\n";
        for (const auto& [name, value] : key.values)
            text +=
                (name.empty() ? std::string("@") : Quote(name)) + "=" + FormatData(value) + "\n";
    }
    // Written beside and renamed over, so that a reader never sees half a file.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        // Catches write errors such as a full disk while the old file is still untouched. The
        // stream closes at the end of this block, before the rename.
        if (!out.flush()) return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// The result points into `keys` and is valid only while that hive lives.
const Key* FindKey(const Hive& keys, const std::string& key) {
    const auto it = keys.find(Lower(key));
    return it == keys.end() ? nullptr : &it->second;
}

} // namespace

// The override directory applies to both hives. A variable that is set but empty counts as unset.
// With no place to be found the path is "": reads then find nothing and RegWrite refuses.
std::string RegistryFile(RegHive hive) {
    const char* file = hive == RegHive::CurrentUser ? "HKCU.reg" : "HKLM.reg";
    if (const char* dir = std::getenv("TANDEM_REGISTRY_DIR"); dir && *dir)
        return std::string(dir) + "/" + file;
    if (hive == RegHive::LocalMachine) return std::string("/etc/corvane/") + file;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/corvane/" + file;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/corvane/" + file;
    return {};
}

// An empty `name` reads the default value. The value is returned as a copy, since the parsed hive
// ends with the call.
std::optional<RegValue> RegRead(RegHive hive, const std::string& key, const std::string& name) {
    std::lock_guard guard(StoreLock());
    const Hive keys = ParseHive(hive, RegistryFile(hive));
    const Key* found = FindKey(keys, key);
    if (found == nullptr) return std::nullopt;
    for (const auto& [valueName, value] : found->values)
        if (Lower(valueName) == Lower(name)) return value;
    return std::nullopt;
}

// A key exists only with a section of its own: one for "Software\App" does not make "Software"
// exist.
bool RegKeyExists(RegHive hive, const std::string& key) {
    std::lock_guard guard(StoreLock());
    return FindKey(ParseHive(hive, RegistryFile(hive)), key) != nullptr;
}

// Names come in file order, "" for the default value. A missing key and a key without values both
// give an empty list.
std::vector<std::string> RegValueNames(RegHive hive, const std::string& key) {
    std::lock_guard guard(StoreLock());
    const Hive keys = ParseHive(hive, RegistryFile(hive));
    std::vector<std::string> names;
    if (const Key* found = FindKey(keys, key))
        for (const auto& value : found->values)
            names.push_back(value.first);
    return names;
}

// Expandable strings are returned with their %NAME% parts as stored.
std::optional<std::u16string> RegReadString(RegHive hive, const std::string& key,
                                            const std::string& name) {
    const auto value = RegRead(hive, key, name);
    if (!value ||
        (value->type != RegValue::Type::String && value->type != RegValue::Type::ExpandString))
        return std::nullopt;
    return value->text;
}

// A QWord is refused, so the cast loses nothing: ParseData limits a DWord to 32 bits.
std::optional<std::uint32_t> RegReadDWord(RegHive hive, const std::string& key,
                                          const std::string& name) {
    const auto value = RegRead(hive, key, name);
    if (!value || value->type != RegValue::Type::DWord) return std::nullopt;
    return static_cast<std::uint32_t>(value->number);
}

// Reads the hive, changes one value and writes it all back under one lock, so that another
// thread's write cannot fall in between. Key and value are created when absent.
bool RegWrite(RegHive hive, const std::string& key, const std::string& name,
              const RegValue& value) {
    std::lock_guard guard(StoreLock());
    const std::string path = RegistryFile(hive);
    if (path.empty()) return false;
    Hive keys = ParseHive(hive, path);
    Key& target = keys[Lower(key)];
    if (target.name.empty()) target.name = key;
    auto& values = target.values;
    const auto same = std::find_if(values.begin(), values.end(),
                                   [&](const auto& v) { return Lower(v.first) == Lower(name); });
    if (same != values.end())
        same->second = value;
    else
        values.emplace_back(name, value);
    return WriteHive(hive, path, keys);
}

// Returns false if there was nothing to delete, and then leaves the file alone. A key that loses
// its last value keeps its section, so RegKeyExists still finds it.
bool RegDeleteValue(RegHive hive, const std::string& key, const std::string& name) {
    std::lock_guard guard(StoreLock());
    const std::string path = RegistryFile(hive);
    Hive keys = ParseHive(hive, path);
    const auto it = keys.find(Lower(key));
    if (it == keys.end()) return false;
    auto& values = it->second.values;
    const auto before = values.size();
    values.erase(std::remove_if(values.begin(), values.end(),
                                [&](const auto& v) { return Lower(v.first) == Lower(name); }),
                 values.end());
    return values.size() != before && WriteHive(hive, path, keys);
}

} // namespace tandem
