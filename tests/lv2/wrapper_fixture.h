// The wrapper library loaded as an LV2 host loads it, from a bundle folder of its own that
// holds just the wrapper and TandemPlug (symbolic links to the build's files).
#pragma once

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace tandem::test {

// A URID map over string literals (the wrapper maps only those).
inline LV2_URID MapLiteralUri(LV2_URID_Map_Handle, const char* uri) {
    static const char* seen[32];
    static LV2_URID count = 0;
    for (LV2_URID i = 0; i < count; ++i)
        if (std::strcmp(seen[i], uri) == 0) return i + 1;
    seen[count] = uri;
    return ++count;
}

class WrapperFixture : public ::testing::Test {
protected:
    enum Port : std::uint32_t { InL, InR, OutL, OutR, Type, Freq, Q, Gain, Center };

    void SetUp() override {
        bundle_ = std::filesystem::temp_directory_path() /
                  ("tandem-lv2-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(bundle_);
        std::filesystem::create_symlink(TANDEM_LV2_WRAPPER_PATH,
                                        bundle_ / "tandem-plain-filter.so");
        std::filesystem::create_symlink(TANDEM_PLUGIN_PATH, bundle_ / "TandemPlug.so");
        module_ = dlopen((bundle_ / "tandem-plain-filter.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module_, "lv2_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor_ = entry(0);
        ASSERT_NE(descriptor_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) dlclose(module_);
        std::filesystem::remove_all(bundle_);
    }

    LV2_Handle Instantiate(const LV2_Feature* const* features) const {
        return descriptor_->instantiate(descriptor_, 48000, (bundle_.string() + "/").c_str(),
                                        features);
    }
    const void* Extension(const char* uri) const { return descriptor_->extension_data(uri); }

    LV2_URID_Map map_ = {nullptr, MapLiteralUri};
    std::filesystem::path bundle_;
    void* module_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
};

} // namespace tandem::test
