// The wrapper's threads as a real-time host runs them: run on an audio thread, the worker's
// requests on a worker thread, and state saves from a third thread, all at once (save may run
// beside run and work). Under the thread sanitizer this shows any race; in every build it
// shows that no control change is lost when the worker refuses requests or runs them late.
#include "lv2/ports.h"
#include "tests/lv2/wrapper_fixture.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace tandem::test {
namespace {

// A worker thread that keeps the request's pointer, as some hosts do, and refuses requests
// while it is closed and six in a row now and then afterwards: run asks again on the next
// blocks and, from the fourth refusal on, applies the settings itself, beside the worker and
// the saves.
class WorkQueue {
public:
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                      const void* data) {
        auto& self = *static_cast<WorkQueue*>(handle);
        std::lock_guard guard(self.lock_);
        if (!self.open_ || ++self.asked_ % 16 < 6) {
            ++self.refused_;
            return LV2_WORKER_ERR_NO_SPACE;
        }
        self.items_.push_back({size, data});
        self.ready_.notify_one();
        return LV2_WORKER_SUCCESS;
    }

    // Worker thread: carries out requests until `stop` and the queue is empty.
    void Serve(const LV2_Worker_Interface* work, LV2_Handle instance,
               const std::atomic<bool>& stop) {
        std::unique_lock guard(lock_);
        open_ = true;
        for (;;) {
            ready_.wait_for(guard, std::chrono::milliseconds(1));
            while (!items_.empty()) {
                const Item item = items_.front();
                items_.pop_front();
                guard.unlock();
                work->work(instance, nullptr, nullptr, item.size, item.data);
                guard.lock();
            }
            if (stop) return;
        }
    }
    int Refused() {
        std::lock_guard guard(lock_);
        return refused_;
    }

private:
    struct Item {
        std::uint32_t size;
        const void* data;
    };
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Item> items_;
    bool open_ = false;
    int asked_ = 0;
    int refused_ = 0;
};

struct Record {
    std::uint8_t bytes[64] = {};
    std::size_t size = 0;
};

LV2_State_Status Store(LV2_State_Handle handle, std::uint32_t, const void* value, std::size_t size,
                       std::uint32_t, std::uint32_t) {
    auto& record = *static_cast<Record*>(handle);
    if (size > sizeof record.bytes) return LV2_STATE_ERR_UNKNOWN;
    std::memcpy(record.bytes, value, size);
    record.size = size;
    return LV2_STATE_SUCCESS;
}

std::int32_t Value(const Record& r, int i) {
    std::int32_t v;
    std::memcpy(&v, r.bytes + 4 + 4 * i, 4);
    return v;
}

using WrapperThreads = WrapperFixture;

TEST_F(WrapperThreads, RunWorkAndSaveAtOnceLoseNoChange) {
    WorkQueue queue;
    LV2_Worker_Schedule schedule = {&queue, &WorkQueue::Schedule};
    const LV2_Feature mapFeature = {LV2_URID__map, &map_};
    const LV2_Feature scheduleFeature = {LV2_WORKER__schedule, &schedule};
    const LV2_Feature* features[] = {&mapFeature, &scheduleFeature, nullptr};
    LV2_Handle instance = Instantiate(features);
    ASSERT_NE(instance, nullptr);
    const auto* work = static_cast<const LV2_Worker_Interface*>(Extension(LV2_WORKER__interface));
    const auto* state = static_cast<const LV2_State_Interface*>(Extension(LV2_STATE__interface));

    std::vector<float> audio(4 * 256, 0.25f);
    for (std::uint32_t p = InL; p <= OutR; ++p)
        descriptor_->connect_port(instance, p, audio.data() + 256 * p);
    float controls[5] = {1, 1457, 3.2f, 5.8f, 1};
    for (std::uint32_t p = 0; p < 5; ++p)
        descriptor_->connect_port(instance, Type + p, &controls[p]);
    descriptor_->activate(instance);

    std::mt19937 random(9);
    const auto render = [&] {
        controls[random() % 4] = static_cast<float>(random() % 16000);
        controls[4] = static_cast<float>(random() % 2);
        descriptor_->run(instance, 256);
    };
    // The first blocks go before the worker runs: the queue refuses requests on every machine,
    // however fast its worker thread would have been, until run applies the settings itself.
    for (int block = 0; block < 8; ++block)
        render();
    ASSERT_GT(queue.Refused(), 0) << "no request was refused: the retry would go untested";
    std::atomic<bool> stop{false};
    std::thread worker([&] { queue.Serve(work, instance, stop); });
    std::thread saver([&] {
        const LV2_Feature* saveFeatures[] = {&mapFeature, nullptr};
        while (!stop) {
            Record record;
            EXPECT_EQ(state->save(instance, Store, &record, 0, saveFeatures), LV2_STATE_SUCCESS);
            EXPECT_EQ(record.size, 21u);
        }
    });
    for (int block = 0; block < 3000; ++block)
        render();
    // Changes refused or still waiting go again with the next blocks.
    for (int block = 0; block < 50; ++block) {
        descriptor_->run(instance, 256);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    worker.join();
    saver.join();

    Record last;
    const LV2_Feature* saveFeatures[] = {&mapFeature, nullptr};
    ASSERT_EQ(state->save(instance, Store, &last, 0, saveFeatures), LV2_STATE_SUCCESS);
    for (int i = 0; i < kParamCount; ++i) {
        SCOPED_TRACE(kParams[i].name);
        EXPECT_EQ(Value(last, i), lv2::NearestRaw(i, controls[i]));
    }
    EXPECT_EQ(last.bytes[20], controls[4] > 0.5f ? 1 : 0);
    descriptor_->cleanup(instance);
}

} // namespace
} // namespace tandem::test
