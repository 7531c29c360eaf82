// The LADSPA library's run under the real-time sanitizer: its entry is marked non-blocking in
// this build, so an allocation, lock or system call anywhere below it aborts the process.
// Blocks whose controls did not change neither allocate nor lock; a changed control takes the
// plug-in's settings lock, which is why the descriptor claims no hard real-time capability.
#include <gtest/gtest.h>
#include <ladspa.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

class RealTime : public ::testing::Test {
protected:
    // A folder of its own with the library and TandemPlug in its companion folder.
    void SetUp() override {
        namespace fs = std::filesystem;
        folder_ = fs::temp_directory_path() /
                  ("tandem-ladspa-rt-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_ / "tandem-plain-filter");
        // A copy: the library finds its folder from its own file, links resolved.
        fs::copy_file(TANDEM_LADSPA_LIBRARY, folder_ / "tandem_plain_filter.so");
        fs::create_symlink(TANDEM_PLUGIN_PATH, folder_ / "tandem-plain-filter" / "TandemPlug.so");
        module_ = dlopen((folder_ / "tandem_plain_filter.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        const auto entry =
            reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(module_, "ladspa_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor_ = entry(0);
        ASSERT_NE(descriptor_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) dlclose(module_);
        std::filesystem::remove_all(folder_);
    }

    // Blocks of random lengths (0 included); before block `change` (if any) a new frequency.
    void Drive(int change) {
        LADSPA_Handle instance = descriptor_->instantiate(descriptor_, 48000);
        ASSERT_NE(instance, nullptr);
        std::vector<float> l(5000), r(5000), outL(5000), outR(5000);
        // The plug-in's own defaults, so that the first block has nothing to send either.
        LADSPA_Data controls[5] = {1, 1457.0751f, 3.2192383f, 5.765625f, 1};
        std::mt19937 random(3);
        for (float& s : l)
            s = static_cast<float>(random() % 2001) / 1000.0f - 1.0f;
        r = l;
        descriptor_->connect_port(instance, 0, l.data());
        descriptor_->connect_port(instance, 1, r.data());
        descriptor_->connect_port(instance, 2, outL.data());
        descriptor_->connect_port(instance, 3, outR.data());
        for (unsigned long p = 0; p < 5; ++p)
            descriptor_->connect_port(instance, 4 + p, &controls[p]);
        descriptor_->activate(instance);
        for (int block = 0; block < 300; ++block) {
            if (block == change) controls[1] = 2000;
            descriptor_->run(instance, random() % 5000);
            descriptor_->run_adding(instance, random() % 5000);
        }
        descriptor_->cleanup(instance);
    }

    std::filesystem::path folder_;
    void* module_ = nullptr;
    const LADSPA_Descriptor* descriptor_ = nullptr;
};

TEST_F(RealTime, RunNeitherAllocatesNorLocksWhileTheControlsStay) {
    EXPECT_FALSE(LADSPA_IS_HARD_RT_CAPABLE(descriptor_->Properties));
    Drive(-1);
}

TEST_F(RealTime, AChangedControlTakesThePlugInsLock) {
    EXPECT_DEATH(Drive(100), "RealtimeSanitizer.*pthread_mutex_lock");
}

} // namespace
