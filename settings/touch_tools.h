// Touch for the controls: the process-wide TTouchEngine turns a window's touch messages
// (WM_TOUCH, platform/touch.h) into contact records per control, keeps the records of one
// control together, and calls DoTouch of every control whose contacts changed; the control
// reads its contacts back with Contact(0 .. GroupCount() - 1). Also what the machine's
// touch hardware is. GUI thread only.
//
// Calling order: StartTouchTools (GUI library start) · RegisterTouchTarget for windows that
// want contacts · TouchEngine()->HandleTouch from their window procedures on WM_TOUCH ·
// StopTouchTools (library unload).
#pragma once

#include "framework/controls.h"
#include "platform/touch.h"
#include "util/quick_lists.h"

#include <cstdint>
#include <vector>

namespace tandem {

// Bits of TTouchContact::Flags above the system's touch event flags (bits 0..28).
inline constexpr std::uint32_t tcNewTarget = 1u << 29;  // the control was not tracked yet
inline constexpr std::uint32_t tcDispatched = 1u << 30; // its control has seen it
inline constexpr std::uint32_t tcUnchanged = 1u << 31;  // nothing changed since the last event

struct TTouchContact {
    TControl* Control; // cleared when the control goes
    float StartX, StartY;
    std::uint32_t StartTime;
    std::uint32_t DownTime;
    std::uint32_t Id;
    std::uint32_t Time;
    std::uint32_t Flags;
    float X, Y;                  // the control's client coordinates, with the sub-pixel fraction
    float ContactW, ContactH;    // pixels; -1 when the system gives no size
    std::int32_t ControlData[4]; // the control's own; -1 when the record is made

    bool IsNewTarget() const { return Flags & tcNewTarget; }
    bool IsDown() const;
    bool IsUp() const;
    // At a touch-down: the start is where and when the contact is now.
    void ResetStart();
    // Since the start, in 96-dpi units of the main display metrics' true scale; false when
    // the last event neither moved, touched down nor lifted.
    bool Delta(float& dx, float& dy) const;
};

class TTouchEngine : public TComponent {
public:
    explicit TTouchEngine(TComponent* owner = nullptr);
    ~TTouchEngine() override;

    // The window procedures of quick controls and forms call this on WM_TOUCH. A handler
    // may free the control it is told about, or the window: the engine stops serving what
    // is gone (the rest of the message goes unprocessed once the window is). The message's
    // handle is closed in every case.
    void HandleTouch(TWinControl* window, TMessage& message);

    // During a control's DoTouch: its contacts.
    TTouchContact& Contact(int index);
    int GroupStart() const { return groupStart_; }
    int GroupCount() const { return groupCount_; }

    // Every record the engine keeps (for the curious: tests, diagnostics).
    int RecordCount() const { return contacts_.Count; }
    const TTouchContact& Record(int index) const;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    TTouchContact& At(int index) const;
    int Find(std::uint32_t id) const;
    bool Tracked(const TControl* c) const;
    bool Stopped() const;
    void Apply(const TOUCHINPUT& input, float fx, float fy);
    void Dispatch();

    TWinControl* window_ = nullptr; // the window of the last touch message (free-notified)
    TBufList contacts_{std::int32_t(sizeof(TTouchContact)), true};
    int groupStart_ = 0, groupCount_ = 0;
    int handling_ = 0; // HandleTouch runs (a handler may pump another message)
    std::vector<TOUCHINPUT> inputs_;
};

// The touch hardware found at start.
struct TTouchHardware {
    bool IntegratedTouch = false;
    bool Pen = false;
    bool TabletPC = false;
    bool SlateMode = false;
    bool Docked = false;
    // 2: a slate with an integrated touch screen; 1: pen or tablet PC; 0: neither.
    int DeviceKind = 0;
    int MaxTouches = 0;
};

// What a window procedure calls on WM_TOUCH: the engine handles it (true), or there is no
// engine and the message goes on to the default handling (false).
bool HandleTouchMessage(TWinControl* window, TMessage& message);

// Resolves the system's touch functions, reads the hardware and makes the engine.
void StartTouchTools();
void StopTouchTools();
// Null before StartTouchTools and after StopTouchTools.
TTouchEngine* TouchEngine();
const TTouchHardware& TouchHardware();
// Whether every touch function the system must offer was found at start.
bool CanRegisterTouch();
// Registers `window` for touch messages when the system allows it; false otherwise.
bool RegisterTouchTarget(HWND window);

} // namespace tandem
