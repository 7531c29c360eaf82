// Colours, fonts, brushes and the canvas: what a control draws with. The canvas wraps a
// device context of the window system (platform/gdi.h); quick controls extend the control
// canvas with their bitmap and paint state.
#pragma once

#include "framework/classes.h"
#include "platform/gdi.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tandem {

// Platform colours: 0x00BBGGRR; system colours have 0xFF in the top byte and the system
// colour index in the low byte.
using TColor = std::int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
inline constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF,
                        clGreen = 0x008000, clBlue = 0xFF0000, clGray = 0x808080,
                        clSilver = 0xC0C0C0;
inline constexpr TColor clScrollBar = TColor(0xFF000000), clMenu = TColor(0xFF000004),
                        clWindow = TColor(0xFF000005), clWindowText = TColor(0xFF000008),
                        clMenuText = TColor(0xFF000007), clHighlight = TColor(0xFF00000D),
                        clHighlightText = TColor(0xFF00000E), clBtnFace = TColor(0xFF00000F),
                        clBtnShadow = TColor(0xFF000010), clGrayText = TColor(0xFF000011),
                        clBtnText = TColor(0xFF000012), clBtnHighlight = TColor(0xFF000014),
                        clInfoText = TColor(0xFF000017), clInfoBk = TColor(0xFF000018);
// A system colour to its value (0x00BBGGRR); other colours come back unchanged.
std::uint32_t ColorToRGB(TColor color);

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TFont : public TObject {
public:
    std::u16string Name() const { return name_; }
    void SetName(const std::u16string& v);
    // Negative: character height in pixels; positive: cell height.
    std::int32_t Height() const { return height_; }
    void SetHeight(std::int32_t v);
    std::int32_t Size(int ppi = 96) const;
    void SetSize(std::int32_t points, int ppi = 96);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    std::uint8_t Style() const { return style_; }
    void SetStyle(std::uint8_t v);
    void Assign(const TFont& other);
    std::function<void(TObject*)> OnChange;

private:
    void Changed();
    std::u16string name_ = u"Tahoma";
    std::int32_t height_ = -11;
    TColor color_ = clWindowText;
    std::uint8_t style_ = 0;
};

struct TBrush {
    TColor Color = clWhite;
};

class TControl;

// Calling order: a paint pass sets Handle, draws, and sets it back to 0.
class TCanvas : public TObject {
public:
    ~TCanvas() override;
    HDC Handle();
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return handle_ != 0; }
    TBrush Brush;
    TFont Font;
    // Fills with the brush colour.
    void FillRect(const Rect& r);
    Rect ClipRect();
    void Lock() { ++lock_; }
    void Unlock() { --lock_; }
    int LockCount() const { return lock_; }

protected:
    virtual void CreateHandle() {}
    virtual void FreeHandle() {}
    HDC handle_ = 0;
    int lock_ = 0;
};

// The canvas of a control: outside a paint pass, asking for its Handle gives a context of
// the control's window (or, for a windowless control, of its parent's, moved and clipped to
// the control); it is released at the end of the message that asked for it.
class TControlCanvas : public TCanvas {
public:
    ~TControlCanvas() override;
    TControl* Control() const { return control_; }
    void SetControl(TControl* c);
    void FreeWindowHandle();

protected:
    void CreateHandle() override;
    void FreeHandle() override;

private:
    TControl* control_ = nullptr;
    HWND window_ = 0;
    bool ownsHandle_ = false;
};

} // namespace tandem
