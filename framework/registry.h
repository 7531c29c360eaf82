// The registry object of the framework: a current key under a root hive, typed reads and
// writes of its values, over the platform registry (platform/registry.h).
//
// Calling order: set RootKey, OpenKey or OpenKeyReadOnly, read or write values, CloseKey
// (or let the object go). A key name starting with a backslash is absolute; otherwise it is
// below the key that is open.
#pragma once

#include "framework/classes.h"
#include "platform/registry.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tandem {

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegistry : public TObject {
public:
    TRegistry() = default;
    RegHive RootKey = RegHive::CurrentUser;

    // False when the key does not exist and may not be created (or cannot be).
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    const std::string& CurrentPath() const { return path_; }
    bool KeyExists(const std::string& key) const;
    bool ValueExists(const std::string& name) const;

    // Missing values and values of another type raise ERegistryException, as a failed read
    // of the registry does; the Def forms answer `def` instead.
    std::int32_t ReadInteger(const std::string& name) const;
    std::int32_t ReadIntegerDef(const std::string& name, std::int32_t def) const;
    bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
    // A missing value reads as the empty string; one of another type raises.
    std::u16string ReadString(const std::string& name) const;

    // Raise ERegistryException when the key is read-only or the store cannot be written.
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteString(const std::string& name, const std::u16string& value);
    bool DeleteValue(const std::string& name);

private:
    std::string Resolve(const std::string& key) const;
    void NeedWritable(const std::string& name) const;
    std::string path_;
    bool open_ = false;
    bool readOnly_ = false;
};

} // namespace tandem
