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
// System colours: clSystemColor | the platform's colour index.
inline constexpr TColor clSystemColor = TColor(0xFF000000);
inline constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                        clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3,
                        clMenu = clSystemColor | 4, clWindow = clSystemColor | 5,
                        clWindowFrame = clSystemColor | 6, clMenuText = clSystemColor | 7,
                        clWindowText = clSystemColor | 8, clCaptionText = clSystemColor | 9,
                        clActiveBorder = clSystemColor | 10, clInactiveBorder = clSystemColor | 11,
                        clAppWorkSpace = clSystemColor | 12, clHighlight = clSystemColor | 13,
                        clHighlightText = clSystemColor | 14, clBtnFace = clSystemColor | 15,
                        clBtnShadow = clSystemColor | 16, clGrayText = clSystemColor | 17,
                        clBtnText = clSystemColor | 18, clInactiveCaptionText = clSystemColor | 19,
                        clBtnHighlight = clSystemColor | 20, cl3DDkShadow = clSystemColor | 21,
                        cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23,
                        clInfoBk = clSystemColor | 24;
// A system colour to its value (0x00BBGGRR, a fixed light theme; 0 for unknown indexes); any
// other colour comes back with its top byte cleared. clNone gives 0.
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
