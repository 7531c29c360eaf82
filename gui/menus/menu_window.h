// TQuickPopupMenuWindow: one level of a quick popup menu. It lays the items out in one or
// more columns, places itself on the monitor, paints the rows with the menu look, scrolls
// sideways through its scroll bar when the columns do not fit, and animates opening, hover,
// sub-menu arrows, opacity and the fly-out of a clicked item. It never takes activation, nor
// the keyboard focus but where the system refuses the menu's keyboard grab: the menu's turns
// feed it the input.
//
// TBaseGlassForm is its base: a borderless vector form with a window opacity whose pixels
// carry that opacity (a glass sheet).
//
// Calling order (the menu does it, quick_popup.h): construction → Setup → Layout → shown →
// SelectItem / AnimateStep / scrolling while open → the menu closes and releases it, or
// StartFlyOut, after which it fades out and releases itself.
//
// GUI thread only.
#pragma once

#include "gui/forms/vector_form.h"
#include "gui/menus/menu_paint.h"
#include "gui/menus/num_bar.h"
#include "gui/menus/quick_popup.h"

#include <memory>
#include <vector>

namespace tandem {

// [SECTION] TBaseGlassForm

class TBaseGlassForm : public TChildVectorForm {
public:
    explicit TBaseGlassForm(TComponent* owner);
    std::uint8_t Alpha() const { return alpha_; }
    float AlphaFactor() const { return alphaFactor_; }
    // Stores the opacity and repaints.
    void SetAlpha(std::uint8_t alpha);

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    std::uint8_t GlassOpacity() override { return alpha_; }

private:
    std::uint8_t alpha_ = 255;
    float alphaFactor_ = 1;
};

// [SECTION] records

struct TMenuAnimItem {
    std::int32_t Index = 0;
    TMenuItem* Item = nullptr;
};

// [SECTION] TQuickPopupMenuWindow

class TQuickPopupMenuWindow : public TBaseGlassForm {
public:
    explicit TQuickPopupMenuWindow(TQuickPopupMenu* menu);
    ~TQuickPopupMenuWindow() override;

    TNumBar* ScrollBar = nullptr;

    TQuickPopupMenu* OwnerMenu() const { return menu_; }
    TMenuItem* ParentItem() const { return parentItem_; }
    int Level() const { return level_; }
    TQuickMenuProp& Prop() { return prop_; }
    const TQuickMenuProp& Prop() const { return prop_; }
    void Setup(TMenuItem* parentItem, int level);

    TMenuItem* Selected() const { return selected_; }
    TMenuItem* OpenSubItem() const { return openSub_; }
    void SetOpenSubItem(TMenuItem* item) { openSub_ = item; }
    int ItemCount() const { return int(items_.size()); }
    TMenuItem* Item(int index) const;
    int IndexOf(const TMenuItem* item) const;
    const TMenuInfo& Info(int index) const { return items_.at(std::size_t(index)); }
    TMenuInfo& Info(int index) { return items_.at(std::size_t(index)); }
    int ColumnCount() const { return int(columns_.size()); }
    const TColumnInfo& Column(int i) const { return columns_.at(std::size_t(i)); }
    bool HasGutter() const { return hasGutter_; }
    bool HasArrows() const { return hasArrows_; }
    std::int32_t ScrollOffset() const { return scrollOffset_; }
    float OpenProgress() const { return openProgress_; }
    float CurrentAlpha() const { return currentAlpha_; }
    int TargetAlpha() const { return targetAlpha_; }
    bool AnimRegistered() const { return animRegistered_; }
    bool FlyingOut() const { return flyOut_ != nullptr; }
    std::size_t AnimatingCount() const { return anims_.size(); }

    // Measures and positions everything and sets the window bounds; alignment 0 left,
    // 1 right (the window ends at X), 2 centre.
    void Layout(int x, int y, int alignment);
    // Flips the placement to the other side of the parent item (sub-menus).
    void FlipPlacement(int& x, int& alignment, const Rect& parentItemScreen);
    int Alignment() const { return alignment_; }
    // Client coordinates.
    TMenuItem* ItemAt(int x, int y) const;
    int ColumnAt(int x) const;
    // The row of item `index` in client coordinates (scrolled).
    Rect RowRect(int index) const;
    Rect ContentRect() const;
    void SelectItem(TMenuItem* item, bool scrollIntoView, bool notify);
    void InvalidateItem(TMenuItem* item);
    // Re-reads an item's selectable state (enabled and visible may have changed).
    void RefreshSelectable(int index);

    // One row painted into a new bitmap of its size; `screen` gets its screen position.
    void RenderItemImage(TMenuItem* item, std::unique_ptr<TDIB>& bitmap, Point& screen);
    void StartFlyOut(TMenuItem* item);
    void SetTargetAlpha(int alpha);
    void StartItemAnimation(int index);
    // Starts the sub-menu arrow's bounce.
    void Bounce(int index);
    // One frame of the window's animations (the registered step).
    void AnimateStep();

    void ScrollBarChange(TObject* sender);
    void ScrollBarSetKnobWidth(TObject* sender, std::int32_t& knobWidth);
    // Pan gestures: phase 0 begin, 1 move, 2 end; x the gesture's position.
    void FormGesture(int phase, int x);

    // The whole window painted into `dib` (drawing coordinates = client), within its clip.
    void PaintInto(TDIB& dib);
    // Shown without taking activation or the focus.
    void ShowNoActivate();
    bool GlassWanted() override;

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& m) override;
    void Paint() override;
    // Pan gestures scroll the columns (FormGesture) while the scroll bar shows.
    void DoGesture(const TGestureEventInfo& info, bool& handled) override;
    // Items freed while they show leave an empty row.
    void Notification(TComponent* c, TOperation op) override;

private:
    void Measure(int index, std::int32_t& w, std::int32_t& h);
    // What the painting reads of the window.
    TMenuLevelView View();
    void OwnerDraw(TDIB& dib, TMenuItem* item, const Rect& content);
    void ApplyScroll(std::int32_t offset);

    TMenuItem* selected_ = nullptr;
    TMenuItem* openSub_ = nullptr;
    TQuickPopupMenu* menu_;
    bool hasGutter_ = false, hasArrows_ = false;
    std::vector<TColumnInfo> columns_;
    std::vector<TMenuInfo> items_;
    std::vector<TMenuItem*> itemRefs_;
    std::int32_t scrollOffset_ = 0;
    std::vector<TMenuAnimItem> anims_;
    double k750_ = 0, k300_ = 0, k200_ = 0;
    float openProgress_ = 0;
    std::unique_ptr<TDIB> flyOut_;
    Rect flyOutRect_;
    double flyOutFactor_ = 0;
    int flyOutPeriods_ = 0;
    bool animRegistered_ = false;
    float currentAlpha_ = 255;
    int targetAlpha_ = 255;
    std::int32_t panAnchor_ = 0;
    TQuickMenuProp prop_;
    TMenuItem* parentItem_ = nullptr;
    int level_ = 0;
    int alignment_ = 0;
};

// Fly-out windows still fading (they belong to no menu): destroyed at once.
void DestroyFlyOuts();
int FlyOutCount();

} // namespace tandem
