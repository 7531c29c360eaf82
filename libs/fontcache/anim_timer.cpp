#include "libs/fontcache/anim_timer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace fontcache {
namespace {

struct Step {
    TAnimStepFn fn;
    void* object;
    bool removed;
};

struct Timer {
    TAnimTimer abi; // first: the object callers hold
    std::vector<Step> steps;
    int interval = 16;
    int periods = 1;
    bool ticking = false;
    bool have_last = false;
    double last_ms = 0;
};

// The object pointer callers hold is the address of the first member.
static_assert(std::is_standard_layout_v<Timer>);

Timer* Self(TAnimTimer* t) {
    return reinterpret_cast<Timer*>(t);
}

// A removal during a tick only marks the entry; the tick compacts the list afterwards, so
// the loop never skips or repeats a step.
void Compact(Timer* t) {
    std::erase_if(t->steps, [](const Step& s) { return s.removed; });
}

int32_t TANDEM_CALL Release(TAnimTimer*) {
    return 0;
}
int32_t TANDEM_CALL Periods(TAnimTimer* t) {
    return Self(t)->periods;
}
int32_t TANDEM_CALL Interval(TAnimTimer* t) {
    return Self(t)->interval;
}
int32_t TANDEM_CALL StepCount(TAnimTimer* t) {
    const auto& steps = Self(t)->steps;
    return static_cast<int32_t>(
        std::count_if(steps.begin(), steps.end(), [](const Step& s) { return !s.removed; }));
}
int32_t TANDEM_CALL Reserved(TAnimTimer*) {
    return 0;
}

void TANDEM_CALL SetInterval(TAnimTimer* t, int32_t ms) {
    Self(t)->interval = std::clamp(ms, 1, 1000);
}

void TANDEM_CALL Tick(TAnimTimer* abi, double now_ms) {
    Timer* t = Self(abi);
    if (t->ticking) return; // a step that pumps messages must not re-enter the list
    // Late frames are made up by the steps themselves (they repeat their decay Periods
    // times); the count is bounded so a long stall does not turn into a jump of minutes.
    int periods = 1;
    if (t->have_last && std::isfinite(now_ms)) {
        const double elapsed = (now_ms - t->last_ms) / t->interval;
        if (elapsed > 1.5) periods = static_cast<int>(std::min(std::lround(elapsed), 32L));
    }
    if (std::isfinite(now_ms)) {
        t->last_ms = now_ms;
        t->have_last = true;
    }
    t->periods = periods;
    t->ticking = true;
    // Steps added during the tick run from the next one.
    const std::size_t count = t->steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (t->steps[i].removed) continue;
        const Step step = t->steps[i];
        step.fn(step.object);
    }
    t->ticking = false;
    t->periods = 1;
    Compact(t);
    if (t->steps.empty()) t->have_last = false;
}

int32_t TANDEM_CALL Add(TAnimTimer* abi, TAnimStepFn fn, void* object) {
    Timer* t = Self(abi);
    if (!fn) return 0;
    for (Step& s : t->steps) {
        if (s.fn == fn && s.object == object) {
            if (!s.removed) return 2;
            s.removed = false; // withdrawn and registered again within one tick
            return 1;
        }
    }
    t->steps.push_back({fn, object, false});
    return 1;
}

int32_t TANDEM_CALL Remove(TAnimTimer* abi, TAnimStepFn fn, void* object) {
    Timer* t = Self(abi);
    for (Step& s : t->steps) {
        if (s.fn == fn && s.object == object && !s.removed) {
            s.removed = true;
            if (!t->ticking) Compact(t);
            return 1;
        }
    }
    return 0;
}

int32_t TANDEM_CALL RemoveAll(TAnimTimer* abi, void* object) {
    Timer* t = Self(abi);
    bool any = false;
    for (Step& s : t->steps) {
        if (s.object == object && !s.removed) {
            s.removed = true;
            any = true;
        }
    }
    if (!t->ticking) Compact(t);
    return any ? 1 : 0;
}

const TAnimTimerOps kOps = {Release,  Periods,  Interval, StepCount, SetInterval, Tick,
                            Reserved, Reserved, Add,      Remove,    RemoveAll};

} // namespace

TAnimTimer* CreateAnimTimer() {
    auto* t = new Timer;
    t->abi.Ops = &kOps;
    return &t->abi;
}

void DestroyAnimTimer(TAnimTimer* timer) {
    delete Self(timer);
}

TAnimTimer* SharedAnimTimer() {
    // Never freed: controls may withdraw their steps while the process unloads.
    static TAnimTimer* timer = CreateAnimTimer();
    return timer;
}

} // namespace fontcache
