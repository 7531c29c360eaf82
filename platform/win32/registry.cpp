// The registry on Windows: the system's own, through the wide API. Keys and names are UTF-8
// here and UTF-16 there.
#include "platform/registry.h"

#include "platform/debug_log.h"
#include "platform/win32/wide.h"

#include "platform/win32/windows_api.h"

#include <cstring>

namespace tandem {

namespace {

// Reads and writes registry values by opening a key for the length of one call, converting between
// the system's raw bytes and a typed RegValue. RegRead does the decoding, and the string and DWORD
// readers call it and accept only the types they name. RegWrite encodes the same types the other
// way and creates the key if it is absent, while reading, listing and deleting need an existing
// key. Failures come back as nullopt, false or an empty list, so a caller cannot tell a missing
// key from a refused one. No handle or other state outlives a call.
HKEY Root(RegHive hive) {
    return hive == RegHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Closes the key when it goes out of scope.
class Key {
public:
    Key() = default;
    // Not copyable: two copies would hold one handle and both destructors would close it.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    // Stores the handle without closing an earlier one, so use one Open or Create per object. Ask
    // for just the access the next call needs: querying works on keys that refuse writing.
    bool Open(RegHive hive, const std::string& path, REGSAM access) {
        return RegOpenKeyExW(Root(hive), win32::Wide(path).c_str(), 0, access, &key_) ==
               ERROR_SUCCESS;
    }
    // Opens the key if it exists and otherwise creates it, with missing parents. The handle
    // carries KEY_SET_VALUE alone, so it cannot be used to query.
    bool Create(RegHive hive, const std::string& path) {
        return RegCreateKeyExW(Root(hive), win32::Wide(path).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                               nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// UTF-16 text from registry bytes: an odd trailing byte is dropped, and the terminating
// zeros that the API stores (or not) are removed.
std::u16string TextOf(const std::vector<std::uint8_t>& bytes) {
    // The division rounds down: 7 bytes give 3 units, and the copy below then takes 6 bytes.
    std::u16string text(bytes.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
    // Just the tail is stripped. The zeros between the entries of a multi-string stay as
    // separators, so units a,0,b,0,0 become a,0,b.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

} // namespace

std::optional<RegValue> RegRead(RegHive hive, const std::string& key, const std::string& name) {
    Key k;
    if (!k.Open(hive, key, KEY_QUERY_VALUE)) return std::nullopt;
    const std::wstring wname = win32::Wide(name);
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer the call reports the size in bytes, and fails when the value does not exist.
    if (RegQueryValueExW(k.get(), wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The value may grow between the size query and the read: ask again, a few times.
    std::vector<std::uint8_t> bytes;
    // Up to four reads, attempts 0 to 3. A status other than ERROR_MORE_DATA ends the loop at
    // once, since a larger buffer would not help.
    for (int attempt = 0;; ++attempt) {
        bytes.resize(size);
        DWORD moved = size;
        // In: the buffer's size; out: the bytes stored or, with ERROR_MORE_DATA, the bytes needed.
        // An empty value passes null for the buffer.
        const LONG status = RegQueryValueExW(k.get(), wname.c_str(), nullptr, &type,
                                             size ? bytes.data() : nullptr, &moved);
        if (status == ERROR_SUCCESS) {
            // The value may also have shrunk since the size query; cut the buffer so that stale
            // bytes are not decoded.
            bytes.resize(moved);
            break;
        }
        if (status != ERROR_MORE_DATA || attempt == 3) return std::nullopt;
        size = moved;
    }

    RegValue value;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
        value.type = type == REG_SZ          ? RegValue::Type::String
                     : type == REG_EXPAND_SZ ? RegValue::Type::ExpandString
                                             : RegValue::Type::MultiString;
        value.text = TextOf(bytes);
        break;
    case REG_DWORD:
        // The stored length need not match the type. Checking it here keeps the four indexed reads
        // below within the buffer.
        if (bytes.size() != 4) return std::nullopt;
        value.type = RegValue::Type::DWord;
        // Lowest byte first: 78 56 34 12 gives 0x12345678.
        value.number = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                       std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
        break;
    case REG_QWORD:
        if (bytes.size() != 8) return std::nullopt;
        value.type = RegValue::Type::QWord;
        // From the highest byte down, so that byte 0 ends up lowest: 01 followed by seven zeros
        // gives 1.
        for (int i = 7; i >= 0; --i)
            value.number = value.number << 8 | bytes[i];
        break;
    default: // REG_BINARY and the types this system never writes
        // The original type is lost here: writing such a value back through RegWrite stores it as
        // REG_BINARY.
        value.type = RegValue::Type::Binary;
        value.bytes = std::move(bytes);
        break;
    }
    return value;
}

bool RegKeyExists(RegHive hive, const std::string& key) {
    Key k;
    // Also false when the key exists but may not be queried.
    return k.Open(hive, key, KEY_QUERY_VALUE);
}

std::optional<std::u16string> RegReadString(RegHive hive, const std::string& key,
                                            const std::string& name) {
    std::optional<RegValue> value = RegRead(hive, key, name);
    // A multi-string is refused too, since its text holds separators that a caller expecting one
    // string would not handle.
    if (!value ||
        (value->type != RegValue::Type::String && value->type != RegValue::Type::ExpandString))
        return std::nullopt;
    return std::move(value->text);
}

std::vector<std::string> RegValueNames(RegHive hive, const std::string& key) {
    std::vector<std::string> names;
    Key k;
    if (!k.Open(hive, key, KEY_QUERY_VALUE)) return names;
    // Value names are at most 16383 characters long.
    std::vector<wchar_t> name(16384);
    for (DWORD index = 0;; ++index) {
        // The call overwrites length with the length of the name it found, so the full capacity
        // has to be set again before the next one.
        DWORD length = static_cast<DWORD>(name.size());
        const LONG status =
            RegEnumValueW(k.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        names.push_back(win32::Narrow(std::wstring(name.data(), length)));
    }
    return names;
}

std::optional<std::uint32_t> RegReadDWord(RegHive hive, const std::string& key,
                                          const std::string& name) {
    std::optional<RegValue> value = RegRead(hive, key, name);
    // A QWORD is refused rather than cut to 32 bits.
    if (!value || value->type != RegValue::Type::DWord) return std::nullopt;
    return std::uint32_t(value->number);
}

bool RegWrite(RegHive hive, const std::string& key, const std::string& name,
              const RegValue& value) {
    Key k;
    if (!k.Create(hive, key)) {
        DebugLog("registry: cannot create key " + key);
        return false;
    }
    DWORD type = REG_BINARY;
    std::vector<std::uint8_t> bytes;
    // Appends the given number of zero units, which the stored size includes: "ab" with one zero
    // takes (2 + 1) * 2 = 6 bytes.
    auto put_text = [&bytes](const std::u16string& text, std::size_t zeros) {
        bytes.resize((text.size() + zeros) * 2, 0);
        if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size() * 2);
    };
    switch (value.type) {
    case RegValue::Type::String:
        type = REG_SZ;
        put_text(value.text, 1);
        break;
    case RegValue::Type::ExpandString:
        type = REG_EXPAND_SZ;
        put_text(value.text, 1);
        break;
    case RegValue::Type::MultiString:
        // Each entry ends in a zero and the list in one more.
        type = REG_MULTI_SZ;
        put_text(value.text, value.text.empty() ? 1 : 2);
        break;
    case RegValue::Type::DWord:
    case RegValue::Type::QWord:
        type = value.type == RegValue::Type::DWord ? REG_DWORD : REG_QWORD;
        bytes.resize(value.type == RegValue::Type::DWord ? 4 : 8);
        // Lowest byte first, the reverse of the decoding in RegRead. For a DWord just the low 32
        // bits of the number are stored.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = std::uint8_t(value.number >> (8 * i));
        break;
    case RegValue::Type::Binary:
        bytes = value.bytes;
        break;
    }
    return RegSetValueExW(k.get(), win32::Wide(name).c_str(), 0, type, bytes.data(),
                          DWORD(bytes.size())) == ERROR_SUCCESS;
}

bool RegDeleteValue(RegHive hive, const std::string& key, const std::string& name) {
    Key k;
    // Opened, not created: deleting from a key that does not exist returns false and leaves no
    // empty key behind.
    if (!k.Open(hive, key, KEY_SET_VALUE)) return false;
    return RegDeleteValueW(k.get(), win32::Wide(name).c_str()) == ERROR_SUCCESS;
}

std::string RegistryFile(RegHive) {
    return {};
}

} // namespace tandem
