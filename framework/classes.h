// The object model of the GUI framework: objects, components with owners, messages and
// the shift state of input events.
//
// Components: an owner frees what it owns when it is freed, last owned first. Any
// component can ask to hear when another is freed (FreeNotification); it then receives
// Notification(that, opRemove) before the other one is gone. A component that is freed
// while one of its own events runs (a handler that frees its sender) is freed when that
// event returns: call Free(), never delete, on a component that may be busy.
//
// Life of a component: CreateComponent<T>(...) constructs the whole object, then runs
// AfterConstruction (a form's OnCreate runs there, with the derived form complete); Free,
// and an owner freeing what it owns, run BeforeDestruction (a form's OnDestroy) while the
// object is still whole, then delete it.
#pragma once

#include "platform/messages.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tandem {

class TObject {
public:
    virtual ~TObject() = default;
};

// Framework notifications, beside the window messages (CM_ from CM_BASE; CN_ are window
// messages reflected to the control they concern: CN_BASE + the message number).
inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_ENABLEDCHANGED = CM_BASE + 3, CM_FONTCHANGED = CM_BASE + 7,
                      CM_PARENTFONTCHANGED = CM_BASE + 9, CM_DIALOGKEY = CM_BASE + 5,
                      CM_MOUSEENTER = CM_BASE + 19, CM_MOUSELEAVE = CM_BASE + 20,
                      CM_VISIBLECHANGED = CM_BASE + 18, CM_HINTSHOW = CM_BASE + 48,
                      CM_RELEASE = CM_BASE + 33, CM_MOUSEWHEEL = CM_BASE + 67,
                      CM_HITTEST = CM_BASE + 43, CM_CONTROLLISTCHANGE = CM_BASE + 44,
                      CM_PARENTCOLORCHANGED = CM_BASE + 8, CM_COLORCHANGED = CM_BASE + 6,
                      CM_CURSORCHANGED = CM_BASE + 13, CM_CONTROLCHANGE = CM_BASE + 36,
                      CM_TEXTCHANGED = CM_BASE + 21;
// CM_CONTROLCHANGE goes to a parent after a child came (LParam 1) or left (LParam 0);
// WParam is the child control.
inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN, CN_KEYUP = CN_BASE + WM_KEYUP,
                      CN_CHAR = CN_BASE + WM_CHAR, CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN,
                      CN_SYSKEYUP = CN_BASE + WM_SYSKEYUP, CN_SYSCHAR = CN_BASE + WM_SYSCHAR;

// Calls from worker threads to be run on the main (GUI) thread. Synchronize waits until
// the call has run there; Queue does not. The main thread runs them in CheckSynchronize
// (the application does so when it is idle). The main thread is the one that first called
// CheckSynchronize or SetMainThread. From the main thread itself, both run the call at once.
void SetMainThread();
void Synchronize(std::function<void()> call);
void Queue(std::function<void()> call);
// Runs the waiting calls; true when there were any.
bool CheckSynchronize();

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// Shift state of input events: modifier keys and buttons held.
using TShiftState = std::uint16_t;
inline constexpr TShiftState ssShift = 0x1, ssAlt = 0x2, ssCtrl = 0x4, ssLeft = 0x8, ssRight = 0x10,
                             ssMiddle = 0x20, ssDouble = 0x40, ssTouch = 0x80, ssPen = 0x100;

// The keys and buttons of a mouse message's wParam, and Alt from the key state.
TShiftState KeysToShiftState(WPARAM keys);
// The modifier keys now held (Shift, Alt, Ctrl).
TShiftState KeyboardShiftState();

using TComponentState = std::uint32_t;
inline constexpr TComponentState csLoading = 0x1, csReading = 0x2, csWriting = 0x4,
                                 csDestroying = 0x8, csDesigning = 0x10, csFreeNotification = 0x20;

enum class TOperation { opInsert, opRemove };

// A text to its translation (the text itself when there is none).
using TTextTranslator = std::function<std::u16string(const std::u16string&)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return int(components_.size()); }
    TComponent* Components(int index) const { return components_.at(std::size_t(index)); }
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);
    TComponent* FindComponent(const std::u16string& name) const;

    std::u16string Name;
    std::intptr_t Tag = 0;
    TComponentState ComponentState() const { return state_; }
    void SetComponentState(TComponentState add, TComponentState remove = 0) {
        state_ = (state_ | add) & ~remove;
    }

    void FreeNotification(TComponent* c);
    void RemoveFreeNotification(TComponent* c);
    // Hears that `c` is inserted or about to be freed; the default hands it on to every
    // owned component.
    virtual void Notification(TComponent* c, TOperation op);

    // Ends loading: clears csLoading and calls Loaded on this and the owned components.
    void EndLoading();
    virtual void Loaded() {}

    // Runs once the object is whole, when it is made through CreateComponent.
    virtual void AfterConstruction() {}
    // Runs once before the object is deleted by Free or by its owner.
    virtual void BeforeDestruction() {}
    // Passes the component's own texts through `translate`; descendants with texts
    // (captions, hints, item texts) override it and call the inherited one.
    virtual void TranslateTexts(const TTextTranslator& translate) { (void)translate; }

    // Frees the component now, or when the event it is handling returns.
    void Free();
    bool Busy() const { return busy_ > 0; }

    // Marks the component busy for the scope of one of its own events.
    class BusyScope {
    public:
        explicit BusyScope(TComponent* c) : c_(c) { ++c_->busy_; }
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TComponent* c_;
    };

protected:
    // First step of freeing, while the object is still whole.
    virtual void Destroying() { state_ |= csDestroying; }
    // Free was called while busy: the component is freed when its event returns; until
    // then it should leave the places where others would still reach it.
    virtual void FreeDeferred() {}

private:
    void DeleteNow();
    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_ = 0;
    int busy_ = 0;
    bool freePending_ = false;

protected:
    // Set once the object is being deleted (first thing in the framework's destructors).
    bool deleting_ = false;
};

// Constructs a T, then runs its AfterConstruction; a failure there frees it again.
template <typename T, typename... Args> T* CreateComponent(Args&&... args) {
    T* c = new T(std::forward<Args>(args)...);
    try {
        c->AfterConstruction();
    } catch (...) {
        c->Free();
        throw;
    }
    return c;
}

// Translates the texts of `root` and of everything it owns, at any depth (captions, hints,
// menu items, and what descendants add in TranslateTexts), through the message
// catalogue's `domain`. Texts without a translation, and empty ones, stay as they are.
void TranslateComponent(TComponent* root, const std::string& domain = "Default");

} // namespace tandem
