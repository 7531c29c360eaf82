// Forms (top-level windows of the framework, or windows inside a parent or a foreign
// window), data modules (non-visual component owners), and the screen with its monitors
// and cursors.
#pragma once

#include "framework/controls.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tandem {

// Scoped: the quick border styles (gui/controls/bevel_paint.h) use the same member names.
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TFormStyle FormStyle = fsNormal;
    TWindowState WindowState() const { return windowState_; }
    virtual void SetWindowState(TWindowState s);
    bool KeyPreview = false;
    int PixelsPerInch = 96;
    bool Scaled = true;
    bool OldCreateOrder = false;
    bool ScreenSnap = false;
    int SnapBuffer = 10;

    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* c);

    // Shows and activates the form (SW_SHOWNORMAL).
    void Show();
    void Hide() { SetVisible(false); }
    // Asks OnCloseQuery and OnClose, then hides or frees as the action says.
    void Close();
    // Frees the form once the messages queued before it are handled.
    void Release();

    // OnCreate runs once the whole form is made (CreateComponent), OnDestroy before any
    // part of it goes (Free, or its owner freeing it); both report their exceptions to
    // the application object. A form deleted straight away still hears OnDestroy, from
    // its base, after its derived parts are gone.
    TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate, OnDeactivate, OnPaint;
    std::function<void(TObject*, TCloseAction&)> OnClose;
    std::function<void(TObject*, bool&)> OnCloseQuery;

    bool Showing() const override;
    void SetVisible(bool v) override;
    void WndProc(TMessage& m) override;
    void KeyDown(std::uint16_t& key, TShiftState shift) override;
    void KeyUp(std::uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    bool SetFocusedControl(TWinControl* c);
    // Moves the focus to the next (or previous) control with TabStop; false when none.
    bool SelectNext(bool forward);

    void AfterConstruction() override;
    void BeforeDestruction() override;

protected:
    // OnCreate; OnDestroy, once.
    virtual void DoCreate();
    virtual void DoDestroy();
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
    void PaintWindow(HDC dc) override;

private:
    TWindowState windowState_ = wsNormal;
    TWinControl* activeControl_ = nullptr;
    bool destroyedFired_ = false;
    friend class TWinControl;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

// The form a control is placed on (nullptr when none).
TCustomForm* GetParentForm(TControl* control);

// Made and freed as a form is: OnCreate once it is whole, OnDestroy while it still is.
class TDataModule : public TComponent {
public:
    explicit TDataModule(TComponent* owner);
    ~TDataModule() override;
    TNotifyEvent OnCreate, OnDestroy;
    void AfterConstruction() override;
    void BeforeDestruction() override;

protected:
    virtual void DoCreate();
    virtual void DoDestroy();

private:
    bool destroyedFired_ = false;
};

class TMonitor {
public:
    HMONITOR Handle = 0;
    int MonitorNum = 0;
    bool Primary = false;
    Rect BoundsRect;
    Rect WorkareaRect;
    int PixelsPerInch = 96;
    int Left() const { return BoundsRect.left; }
    int Top() const { return BoundsRect.top; }
    int Width() const { return BoundsRect.Width(); }
    int Height() const { return BoundsRect.Height(); }
};

enum TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

class TScreen {
public:
    // Monitors as the window system reports them now.
    int MonitorCount();
    const TMonitor* Monitors(int index);
    const TMonitor* MonitorFromPoint(Point p, TMonitorDefaultTo d = mdNearest);
    const TMonitor* MonitorFromRect(const Rect& r, TMonitorDefaultTo d = mdNearest);
    const TMonitor* MonitorFromWindow(HWND window, TMonitorDefaultTo d = mdNearest);
    int Width();
    int Height();
    Rect DesktopRect();
    Rect WorkAreaRect();
    int PixelsPerInch();

    // While it is not crDefault, this cursor shows over every control.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);
    // The window-system cursor of a cursor number; registered numbers first.
    HCURSOR Cursors(TCursor c) const;
    void SetCursors(TCursor c, HCURSOR cursor);
    // Runs `fill` once, before the registered cursors are next read or changed, so that
    // cursors which are costly to make are made only when a window first asks for one. A
    // later call replaces a fill that has not run; null drops it.
    void SetCursorFiller(std::function<void()> fill);

    int FormCount() const { return int(forms_.size()); }
    TCustomForm* Forms(int i) const { return forms_.at(std::size_t(i)); }
    TCustomForm* ActiveForm() const { return activeForm_; }
    TWinControl* ActiveControl() const;

private:
    void Refresh();
    std::vector<TMonitor> monitors_;
    std::vector<TCustomForm*> forms_;
    TCustomForm* activeForm_ = nullptr;
    TCursor cursor_ = crDefault;
    std::map<TCursor, HCURSOR> cursors_;
    mutable std::function<void()> cursorFiller_;
    void FillCursors() const;
    friend class TCustomForm;
};

TScreen& Screen();

} // namespace tandem
