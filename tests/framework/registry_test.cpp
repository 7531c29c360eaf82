#include "framework/registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace tandem {
namespace {

class RegistryObject : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tandem-tregistry-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        setenv("TANDEM_REGISTRY_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TANDEM_REGISTRY_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(RegistryObject, WritesAndReadsBackBelowRelativeAndAbsoluteKeys) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Corvane", true));
    ASSERT_TRUE(reg.OpenKey("Shared\\General", true)) << "relative to the open key";
    EXPECT_EQ(reg.CurrentPath(), "Software\\Corvane\\Shared\\General");
    reg.WriteInteger("Main PPI", 144);
    reg.WriteString("Name", u"Plain");
    reg.WriteBool("High Visibility", true);
    reg.CloseKey();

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
    EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
    EXPECT_EQ(reg.ReadIntegerDef("Missing", 7), 7);
    EXPECT_EQ(reg.ReadString("Missing"), u"");
    reg.WriteInteger("Number", -1);
    EXPECT_EQ(reg.ReadInteger("Number"), -1);
    EXPECT_THROW(reg.ReadString("Number"), ERegistryException);

    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Corvane\\Shared\\General"));
    EXPECT_THROW(reg.WriteInteger("Number", 1), ERegistryException);
    EXPECT_FALSE(reg.DeleteValue("Number"));
    reg.CloseKey();
    EXPECT_THROW(reg.WriteInteger("Number", 1), ERegistryException) << "no key open";
}

} // namespace
} // namespace tandem
