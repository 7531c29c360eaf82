// The wrapper's run under the real-time sanitizer: its entry is marked non-blocking in this
// build, so an allocation, lock or system call anywhere below it aborts the process. With the
// host's worker, control changes leave run as requests, also while the worker's queue is full
// for a block or two; without a worker, or with one that keeps refusing or never runs, run
// carries them out itself, under the plug-in's settings lock, and the sanitizer must see that.
#include "tests/lv2/wrapper_fixture.h"

#include <lv2/worker/worker.h>

#include <random>
#include <vector>

namespace {

// What the host's worker does with a request.
enum class Answer { Runs, RefusesEveryOther, Refuses, NeverRuns };

// Requests land in room set aside beforehand and are carried out between blocks.
struct Worker {
    std::uint8_t data[256][32];
    std::uint32_t sizes[256];
    std::uint32_t count = 0;
    Answer answer = Answer::Runs;
    std::uint32_t asked = 0;
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                      const void* data) {
        auto& self = *static_cast<Worker*>(handle);
        if (self.answer == Answer::NeverRuns) return LV2_WORKER_SUCCESS;
        const bool refuse = self.answer == Answer::Refuses ||
                            (self.answer == Answer::RefusesEveryOther && ++self.asked % 2 == 0);
        if (refuse || self.count == 256 || size > 32) return LV2_WORKER_ERR_NO_SPACE;
        std::memcpy(self.data[self.count], data, size);
        self.sizes[self.count++] = size;
        return LV2_WORKER_SUCCESS;
    }
};

class RealTime : public tandem::test::WrapperFixture {
protected:
    // Runs blocks of random lengths (0 included) with a control change before most of them.
    void Drive(bool withWorker, Answer answer = Answer::Runs) {
        Worker worker;
        worker.answer = answer;
        LV2_Worker_Schedule schedule = {&worker, &Worker::Schedule};
        const LV2_Feature mapFeature = {LV2_URID__map, &map_};
        const LV2_Feature scheduleFeature = {LV2_WORKER__schedule, &schedule};
        const LV2_Feature* features[] = {&mapFeature, withWorker ? &scheduleFeature : nullptr,
                                         nullptr};
        LV2_Handle instance = Instantiate(features);
        ASSERT_NE(instance, nullptr);
        std::vector<float> l(5000), r(5000), outL(5000), outR(5000);
        float controls[5] = {1, 1457, 3.2f, 5.8f, 1};
        std::mt19937 random(3);
        for (float& s : l)
            s = static_cast<float>(random() % 2001) / 1000.0f - 1.0f;
        r = l;
        descriptor_->connect_port(instance, InL, l.data());
        descriptor_->connect_port(instance, InR, r.data());
        descriptor_->connect_port(instance, OutL, outL.data());
        descriptor_->connect_port(instance, OutR, outR.data());
        for (std::uint32_t p = 0; p < 5; ++p)
            descriptor_->connect_port(instance, Type + p, &controls[p]);
        descriptor_->activate(instance);
        const auto* work =
            static_cast<const LV2_Worker_Interface*>(Extension(LV2_WORKER__interface));
        for (int block = 0; block < 300; ++block) {
            controls[random() % 4] = static_cast<float>(random() % 20000) / 10.0f;
            controls[4] = block % 7 < 3 ? 0.0f : 1.0f; // "Center" off and on again
            descriptor_->run(instance, static_cast<std::uint32_t>(random() % 5000));
            for (std::uint32_t i = 0; i < worker.count; ++i)
                work->work(instance, nullptr, nullptr, worker.sizes[i], worker.data[i]);
            worker.count = 0;
        }
        descriptor_->deactivate(instance);
        descriptor_->cleanup(instance);
    }
};

TEST_F(RealTime, RunNeitherAllocatesNorLocksWithTheHostsWorker) {
    Drive(true);
}

TEST_F(RealTime, AQueueFullNowAndThenIsOnlyRetried) {
    Drive(true, Answer::RefusesEveryOther);
}

TEST_F(RealTime, WithoutAWorkerRunTakesThePlugInsLock) {
    EXPECT_DEATH(Drive(false), "RealtimeSanitizer.*pthread_mutex_lock");
}

TEST_F(RealTime, WithAWorkerThatKeepsRefusingRunTakesThePlugInsLock) {
    EXPECT_DEATH(Drive(true, Answer::Refuses), "RealtimeSanitizer.*pthread_mutex_lock");
}

TEST_F(RealTime, WithAWorkerThatNeverRunsRunTakesThePlugInsLock) {
    EXPECT_DEATH(Drive(true, Answer::NeverRuns), "RealtimeSanitizer.*pthread_mutex_lock");
}

} // namespace
