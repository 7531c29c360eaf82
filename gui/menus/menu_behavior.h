// The running popup menu's decisions, without windows: which row a key or the pointer
// selects, what it activates, which levels close, when the sub-menu timer runs and what it
// does when due. Inputs are plain values (a key, a pointer event with the row under it
// already found, a wheel notch, the clock, a lost grab or activation); each answers a short
// list of effects that the menu (quick_popup.h) carries out in order on its windows. The same
// machine serves the modal loop and the host's idle turns.
//
// What the windows show (the rows of each open level, its selection and open sub-menu, which
// level is hot) is a view the menu refreshes before each input (Levels, SetHot); the machine
// keeps it in step with the effects it answers within one input. The rest is the machine's
// own: the pressed button, the opening button, the drag point, the last pointer position,
// the sub-menu timer, whether the menu runs, a pending close request.
//
// GUI thread only.
#pragma once

#include "platform/geometry.h"

#include <cstdint>
#include <vector>

namespace tandem {

// Activation flags: the button, a double click, the pointing device.
inline constexpr std::uint32_t afLeft = 0x8, afRight = 0x10, afDouble = 0x40, afTouch = 0x80,
                               afPen = 0x100, afPenBarrel = 0x200;

// An item as the machine knows it: an identity the menu maps back to its item.
using TMenuItemRef = const void*;

struct TMenuRow {
    TMenuItemRef Item = nullptr;
    bool Listed = false;     // selectable when the window laid it out (what the keys step over)
    bool Selectable = false; // visible, enabled, not a separator now
    bool Enabled = false, Visible = false;
    bool HasSubMenu = false;
    bool NoClick = false, NormalCaption = false, Draggable = false;
    char16_t Accelerator = 0; // of the caption, 0 for none
    char16_t First = 0;       // the caption's first character
    std::int32_t Column = 0;
    std::int32_t Top = 0, Bottom = 0; // window coordinates, unscrolled
};

struct TMenuLevel {
    std::vector<TMenuRow> Rows;
    std::vector<int> ColumnFirst; // the first row of each column
    int Depth = 0;                // 0 for the root window
    int Selected = -1;
    TMenuItemRef OpenSub = nullptr; // the item whose sub-menu shows above
    bool ScrollBar = false;         // a scroll bar shows (the wheel is its)
};

enum class TMenuEffectKind : std::uint8_t {
    Select,           // Level, Index; Scroll: into view
    Refresh,          // Level, Index: re-read the row's enabled and visible state
    Hot,              // Level becomes the hot level
    Activate,         // Item, Flags (the activation flags of quick_popup.h)
    CloseLevel,       // Level and everything above it
    CloseAbove,       // everything above Level
    Close,            // the whole menu
    StartTimer,       // Item, Due
    StopTimer,        //
    StopInertia,      // Level: its scroll bar's glide
    PassOutside,      // the press that closed the menu goes on to the window under it
    DragOut,          // Level, Index: the row leaves the menu as a drag
    WheelToScroller,  // the wheel notch goes to the top level's scroll bar
    PointAtSelection, // the pointer onto the top level's selection
    Grab              // the root level takes the grab back
};

struct TMenuEffect {
    TMenuEffectKind Kind;
    int Level = -1, Index = -1;
    TMenuItemRef Item = nullptr;
    std::uint32_t Flags = 0;
    std::int64_t Due = 0;
    bool Scroll = false;
    Point Screen{}; // DragOut: where the drag began
    bool operator==(const TMenuEffect&) const = default;
};
using TMenuEffects = std::vector<TMenuEffect>;

// Other: a key-up or a character, which only stops the timer.
enum class TMenuKeyKind : std::uint8_t { Down, SysDown, SysUp, Other };
enum class TMenuButton : std::uint8_t { Left, Right, Middle, Extra };
enum class TMenuPointerKind : std::uint8_t { Move, Press, Release, Double };

struct TMenuPointer {
    TMenuPointerKind Kind = TMenuPointerKind::Move;
    TMenuButton Button = TMenuButton::Left;
    Point Screen;
    int Level = -1;        // the level under the pointer, -1 outside every window
    int Index = -1;        // its row under the pointer, -1 none
    std::uint32_t Pen = 0; // afTouch, afPen, afPenBarrel
};

class TMenuBehavior {
public:
    static constexpr std::int32_t kNoPoint = 2147483647;
    // A row with a sub-menu opens it after this long under the pointer; another row closes
    // a sub-menu left open after the longer wait.
    static constexpr std::int64_t kSubMenuDelayMs = 300, kCloseDelayMs = 450;

    std::vector<TMenuLevel> Levels;
    bool WheelScrolls = true; // the wheel steps the selection

    // A new run: the pressed button, the drag, the last pointer position and a close request
    // forgotten (the opening button is noted as each level opens).
    void Start();
    void Stop();
    bool Running() const { return running_; }

    // A key message (Shift, Ctrl and Alt alone are ignored; any other stops the timer), and
    // a key-down as the navigation takes it (the wheel, the host's navigation codes).
    TMenuEffects Key(std::uint16_t vk, TMenuKeyKind kind = TMenuKeyKind::Down,
                     bool altContext = false);
    TMenuEffects Navigate(std::uint16_t vk);
    TMenuEffects Pointer(const TMenuPointer& p, std::int64_t now);
    // `notches` > 0 towards the user.
    TMenuEffects Wheel(int notches);
    TMenuEffects Tick(std::int64_t now);
    // The grab went to a window not of the menu's (or was refused while the root level was
    // not yet on the screen): taken back while the menu runs.
    TMenuEffects CaptureLost() const;
    // The application lost the activation, or a press fell on a window frame: the menu
    // closes at the next turn (the notice comes in the middle of taking a message).
    void ActivationChanged(bool active);
    void FramePressed() { closeRequested_ = true; }
    bool TakeCloseRequest();

    // The sub-menu timer (the menu starts and stops it also on its own).
    void StartTimer(TMenuItemRef item, bool hasSubMenu, std::int64_t now);
    void StopTimer();
    bool TimerRunning() const { return timerItem_ != nullptr; }
    TMenuItemRef TimerItem() const { return timerItem_; }
    std::int64_t TimerDue() const { return timerDue_; }

    int Hot() const { return hot_; }
    void SetHot(int level) { hot_ = level; }
    int Pressed() const { return pressed_; }
    bool OpeningButtonHeld() const { return openingButton_; }
    void NoteOpeningButton(bool held) { openingButton_ = held; }
    void SetOpenCursor(Point p) { openCursor_ = p; }
    Point DragPoint() const { return drag_; }
    void ClearDrag() { drag_ = {kNoPoint, kNoPoint}; }

    // The level showing an item (the highest), -1 when none does.
    int LevelShowing(TMenuItemRef item) const;

private:
    void Navigate(std::uint16_t vk, TMenuEffects& out);
    void Hotkey(char16_t key, TMenuEffects& out);
    void ColumnMove(int level, int dir, TMenuEffects& out);
    void Select(int level, int index, bool scroll, TMenuEffects& out);
    int StepSelection(int level, int from, int dir) const;
    void Move(const TMenuPointer& p, std::int64_t now, TMenuEffects& out);
    void Start(TMenuItemRef item, bool hasSubMenu, std::int64_t now, TMenuEffects& out);
    void StopTimer(TMenuEffects& out);
    void MakeHot(int level, TMenuEffects* out);

    int hot_ = -1;
    int pressed_ = 0; // last button pressed inside a window: 0 none, 1 left, 2 right
    bool openingButton_ = false;
    Point openCursor_;
    Point drag_{kNoPoint, kNoPoint};
    Point last_{kNoPoint, kNoPoint};
    TMenuItemRef timerItem_ = nullptr;
    bool timerForSubMenu_ = false;
    std::int64_t timerDue_ = 0;
    bool running_ = false;
    bool closeRequested_ = false;
};

} // namespace tandem
