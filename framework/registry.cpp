/*
 * Keeps a current key as a path string and carries out reads, writes and deletes through the
 * platform registry under RootKey. Resolve turns a caller's key name into a full path, the two
 * open methods store that path with its access mode, and the value methods pair it with a value
 * name. Value access depends on an open key: without one, the lenient reads answer as if the value
 * were missing, while ReadInteger and the writes raise.
 */
#include "framework/registry.h"

namespace tandem {

// With A\B open, "C\" resolves to A\B\C, "\C" to C, and an empty name to A\B itself.
std::string TRegistry::Resolve(const std::string& key) const {
    std::string k = key;
    if (!k.empty() && k.front() == '\\') {
        k.erase(0, 1);
    } else if (open_ && !path_.empty()) {
        k = k.empty() ? path_ : path_ + "\\" + k;
    }
    while (!k.empty() && k.back() == '\\')
        k.pop_back();
    return k;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const std::string k = Resolve(key);
    if (!RegKeyExists(RootKey, k)) {
        if (!canCreate) return false;
        // The text store has no empty keys: a key exists once it holds a value, so creating
        // it only means writes will land there.
    }
    // A failed open returns before this point, so the key that was open before stays current with
    // its access mode.
    path_ = k;
    open_ = true;
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    const std::string k = Resolve(key);
    if (!RegKeyExists(RootKey, k)) return false;
    path_ = k;
    open_ = true;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    path_.clear();
    open_ = false;
    readOnly_ = false;
}

bool TRegistry::KeyExists(const std::string& key) const {
    return RegKeyExists(RootKey, Resolve(key));
}

bool TRegistry::ValueExists(const std::string& name) const {
    return open_ && RegRead(RootKey, path_, name).has_value();
}

std::int32_t TRegistry::ReadInteger(const std::string& name) const {
    auto v = open_ ? RegReadDWord(RootKey, path_, name) : std::nullopt;
    if (!v) throw ERegistryException("Invalid data type for '" + name + "'");
    return std::int32_t(*v);
}

// A closed key, a missing value and a value that cannot be read as a DWord all give def.
std::int32_t TRegistry::ReadIntegerDef(const std::string& name, std::int32_t def) const {
    auto v = open_ ? RegReadDWord(RootKey, path_, name) : std::nullopt;
    return v ? std::int32_t(*v) : def;
}

std::u16string TRegistry::ReadString(const std::string& name) const {
    if (!open_) return {};
    auto raw = RegRead(RootKey, path_, name);
    if (!raw) return {};
    if (raw->type != RegValue::Type::String && raw->type != RegValue::Type::ExpandString)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return raw->text;
}

void TRegistry::NeedWritable(const std::string& name) const {
    if (!open_ || readOnly_) throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    NeedWritable(name);
    RegValue v;
    v.type = RegValue::Type::DWord;
    // The cast keeps the bits: -1 is stored as 0xFFFFFFFF, and the cast in ReadInteger turns it
    // back into -1.
    v.number = std::uint32_t(value);
    if (!RegWrite(RootKey, path_, name, v))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::u16string& value) {
    NeedWritable(name);
    RegValue v;
    v.type = RegValue::Type::String;
    v.text = value;
    if (!RegWrite(RootKey, path_, name, v))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

// Unlike the writes, a closed or read-only key gives false here and does not raise.
bool TRegistry::DeleteValue(const std::string& name) {
    if (!open_ || readOnly_) return false;
    return RegDeleteValue(RootKey, path_, name);
}

} // namespace tandem
