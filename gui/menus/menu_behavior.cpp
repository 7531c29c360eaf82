#include "gui/menus/menu_behavior.h"

#include "platform/messages.h"

#include <cctype>
#include <cstdlib>

namespace tandem {

namespace {

using K = TMenuEffectKind;

TMenuEffect At(K kind, int level, int index = -1) {
    TMenuEffect e{kind};
    e.Level = level;
    e.Index = index;
    return e;
}

TMenuEffect Of(K kind, TMenuItemRef item, std::uint32_t flags = 0) {
    TMenuEffect e{kind};
    e.Item = item;
    e.Flags = flags;
    return e;
}

char16_t Upper(char16_t c) {
    return c < 128 ? char16_t(std::toupper(int(c))) : c;
}

bool Far(Point a, Point b, int by) {
    return std::abs(a.x - b.x) > by || std::abs(a.y - b.y) > by;
}

} // namespace

// [SECTION] the run

void TMenuBehavior::Start() {
    pressed_ = 0;
    ClearDrag();
    last_ = {kNoPoint, kNoPoint};
    closeRequested_ = false;
    running_ = true;
}

void TMenuBehavior::Stop() {
    timerItem_ = nullptr;
    running_ = false;
}

TMenuEffects TMenuBehavior::CaptureLost() const {
    if (!running_) return {};
    return {{K::Grab}};
}

void TMenuBehavior::ActivationChanged(bool active) {
    if (!active) closeRequested_ = true;
}

bool TMenuBehavior::TakeCloseRequest() {
    const bool was = closeRequested_;
    closeRequested_ = false;
    return was;
}

int TMenuBehavior::LevelShowing(TMenuItemRef item) const {
    if (!item) return -1;
    for (int l = int(Levels.size()) - 1; l >= 0; --l)
        for (const TMenuRow& r : Levels[std::size_t(l)].Rows)
            if (r.Item == item) return l;
    return -1;
}

void TMenuBehavior::MakeHot(int level, TMenuEffects* out) {
    if (level == hot_) return;
    // A timer for a row of another level is left behind with it.
    if (timerItem_ && LevelShowing(timerItem_) != level) {
        timerItem_ = nullptr;
        if (out) out->push_back({K::StopTimer});
    }
    hot_ = level;
    if (out) out->push_back(At(K::Hot, level));
}

void TMenuBehavior::Select(int level, int index, bool scroll, TMenuEffects& out) {
    if (index < 0) return;
    TMenuEffect e = At(K::Select, level, index);
    e.Scroll = scroll;
    out.push_back(e);
    // A new selection ends a pending drag.
    if (Levels[std::size_t(level)].Selected != index) ClearDrag();
    Levels[std::size_t(level)].Selected = index;
    // The window's selection notice makes its level hot (and stops the timer as above).
    MakeHot(level, nullptr);
}

// [SECTION] the sub-menu timer

void TMenuBehavior::StartTimer(TMenuItemRef item, bool hasSubMenu, std::int64_t now) {
    if (!item) return;
    timerItem_ = item;
    timerForSubMenu_ = hasSubMenu;
    timerDue_ = now + (hasSubMenu ? kSubMenuDelayMs : kCloseDelayMs);
}

void TMenuBehavior::StopTimer() {
    timerItem_ = nullptr;
}

void TMenuBehavior::Start(TMenuItemRef item, bool hasSubMenu, std::int64_t now, TMenuEffects& out) {
    StartTimer(item, hasSubMenu, now);
    TMenuEffect e = Of(K::StartTimer, item);
    e.Due = timerDue_;
    out.push_back(e);
}

void TMenuBehavior::StopTimer(TMenuEffects& out) {
    if (!timerItem_) return;
    timerItem_ = nullptr;
    out.push_back({K::StopTimer});
}

TMenuEffects TMenuBehavior::Tick(std::int64_t now) {
    TMenuEffects out;
    if (!timerItem_ || now < timerDue_) return out;
    const TMenuItemRef item = timerItem_;
    StopTimer(out);
    if (!running_) return out;
    const int level = LevelShowing(item);
    bool subs = timerForSubMenu_;
    if (level >= 0)
        for (const TMenuRow& r : Levels[std::size_t(level)].Rows)
            if (r.Item == item) subs = r.HasSubMenu;
    // A row without a sub-menu closes what its level still shows above it; a row with one
    // opens it.
    if (!subs) {
        if (level >= 0) out.push_back(At(K::CloseAbove, level));
    } else {
        out.push_back(Of(K::Activate, item));
    }
    return out;
}

// [SECTION] keys

TMenuEffects TMenuBehavior::Key(std::uint16_t vk, TMenuKeyKind kind, bool altContext) {
    TMenuEffects out;
    if (kind == TMenuKeyKind::Down && (vk == VK_SHIFT || vk == VK_CONTROL)) return out;
    if (kind == TMenuKeyKind::SysDown && vk == VK_MENU) return out;
    StopTimer(out);
    if (kind == TMenuKeyKind::Down || (kind == TMenuKeyKind::SysDown && altContext)) {
        Navigate(vk, out);
    } else if (kind == TMenuKeyKind::SysUp && vk == VK_MENU) {
        out.push_back({K::Close});
    }
    return out;
}

int TMenuBehavior::StepSelection(int level, int from, int dir) const {
    const auto& rows = Levels[std::size_t(level)].Rows;
    const int n = int(rows.size());
    if (n == 0) return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i = ((i + dir) % n + n) % n;
        if (rows[std::size_t(i)].Listed) return i;
    }
    return -1;
}

TMenuEffects TMenuBehavior::Navigate(std::uint16_t vk) {
    TMenuEffects out;
    Navigate(vk, out);
    return out;
}

void TMenuBehavior::Navigate(std::uint16_t vk, TMenuEffects& out) {
    if (Levels.empty()) return;
    const int top = int(Levels.size()) - 1;
    const TMenuLevel& lvl = Levels.back();
    const int at = lvl.Selected;
    const TMenuRow* sel = at >= 0 ? &lvl.Rows[std::size_t(at)] : nullptr;
    switch (vk) {
    case VK_RETURN:
        if (sel && !sel->NoClick) out.push_back(Of(K::Activate, sel->Item));
        return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: {
        const bool forward = vk == VK_DOWN || vk == VK_NEXT || vk == VK_HOME;
        const int steps = (vk == VK_PRIOR || vk == VK_NEXT) ? 8 : 1;
        int i;
        if (vk == VK_HOME)
            i = -1;
        else if (vk == VK_END)
            i = 0;
        else if (at >= 0)
            i = at;
        else
            i = forward ? -1 : 0;
        int reached = -1;
        for (int s = 0; s < steps; ++s) {
            const int next = StepSelection(top, i, forward ? 1 : -1);
            if (next < 0) break;
            reached = i = next;
        }
        Select(top, reached, true, out);
        return;
    }
    case VK_LEFT:
        if (lvl.Depth > 0 && lvl.ColumnFirst.size() == 1) {
            out.push_back(At(K::CloseLevel, top));
        } else if (sel) {
            ColumnMove(top, -1, out);
        } else if (lvl.Depth > 0) {
            out.push_back(At(K::CloseLevel, top));
        }
        return;
    case VK_RIGHT:
        if (sel && sel->Selectable && sel->HasSubMenu) {
            out.push_back(Of(K::Activate, sel->Item));
        } else if (sel) {
            ColumnMove(top, 1, out);
        }
        return;
    case VK_ESCAPE:
    case VK_F1 + 2: // F3
        out.push_back(At(K::CloseLevel, top));
        return;
    default:
        break;
    }
    char16_t key = 0;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = char16_t(vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        key = char16_t(u'0' + (vk - VK_NUMPAD0));
    if (key) Hotkey(key, out);
}

void TMenuBehavior::ColumnMove(int level, int dir, TMenuEffects& out) {
    const TMenuLevel& lvl = Levels[std::size_t(level)];
    const int at = lvl.Selected;
    const int columns = int(lvl.ColumnFirst.size());
    if (at < 0 || columns == 0) return;
    const auto row = [&](int i) -> const TMenuRow& { return lvl.Rows[std::size_t(i)]; };
    const int current = row(at).Column;
    const int target = ((current + dir) % columns + columns) % columns;
    const bool wrapped = dir < 0 ? target >= current : target <= current;
    const int c = (row(at).Top + row(at).Bottom) / 2;
    const int first = lvl.ColumnFirst[std::size_t(target)];
    const int last = target + 1 < columns ? lvl.ColumnFirst[std::size_t(target) + 1] - 1
                                          : int(lvl.Rows.size()) - 1;
    int found = -1;
    for (int i = first; i <= last && found < 0; ++i)
        if (row(i).Listed && row(i).Column == target && row(i).Bottom >= c) found = i;
    for (int i = last; i >= first && found < 0; --i)
        if (row(i).Listed && row(i).Column == target && row(i).Top <= c) found = i;
    if (found < 0) return;
    if (dir < 0 && wrapped && lvl.Depth > 0) {
        // Wrapping round in a sub-menu goes back to the parent instead.
        out.push_back(At(K::CloseLevel, level));
        return;
    }
    Select(level, found, true, out);
}

void TMenuBehavior::Hotkey(char16_t key, TMenuEffects& out) {
    const int top = int(Levels.size()) - 1;
    const TMenuLevel& lvl = Levels.back();
    const int n = int(lvl.Rows.size());
    if (n == 0) return;
    key = Upper(key);
    const int start = lvl.Selected;
    // Accelerators first; then, among the visible rows without one, the first letters.
    for (int pass = 0; pass < 2; ++pass) {
        int count = 0, first = -1;
        for (int k = 1; k <= n; ++k) {
            const int i = ((start + k) % n + n) % n;
            const TMenuRow& r = lvl.Rows[std::size_t(i)];
            if (!r.Item || !r.Enabled || (pass == 0 && !r.Visible)) continue;
            if (r.NormalCaption) continue;
            const bool match =
                pass == 0 ? r.Accelerator && Upper(r.Accelerator) == key
                          : !r.Accelerator && r.First && Upper(r.First) == key && r.Visible;
            if (!match) continue;
            if (first < 0) first = i;
            ++count;
        }
        if (count == 0) continue;
        const TMenuItemRef item = lvl.Rows[std::size_t(first)].Item;
        // A key shared by several rows steps through them; a row reached again, or the only
        // one, is activated.
        const bool already = first == start;
        Select(top, first, true, out);
        if (count == 1 || already) out.push_back(Of(K::Activate, item));
        return;
    }
}

// [SECTION] the pointer and the wheel

TMenuEffects TMenuBehavior::Pointer(const TMenuPointer& p, std::int64_t now) {
    TMenuEffects out;
    const bool inside = p.Level >= 0 && p.Level < int(Levels.size());
    const TMenuRow* row =
        inside && p.Index >= 0 && p.Index < int(Levels[std::size_t(p.Level)].Rows.size())
            ? &Levels[std::size_t(p.Level)].Rows[std::size_t(p.Index)]
            : nullptr;
    const bool leftOrRight = p.Button == TMenuButton::Left || p.Button == TMenuButton::Right;
    switch (p.Kind) {
    case TMenuPointerKind::Move:
        Move(p, now, out);
        return out;
    case TMenuPointerKind::Press:
        if (inside) {
            if (!leftOrRight) return out;
            out.push_back(At(K::StopInertia, p.Level));
            if (p.Button == TMenuButton::Left) {
                pressed_ = 1;
                if (row && row->Draggable) drag_ = p.Screen;
            } else {
                pressed_ = 2;
            }
            return out;
        }
        out.push_back({K::Close});
        out.push_back({K::PassOutside});
        return out;
    case TMenuPointerKind::Release:
    case TMenuPointerKind::Double: {
        if (!leftOrRight) return out;
        const bool dbl = p.Kind == TMenuPointerKind::Double;
        // The release of the button that opened the menu clicks nothing.
        if (!dbl && openingButton_) {
            openingButton_ = false;
            return out;
        }
        if (inside) {
            ClearDrag();
            if (row && !row->NoClick)
                out.push_back(Of(K::Activate, row->Item,
                                 (p.Button == TMenuButton::Left ? afLeft : afRight) |
                                     (dbl ? afDouble : 0) | p.Pen));
            return out;
        }
        if (pressed_ != 0 || dbl) {
            StopTimer(out);
            out.push_back({K::Close});
        }
        return out;
    }
    }
    return out;
}

void TMenuBehavior::Move(const TMenuPointer& p, std::int64_t now, TMenuEffects& out) {
    // The opening button's release counts as a click once the pointer has travelled.
    if (openingButton_ && Far(p.Screen, openCursor_, 16)) openingButton_ = false;
    const bool inside = p.Level >= 0 && p.Level < int(Levels.size());
    if (inside && p.Screen != last_) {
        TMenuLevel& lvl = Levels[std::size_t(p.Level)];
        if (drag_.x == kNoPoint) {
            MakeHot(p.Level, &out);
            if (p.Index >= 0 && p.Index < int(lvl.Rows.size())) {
                out.push_back(At(K::Refresh, p.Level, p.Index));
                if (p.Index != lvl.Selected) {
                    const TMenuRow row = lvl.Rows[std::size_t(p.Index)];
                    Select(p.Level, p.Index, false, out);
                    const bool subs = row.Enabled && row.HasSubMenu;
                    const bool timerForSubs = timerItem_ && timerForSubMenu_;
                    const bool otherOpen = lvl.OpenSub && lvl.OpenSub != row.Item;
                    // A row with a sub-menu opens it after a pause; another row closes the
                    // sub-menu left open after a longer one.
                    if (subs) {
                        StopTimer(out);
                        Start(row.Item, row.HasSubMenu, now, out);
                    } else if ((timerForSubs && timerItem_ != row.Item) || otherOpen) {
                        StopTimer(out);
                        Start(row.Item, row.HasSubMenu, now, out);
                    } else if (timerItem_) {
                        Start(row.Item, row.HasSubMenu, now, out);
                    }
                }
            }
        } else if (Far(p.Screen, drag_, 8)) {
            const int sel = lvl.Selected;
            if (sel >= 0 && lvl.Rows[std::size_t(sel)].Draggable &&
                lvl.Rows[std::size_t(sel)].Selectable) {
                TMenuEffect e = At(K::DragOut, p.Level, sel);
                e.Screen = drag_;
                out.push_back(e);
            }
            ClearDrag();
        }
    }
    last_ = p.Screen;
}

TMenuEffects TMenuBehavior::Wheel(int notches) {
    TMenuEffects out;
    if (!WheelScrolls || Levels.empty()) return out;
    if (Levels.back().ScrollBar) {
        out.push_back({K::WheelToScroller});
        return out;
    }
    Navigate(notches >= 1 ? VK_DOWN : VK_UP, out);
    out.push_back({K::PointAtSelection});
    return out;
}

} // namespace tandem
