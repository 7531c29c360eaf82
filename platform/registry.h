// The registry: the real one on Windows; elsewhere a text store in the regedit export
// format ("Windows Registry Editor Version 5.00"), one file per hive:
//   current user:  $XDG_CONFIG_HOME/corvane/HKCU.reg  (~/.config when XDG_CONFIG_HOME is unset)
//   local machine: /etc/corvane/HKLM.reg
// TANDEM_REGISTRY_DIR points both to another folder (tests). Keys and value names compare
// case-insensitively. A broken line is skipped with a debug message; the other values stay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandem {

enum class RegHive { CurrentUser, LocalMachine };

struct RegValue {
    enum class Type { String, ExpandString, DWord, QWord, Binary, MultiString };
    Type type = Type::String;
    std::u16string text;             // String, ExpandString; MultiString joined with '\0'
    std::uint64_t number = 0;        // DWord, QWord
    std::vector<std::uint8_t> bytes; // Binary
};

// `key` is below the hive, with backslashes: "Software\\Corvane\\Shared\\Language".
std::optional<RegValue> RegRead(RegHive hive, const std::string& key, const std::string& name);
bool RegKeyExists(RegHive hive, const std::string& key);
// The names of a key's values, in the store's order; empty for a missing key.
std::vector<std::string> RegValueNames(RegHive hive, const std::string& key);

// Typed reads: a missing value, or one of another type or size, gives nullopt.
std::optional<std::u16string> RegReadString(RegHive hive, const std::string& key,
                                            const std::string& name);
std::optional<std::uint32_t> RegReadDWord(RegHive hive, const std::string& key,
                                          const std::string& name);

// Writes create the key; they return false when the store cannot be written.
bool RegWrite(RegHive hive, const std::string& key, const std::string& name, const RegValue& value);
bool RegDeleteValue(RegHive hive, const std::string& key, const std::string& name);

// The file behind a hive on the text store (empty on Windows).
std::string RegistryFile(RegHive hive);

} // namespace tandem
