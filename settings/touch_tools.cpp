#include "settings/touch_tools.h"

#include "platform/debug_log.h"
#include "settings/disp_metrics.h"

#include <cmath>
#include <memory>

namespace tandem {

namespace {

struct TouchToolsState {
    std::unique_ptr<TTouchEngine> engine;
    TTouchHardware hardware;
    bool canRegister = false;
};

TouchToolsState& S() {
    static TouchToolsState s;
    return s;
}

constexpr std::uint32_t kEventFlags = 0x1F; // move, down, up, in range, primary
constexpr std::uint32_t kSystemFlags = 0x1FFFFFFF;

bool InRangeOnly(std::uint32_t flags) {
    return (flags & TOUCHEVENTF_INRANGE) &&
           !(flags & (TOUCHEVENTF_DOWN | TOUCHEVENTF_MOVE | TOUCHEVENTF_UP));
}

} // namespace

// ---- contacts --------------------------------------------------------------------------

bool TTouchContact::IsDown() const {
    return Flags & TOUCHEVENTF_DOWN;
}

bool TTouchContact::IsUp() const {
    return Flags & TOUCHEVENTF_UP;
}

void TTouchContact::ResetStart() {
    if (!IsDown()) return;
    StartX = X;
    StartY = Y;
    StartTime = DownTime = Time;
}

bool TTouchContact::Delta(float& dx, float& dy) const {
    if (!(Flags & (TOUCHEVENTF_MOVE | TOUCHEVENTF_DOWN | TOUCHEVENTF_UP))) return false;
    const float f = MainMetrics.TrueScale > 0 ? MainMetrics.TrueScale : 1;
    dx = (X - StartX) / f;
    dy = (Y - StartY) / f;
    return true;
}

// ---- the engine ------------------------------------------------------------------------

TTouchEngine::TTouchEngine(TComponent* owner) : TComponent(owner) {}

TTouchEngine::~TTouchEngine() {
    deleting_ = true;
    Destroying();
}

TTouchContact& TTouchEngine::At(int index) const {
    return *static_cast<TTouchContact*>(contacts_.Get(index));
}

TTouchContact& TTouchEngine::Contact(int index) {
    return At(groupStart_ + index);
}

const TTouchContact& TTouchEngine::Record(int index) const {
    return At(index);
}

int TTouchEngine::Find(std::uint32_t id) const {
    for (int i = 0; i < contacts_.Count; ++i)
        if (At(i).Id == id) return i;
    return -1;
}

bool TTouchEngine::Tracked(const TControl* c) const {
    if (!c) return false;
    for (int i = 0; i < contacts_.Count; ++i)
        if (At(i).Control == c) return true;
    return false;
}

// The window went (or is going) in a handler: nothing more of its message is read.
bool TTouchEngine::Stopped() const {
    return !window_ || (window_->ComponentState() & csDestroying);
}

void TTouchEngine::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op != TOperation::opRemove) return;
    if (c == window_) window_ = nullptr;
    for (int i = contacts_.Count - 1; i >= 0; --i) {
        if (At(i).Control != c) continue;
        // While a message is handled the list is walked: the record is removed at the
        // next dispatch. Between messages nothing else would ever remove it.
        if (handling_)
            At(i).Control = nullptr;
        else
            contacts_.Delete(i);
    }
}

void TTouchEngine::HandleTouch(TWinControl* window, TMessage& m) {
    // 1. The window of this message is the one remembered.
    if (window != window_) {
        if (window_ && !Tracked(window_)) RemoveFreeNotification(window_);
        window_ = window;
        if (window_) FreeNotification(window_);
    }
    const auto handle = HTOUCHINPUT(m.LParam);
    ++handling_;
    try {
        // 2. The inputs, split into whole pixels and the fraction kept beside them (the
        // platform needs no conversion from physical pixels: our windows are never scaled
        // by the system).
        inputs_.resize(LoWord(m.WParam));
        if (!inputs_.empty() && window_ &&
            GetTouchInputInfo(handle, UINT(inputs_.size()), inputs_.data(),
                              int(sizeof(TOUCHINPUT)))) {
            std::vector<float> fx(inputs_.size()), fy(inputs_.size());
            for (std::size_t i = 0; i < inputs_.size(); ++i) {
                const double x = inputs_[i].x * 0.01, y = inputs_[i].y * 0.01;
                inputs_[i].x = std::int32_t(std::lround(x));
                inputs_[i].y = std::int32_t(std::lround(y));
                fx[i] = float(x - inputs_[i].x);
                fy[i] = float(y - inputs_[i].y);
            }
            // 3. Each input into its record; 4. what changed to the controls. Records of
            // other windows' contacts get no input here: they count as unchanged, so that
            // their controls are not told about a message that is not theirs.
            for (int i = 0; i < contacts_.Count; ++i)
                At(i).Flags |= tcUnchanged;
            for (std::size_t i = 0; i < inputs_.size() && !Stopped(); ++i)
                Apply(inputs_[i], fx[i], fy[i]);
            Dispatch();
        }
    } catch (const std::exception& e) {
        DebugLog(std::string("touch: ") + e.what());
    } catch (...) {
        DebugLog("touch: a handler failed");
    }
    --handling_;
    CloseTouchInputHandle(handle);
    m.Result = 0;
}

void TTouchEngine::Apply(const TOUCHINPUT& in, float fx, float fy) {
    // a. An input for a record its control has not seen yet: the control sees that first.
    int index = Find(in.dwID);
    if (index >= 0 && !(At(index).Flags & tcDispatched)) {
        Dispatch();
        if (Stopped()) return;
        index = Find(in.dwID);
    }
    // b. A contact that lands (or hovers) belongs to the control under it, when that
    // control takes touch.
    TTouchContact* rec = index >= 0 ? &At(index) : nullptr;
    const Point screen{in.x, in.y};
    if ((in.dwFlags & TOUCHEVENTF_DOWN) || InRangeOnly(in.dwFlags)) {
        TControl* target = FindDragTarget(screen, false);
        if (target && !target->AcceptsTouch()) target = nullptr;
        // New to the engine when no record holds it, also the window that takes its own
        // touch messages (the engine hears of that one's end already).
        bool newTarget = false;
        if (target && (in.dwFlags & TOUCHEVENTF_DOWN) && !Tracked(target)) {
            if (target != window_) FreeNotification(target);
            newTarget = true;
        }
        if (!rec) {
            if (!target) return; // nobody's: nothing to keep
            // After the last record of the same control (at the start when it has none).
            int at = 0;
            for (int i = 0; i < contacts_.Count; ++i)
                if (At(i).Control == target) at = i + 1;
            rec = static_cast<TTouchContact*>(contacts_.Insert(at));
            *rec = {};
            for (std::int32_t& d : rec->ControlData)
                d = -1;
            rec->Id = in.dwID;
            rec->Flags = newTarget ? tcNewTarget : 0;
            rec->ContactW = rec->ContactH = -1;
        }
        rec->Control = target;
    }
    if (!rec || !rec->Control) return;

    // c. Position and size in the control's coordinates; whether anything changed.
    const Point client = rec->Control->ScreenToClient(screen);
    const float x = float(client.x) + fx, y = float(client.y) + fy;
    float w = -1, h = -1;
    if (in.dwMask & TOUCHINPUTMASKF_CONTACTAREA) {
        w = float(in.cxContact) * 0.01f;
        h = float(in.cyContact) * 0.01f;
    }
    const bool unchanged = (rec->Flags & kEventFlags) == (in.dwFlags & kEventFlags) &&
                           x == rec->X && y == rec->Y && w == rec->ContactW && h == rec->ContactH;
    const bool fresh = !(rec->Flags & (kSystemFlags | tcDispatched));
    rec->Time = in.dwTime;
    rec->Flags =
        (in.dwFlags & kSystemFlags) | (rec->Flags & tcNewTarget) | (unchanged ? tcUnchanged : 0);
    rec->X = x;
    rec->Y = y;
    rec->ContactW = w;
    rec->ContactH = h;
    // A new record starts where it is, so that Delta never measures from a recycled block.
    if (fresh) {
        rec->StartX = x;
        rec->StartY = y;
        rec->StartTime = rec->DownTime = in.dwTime;
    }
}

void TTouchEngine::Dispatch() {
    // 5. Each control whose records changed hears of it once, with all of them.
    for (int i = 0; i < contacts_.Count;) {
        TControl* c = At(i).Control;
        int j = i;
        bool changed = false;
        for (; j < contacts_.Count && At(j).Control == c; ++j)
            changed = changed || !(At(j).Flags & tcUnchanged);
        if (c && changed && !Stopped()) {
            groupStart_ = i;
            groupCount_ = j - i;
            BusyScope busy(c);
            c->DoTouch();
            // A control freed by its handler is gone for the engine at once.
            if (c->ComponentState() & csDestroying)
                for (int k = 0; k < contacts_.Count; ++k)
                    if (At(k).Control == c) At(k).Control = nullptr;
        }
        i = j;
    }
    groupStart_ = groupCount_ = 0;
    // Records of controls that went, and contacts that ended, are done with; the others
    // are seen, and a touch-down is a move from now on.
    for (int k = contacts_.Count - 1; k >= 0; --k) {
        TTouchContact& r = At(k);
        TControl* c = r.Control;
        if (!c) {
            contacts_.Delete(k);
            continue;
        }
        if ((r.Flags & TOUCHEVENTF_UP) || InRangeOnly(r.Flags)) {
            contacts_.Delete(k);
            if (c != window_ && !Tracked(c)) RemoveFreeNotification(c);
            continue;
        }
        r.Flags |= tcDispatched;
        if (r.Flags & TOUCHEVENTF_DOWN) r.Flags = (r.Flags & ~TOUCHEVENTF_DOWN) | TOUCHEVENTF_MOVE;
    }
}

// ---- start and hardware ----------------------------------------------------------------

void StartTouchTools() {
    TouchToolsState& s = S();
    if (s.engine) return;
    static const char* const kNames[] = {"GetTouchInputInfo", "CloseTouchInputHandle",
                                         "RegisterTouchWindow", "UnregisterTouchWindow",
                                         "IsTouchWindow"};
    s.canRegister = true;
    for (const char* n : kNames)
        s.canRegister = s.canRegister && GetTouchProcAddress(n) != nullptr;
    TTouchHardware& h = s.hardware;
    h = {};
    const int digitizer = GetSystemMetrics(SM_DIGITIZER);
    h.IntegratedTouch = digitizer & NID_INTEGRATED_TOUCH;
    h.Pen = digitizer & (NID_INTEGRATED_PEN | NID_EXTERNAL_PEN);
    h.TabletPC = GetSystemMetrics(SM_TABLETPC) != 0;
    h.SlateMode = GetSystemMetrics(SM_CONVERTIBLESLATEMODE) == 0;
    h.Docked = GetSystemMetrics(SM_SYSTEMDOCKED) != 0;
    h.DeviceKind = h.IntegratedTouch && h.SlateMode ? 2 : (h.Pen || h.TabletPC) ? 1 : 0;
    h.MaxTouches = GetSystemMetrics(SM_MAXIMUMTOUCHES);
    if (h.MaxTouches <= 0 && h.DeviceKind == 2) h.MaxTouches = 2;
    // The shared "Input device type" keeps its default of 0 (mouse) unless the registry
    // says otherwise: the hardware does not decide it.
    s.engine = std::make_unique<TTouchEngine>();
}

void StopTouchTools() {
    S().engine.reset();
    S().canRegister = false;
}

TTouchEngine* TouchEngine() {
    return S().engine.get();
}

const TTouchHardware& TouchHardware() {
    return S().hardware;
}

bool CanRegisterTouch() {
    return S().canRegister;
}

bool HandleTouchMessage(TWinControl* window, TMessage& m) {
    if (m.Msg != WM_TOUCH || !S().engine) return false;
    S().engine->HandleTouch(window, m);
    return true;
}

bool RegisterTouchTarget(HWND window) {
    return CanRegisterTouch() && RegisterTouchWindow(window, 0);
}

} // namespace tandem
