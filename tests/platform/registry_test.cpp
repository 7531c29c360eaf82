/*
 * Checks reading and writing of registry values kept as .reg text files, one file per hive. The
 * read tests place a file in a temporary folder and then query it through the Reg functions; the
 * last test also writes through them and reads the result back. Malformed or mismatched data must
 * give an empty result, not an error.
 */
#include "platform/registry.h"
#include "tests/support/temp_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tandem {
namespace {

class Registry : public ::testing::Test {
protected:
    void Write(const std::string& text, const char* file = "HKCU.reg") {
        // Binary mode keeps line ends and UTF-16 bytes exactly as given. The temporary stream
        // closes at the end of the statement, so the file is complete before the first read.
        std::ofstream(dir_ / file, std::ios::binary) << text;
    }
    // Must be declared before `dir_`, which is initialised from it and refers to its folder.
    test::TempRegistry registry_{"tandem-registry"};
    const std::filesystem::path& dir_ = registry_.Dir();
};

// The hive is not part of the path; it is passed separately as a RegHive.
constexpr const char* kKey = "Software\\Corvane\\Shared\\General";

TEST_F(Registry, ReadsEveryValueTypeOfTheExportFormat) {
    Write("Windows Registry Editor Version 5.00\r\n\r\n"
          "[HKEY_CURRENT_USER\\Software\\Corvane\\Shared\\General]\r\n"
          "\"Name\"=\"quoted \\\"text\\\" and C:\\\\path\"\r\n"
          "\"Count\"=dword:0000002a\r\n"
          "\"Blob\"=hex:01,02,\\\r\n"
          "  ff\r\n"
          "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
          "\"Big\"=hex(b):01,00,00,00,00,00,00,80\r\n"
          "@=\"default value\"\r\n");
    // The file spells it "Name"; lookups of values, and of keys in the next check, ignore case.
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, kKey, "name"), u"quoted \"text\" and C:\\path");
    EXPECT_EQ(RegReadDWord(RegHive::CurrentUser, "software\\corvane\\shared\\general", "COUNT"),
              42u);
    const auto blob = RegRead(RegHive::CurrentUser, kKey, "Blob");
    ASSERT_TRUE(blob);
    // The backslash at the end of the first hex line continues the value on the next one, giving
    // three bytes.
    EXPECT_EQ(blob->bytes, (std::vector<std::uint8_t>{1, 2, 0xff}));
    // The text keeps its percent signs, since reading does not expand variables, and the closing
    // NUL is dropped.
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, kKey, "Expand"), u"%A%");
    // The bytes are little-endian: the first, 01, is the lowest and the last, 80, the highest.
    EXPECT_EQ(RegRead(RegHive::CurrentUser, kKey, "Big")->number, 0x8000000000000001ull);
    // An empty name means the key's default value, which the file writes as @.
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, kKey, ""), u"default value");
    EXPECT_TRUE(RegKeyExists(RegHive::CurrentUser, kKey));
    // Names come back in file order and with the file's spelling.
    EXPECT_EQ(RegValueNames(RegHive::CurrentUser, kKey),
              (std::vector<std::string>{"Name", "Count", "Blob", "Expand", "Big", ""}));
    EXPECT_TRUE(RegValueNames(RegHive::CurrentUser, "Software\\Nowhere").empty());
    EXPECT_FALSE(RegKeyExists(RegHive::LocalMachine, kKey));
}

TEST_F(Registry, WrongTypesAndMissingValuesGiveNothing) {
    Write("Windows Registry Editor Version "
          "5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Shared\\General]\n"
          "\"Text\"=\"12\"\n\"Number\"=dword:00000001\n\"Short\"=hex(4):01,02\n");
    // The string "12" is not converted to a number.
    EXPECT_FALSE(RegReadDWord(RegHive::CurrentUser, kKey, "Text"));
    EXPECT_FALSE(RegReadString(RegHive::CurrentUser, kKey, "Number"));
    EXPECT_FALSE(RegReadDWord(RegHive::CurrentUser, kKey, "Short")) << "a dword of 2 bytes";
    EXPECT_FALSE(RegReadString(RegHive::CurrentUser, kKey, "Absent"));
    EXPECT_FALSE(RegReadString(RegHive::CurrentUser, "Software\\Nowhere", "Text"));
    // The same name was absent as a string only after the file went away, so a read must not
    // answer from contents loaded earlier.
    std::filesystem::remove(dir_ / "HKCU.reg");
    EXPECT_FALSE(RegReadString(RegHive::CurrentUser, kKey, "Text")) << "no file at all";
}

TEST_F(Registry, BrokenLinesAreSkippedAndTheRestIsKept) {
    // The header without a closing bracket also ends the key before it, so "LostKey" is dropped
    // and not attached to that key. "TooLong" has nine hex digits, one more than 32 bits can hold.
    Write("Windows Registry Editor Version 5.00\n\n"
          "\"Orphan\"=\"before any key\"\n"
          "[HKEY_CURRENT_USER\\Software\\Corvane\\Shared\\General]\n"
          "\"Good1\"=\"a\"\n"
          "\"Unclosed=\"b\"\n"
          "\"NoEquals\" \"c\"\n"
          "\"BadDword\"=dword:xyz\n"
          "\"TooLong\"=dword:123456789\n"
          "\"BadHex\"=hex:zz\n"
          "\"BadKind\"=hex(q):00\n"
          "[HKEY_CURRENT_USER\\Software\\Corvane\\Shared\\General\n"
          "\"LostKey\"=\"d\"\n"
          "[HKEY_CURRENT_USER\\Software\\Corvane\\Shared\\General]\n"
          "; a comment\n"
          "\"Good2\"=dword:00000007\n"
          "[HKEY_CLASSES_ROOT\\Other]\n"
          "\"Elsewhere\"=\"e\"\n");
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, kKey, "Good1"), u"a");
    EXPECT_EQ(RegReadDWord(RegHive::CurrentUser, kKey, "Good2"), 7u);
    for (const char* name : {"Orphan", "Unclosed", "NoEquals", "BadDword", "TooLong", "BadHex",
                             "BadKind", "LostKey", "Elsewhere"}) {
        SCOPED_TRACE(name);
        // RegRead accepts any type, so an empty result means the value was not stored at all, not
        // that its type was wrong.
        EXPECT_FALSE(RegRead(RegHive::CurrentUser, kKey, name));
    }
}

TEST_F(Registry, ReadsTheUtf16FilesRegeditWrites) {
    const std::u16string text = u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_LOCAL_MACHINE\\Software\\Corvane\\Shared\\Paths]\r\n"
                                u"\"Shared DLLs\"=\"C:\\\\Programme\\\\Gem\u00fcse\\\\\"\r\n";
    std::string bytes;
    for (char16_t c : text) {
        // Low byte first makes this UTF-16LE, and the leading U+FEFF becomes the bytes FF FE.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    Write(bytes, "HKLM.reg");
    EXPECT_EQ(
        RegReadString(RegHive::LocalMachine, "Software\\Corvane\\Shared\\Paths", "Shared DLLs"),
        u"C:\\Programme\\Gem\u00fcse\\");
}

TEST_F(Registry, WritesRoundTripAndKeepOtherValues) {
    Write("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"
          "\"Keep\"=\"me\"\n");
    // The initialisers are type, text, number and bytes, in that order; a value fills just the one
    // its type uses.
    RegValue text{RegValue::Type::String, u"back\\slash \"quote\" \u00e9", 0, {}};
    RegValue number{RegValue::Type::DWord, {}, 0xdeadbeef, {}};
    RegValue blob{RegValue::Type::Binary, {}, 0, {0, 1, 254, 255}};
    // The length is given because the text contains a NUL: 3 + 1 + 3 characters. Without it the
    // string would end after "one".
    RegValue multi{RegValue::Type::MultiString, std::u16string(u"one\0two", 7), 0, {}};
    ASSERT_TRUE(RegWrite(RegHive::CurrentUser, kKey, "Text", text));
    ASSERT_TRUE(RegWrite(RegHive::CurrentUser, kKey, "Number", number));
    ASSERT_TRUE(RegWrite(RegHive::CurrentUser, kKey, "Blob", blob));
    ASSERT_TRUE(RegWrite(RegHive::CurrentUser, kKey, "Multi", multi));
    // Differs from "Number" in case alone, so it must replace 0xdeadbeef and not add a second
    // value.
    ASSERT_TRUE(RegWrite(RegHive::CurrentUser, kKey, "number", {RegValue::Type::DWord, {}, 5, {}}));
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, kKey, "Text"), text.text);
    EXPECT_EQ(RegReadDWord(RegHive::CurrentUser, kKey, "Number"), 5u) << "names ignore case";
    EXPECT_EQ(RegRead(RegHive::CurrentUser, kKey, "Blob")->bytes, blob.bytes);
    EXPECT_EQ(RegRead(RegHive::CurrentUser, kKey, "Multi")->text, multi.text);
    // This key was in the file before the writes, which must carry it over.
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, "Software\\Other", "Keep"), u"me");
    EXPECT_TRUE(RegDeleteValue(RegHive::CurrentUser, kKey, "Text"));
    EXPECT_FALSE(RegRead(RegHive::CurrentUser, kKey, "Text"));
    // Deleting a value that is no longer there reports false.
    EXPECT_FALSE(RegDeleteValue(RegHive::CurrentUser, kKey, "Text"));
}

} // namespace
} // namespace tandem
