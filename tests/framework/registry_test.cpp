/*
 * Values are written through one registry object and read back through another, on a temporary
 * registry that the fixture holds for each test. A path counts from the key that is open, unless
 * it starts with a backslash, which makes it absolute. The second test covers the failures, which
 * are told in three ways: by a false result, by a default or empty value, or by an exception.
 */
#include "framework/registry.h"

#include <gtest/gtest.h>

#include "tests/support/temp_registry.h"

namespace tandem {
namespace {

class RegistryObject : public ::testing::Test {
protected:
    test::TempRegistry registry_{"tandem-tregistry"};
};

TEST_F(RegistryObject, WritesAndReadsBackBelowRelativeAndAbsoluteKeys) {
    TRegistry reg;
    // The second argument allows missing keys to be created, here several levels at once.
    ASSERT_TRUE(reg.OpenKey("Software\\Corvane", true));
    ASSERT_TRUE(reg.OpenKey("Shared\\General", true)) << "relative to the open key";
    EXPECT_EQ(reg.CurrentPath(), "Software\\Corvane\\Shared\\General");
    reg.WriteInteger("Main PPI", 144);
    reg.WriteString("Name", u"Plain");
    reg.WriteBool("High Visibility", true);
    reg.CloseKey();

    // A fresh object has no key open and none of the first one's state, so the values must come
    // from the registry itself.
    TRegistry again;
    ASSERT_TRUE(again.OpenKeyReadOnly("\\Software\\Corvane\\Shared\\General"));
    EXPECT_EQ(again.ReadInteger("Main PPI"), 144);
    EXPECT_EQ(again.ReadString("Name"), u"Plain");
    EXPECT_TRUE(again.ReadBool("High Visibility"));
    EXPECT_TRUE(again.ValueExists("Name"));
    EXPECT_FALSE(again.ValueExists("Missing"));
}

TEST_F(RegistryObject, MissingAndMistypedValuesAndReadOnlyKeysGiveDefinedAnswers) {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Nowhere"));
    EXPECT_FALSE(reg.OpenKey("Software\\Nowhere", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Corvane\\Shared\\General", true));
    reg.WriteString("Text", u"12");
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
    // A string of digits is not converted; the type stored has to match the one asked for.
    EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
    EXPECT_EQ(reg.ReadIntegerDef("Missing", 7), 7);
    // A missing string reads as empty, while a missing integer throws unless a default is given.
    EXPECT_EQ(reg.ReadString("Missing"), u"");
    reg.WriteInteger("Number", -1);
    EXPECT_EQ(reg.ReadInteger("Number"), -1);
    EXPECT_THROW(reg.ReadString("Number"), ERegistryException);

    // The object still has a key open, so the path needs its leading backslash. Opening it this
    // way replaces the writable key: writing then throws, and deleting only answers false.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Corvane\\Shared\\General"));
    EXPECT_THROW(reg.WriteInteger("Number", 1), ERegistryException);
    EXPECT_FALSE(reg.DeleteValue("Number"));
    reg.CloseKey();
    EXPECT_THROW(reg.WriteInteger("Number", 1), ERegistryException) << "no key open";
}

} // namespace
} // namespace tandem
