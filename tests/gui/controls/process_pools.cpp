// The scratch bitmaps and the repeat timer the controls use are process-wide and live until
// the library shuts down; a test program frees them once its tests are done, so that the
// leak checker reports only real leaks.
#include "graphics/dib.h"
#include "services/quick_timers.h"

#include <gtest/gtest.h>

namespace {

class ProcessPools : public ::testing::Environment {
public:
    void TearDown() override {
        tandem::FreeSharedTimer();
        tandem::FreeTempDIBs();
    }
};

[[maybe_unused]] ::testing::Environment* const g_pools =
    ::testing::AddGlobalTestEnvironment(new ProcessPools);

} // namespace
