#include "framework/classes.h"

#include "platform/catalogue.h"
#include "platform/window.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tandem {

namespace {

struct SyncCall {
    std::function<void()> call;
    bool wait = false;
    bool done = false;
};

std::mutex g_syncMutex;
std::condition_variable g_syncDone;
std::deque<std::shared_ptr<SyncCall>> g_syncCalls;
std::thread::id g_mainThread;
std::uint64_t g_mainThreadQueue = 0;

bool IsMainThread() {
    std::lock_guard lock(g_syncMutex);
    return g_mainThread == std::this_thread::get_id();
}

void Enqueue(std::function<void()> call, bool wait) {
    if (IsMainThread()) {
        call();
        return;
    }
    auto c = std::make_shared<SyncCall>();
    c->call = std::move(call);
    c->wait = wait;
    std::uint64_t queue;
    {
        std::lock_guard lock(g_syncMutex);
        g_syncCalls.push_back(c);
        queue = g_mainThreadQueue;
    }
    // Wakes a main thread that waits for messages.
    if (queue) PostThreadMessage(queue, WM_NULL, 0, 0);
    if (!wait) return;
    std::unique_lock lock(g_syncMutex);
    g_syncDone.wait(lock, [&] { return c->done; });
}

} // namespace

void SetMainThread() {
    const std::uint64_t queue = GetCurrentThreadId();
    std::lock_guard lock(g_syncMutex);
    g_mainThread = std::this_thread::get_id();
    g_mainThreadQueue = queue;
}

void Synchronize(std::function<void()> call) {
    Enqueue(std::move(call), true);
}
void Queue(std::function<void()> call) {
    Enqueue(std::move(call), false);
}

bool CheckSynchronize() {
    {
        std::lock_guard lock(g_syncMutex);
        if (g_mainThread == std::thread::id()) {
            g_mainThread = std::this_thread::get_id();
        } else if (g_mainThread != std::this_thread::get_id()) {
            return false;
        }
    }
    if (!g_mainThreadQueue) SetMainThread();
    bool ran = false;
    while (true) {
        std::shared_ptr<SyncCall> c;
        {
            std::lock_guard lock(g_syncMutex);
            if (g_syncCalls.empty()) break;
            c = g_syncCalls.front();
            g_syncCalls.pop_front();
        }
        ran = true;
        try {
            c->call();
        } catch (...) {
            // A failing call must still release its waiting thread.
        }
        {
            std::lock_guard lock(g_syncMutex);
            c->done = true;
        }
        g_syncDone.notify_all();
    }
    return ran;
}

TShiftState KeysToShiftState(WPARAM keys) {
    TShiftState s = 0;
    if (keys & MK_SHIFT) s |= ssShift;
    if (keys & MK_CONTROL) s |= ssCtrl;
    if (keys & MK_LBUTTON) s |= ssLeft;
    if (keys & MK_RBUTTON) s |= ssRight;
    if (keys & MK_MBUTTON) s |= ssMiddle;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

TShiftState KeyboardShiftState() {
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    deleting_ = true;
    Destroying();
    // Those who asked hear of it first, while this object is still whole.
    while (!freeNotifies_.empty()) {
        TComponent* c = freeNotifies_.back();
        freeNotifies_.pop_back();
        c->RemoveFreeNotification(this);
        c->Notification(this, TOperation::opRemove);
    }
    // Owned components, last first. One that is busy with its own event leaves on its own.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        c->owner_ = nullptr;
        c->Free();
    }
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->owner_ == this) return;
    if (c->owner_) c->owner_->RemoveComponent(c);
    components_.push_back(c);
    c->owner_ = this;
    Notification(c, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it == components_.end()) return;
    Notification(c, TOperation::opRemove);
    it = std::find(components_.begin(), components_.end(),
                   c); // the notification may change the list
    if (it != components_.end()) components_.erase(it);
    c->owner_ = nullptr;
}

TComponent* TComponent::FindComponent(const std::u16string& name) const {
    for (TComponent* c : components_)
        if (c->Name == name) return c;
    return nullptr;
}

void TComponent::FreeNotification(TComponent* c) {
    if (!c || c == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), c) == freeNotifies_.end())
        freeNotifies_.push_back(c);
    if (std::find(c->freeNotifies_.begin(), c->freeNotifies_.end(), this) == c->freeNotifies_.end())
        c->freeNotifies_.push_back(this);
    c->state_ |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* c) {
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), c),
                        freeNotifies_.end());
    if (c)
        c->freeNotifies_.erase(std::remove(c->freeNotifies_.begin(), c->freeNotifies_.end(), this),
                               c->freeNotifies_.end());
}

void TComponent::Notification(TComponent* c, TOperation op) {
    if (op == TOperation::opRemove && c) RemoveFreeNotification(c);
    // Copy: a handler may free components of this list.
    std::vector<TComponent*> list = components_;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (std::find(components_.begin(), components_.end(), *it) != components_.end())
            (*it)->Notification(c, op);
}

void TComponent::EndLoading() {
    state_ &= ~(csLoading | csReading);
    Loaded();
    for (TComponent* c : std::vector<TComponent*>(components_))
        if (c->state_ & csLoading) c->EndLoading();
}

void TComponent::Free() {
    if (deleting_) return; // already on its way out
    if (busy_ > 0) {
        if (freePending_) return;
        freePending_ = true;
        state_ |= csDestroying;
        FreeDeferred();
        return;
    }
    DeleteNow();
}

void TComponent::DeleteNow() {
    deleting_ = true;
    // Handlers here may free the component again; deleting_ makes that a no-op.
    BeforeDestruction();
    delete this;
}

TComponent::BusyScope::~BusyScope() {
    // Messages the dying object still hears while it goes (its window's WM_DESTROY) open
    // scopes of their own; only the outermost one of a deferred free deletes, and once.
    if (--c_->busy_ == 0 && c_->freePending_ && !c_->deleting_) c_->DeleteNow();
}

namespace {
void TranslateTree(TComponent* c, const TTextTranslator& translate) {
    c->TranslateTexts(translate);
    // By index: a handler of a changed text may add or free components meanwhile.
    for (int i = 0; i < c->ComponentCount(); ++i)
        TranslateTree(c->Components(i), translate);
}
} // namespace

void TranslateComponent(TComponent* root, const std::string& domain) {
    if (!root) return;
    MessageCatalogue& catalogue = Catalogue();
    catalogue.Domain(domain); // loads it, or again when the language changed
    TranslateTree(root, [&](const std::u16string& text) {
        return text.empty() ? text : catalogue.Translate(domain, text);
    });
}

} // namespace tandem
