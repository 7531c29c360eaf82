/*
 * Builds a plain, scaled editor panel on a borderless form and moves it between that form and a
 * host's window. The form stays the panel's owner throughout; only the parent changes. The panel
 * paints itself in one colour, on screen or into a bitmap for the preview, and passes keys it did
 * not use to the window it sits in.
 */
#include "plugin/editor_panel.h"

#include "framework/forms.h"
#include "platform/gdi.h"

namespace tandem {

namespace {

// The editor's layout at 96 pixels per inch, and the colours of its form and panel.
constexpr int kPanelWidth = 419, kPanelHeight = 105, kFormWidth = 486;
constexpr std::uint32_t kPanelColor = 3880753;
constexpr std::uint32_t kFormColor = 0;

} // namespace

class TEditorPanel final : public TCustomControl {
public:
    explicit TEditorPanel(TComponent* owner) : TCustomControl(owner) {
        ControlStyle |= csOpaque;
        TabStop = true;
        SetColor(TColor(kPanelColor));
        Hint = u"|Tandem Plain Filter";
    }

    void PaintTo(HDC dc) { PaintOnCanvas(dc); }

    void WndProc(TMessage& m) override {
        // The base class runs first because it decides whether the key was used: the test below
        // reads the WParam it leaves behind.
        TCustomControl::WndProc(m);
        // A key the panel's controls did not take (its code still there) goes on to the
        // window the panel is in, the host's, with the same parameters.
        const bool key = m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYDOWN ||
                         m.Msg == WM_SYSKEYUP;
        if (key && m.WParam != 0 && HandleAllocated() && ParentWindow())
            SendMessage(ParentWindow(), m.Msg, m.WParam, m.LParam);
    }

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
        TCustomControl::MouseDown(button, shift, x, y);
        // Clicking takes the focus, without which the panel would get no key messages to pass on.
        if (CanFocus()) SetFocus();
    }
    void Paint() override {
        // Covers the whole client area, as csOpaque promises.
        FillSolidRect(Canvas()->Handle(), {0, 0, Width(), Height()}, std::uint32_t(Color()));
    }
};

TEditorStandIn::TEditorStandIn(int density) : form_(std::make_unique<TForm>(nullptr)) {
    // Sizes are given for 96 pixels per inch: at a density of 192 the panel becomes 838 by 210 and
    // the form 972 wide.
    const auto scaled = [density](int x) { return MulDiv(x, density, 96); };
    form_->BorderStyle = bsNone;
    form_->SetCaption(u"SynthForm");
    form_->SetColor(TColor(kFormColor));
    form_->SetBounds(0, 0, scaled(kFormWidth), scaled(kPanelHeight));
    // Owned by the form, so panel_ is a plain pointer that is not deleted here.
    panel_ = new TEditorPanel(form_.get());
    panel_->SetBounds(0, 0, scaled(kPanelWidth), scaled(kPanelHeight));
    panel_->SetParent(form_.get());
}

// Defined here, where forms.h is included, since the unique_ptr needs the complete TForm to delete
// it.
TEditorStandIn::~TEditorStandIn() = default;

// A null parent hides the panel before it is detached; otherwise it is shown only once it is in
// its new place.
void TEditorStandIn::AttachToHostWindow(WindowHandle parent) {
    if (!parent) panel_->Hide();
    panel_->SetParent(nullptr);
    panel_->SetParentWindow(parent);
    if (parent) panel_->Show();
}

void TEditorStandIn::ReturnToForm() {
    panel_->SetParent(nullptr);
    // Goes back by window handle, not as a child control, so the panel's Parent() stays null.
    // Visibility is left as it was.
    panel_->SetParentWindow(form_->Handle());
}

WindowHandle TEditorStandIn::PanelHandle() const {
    return panel_->Handle();
}

void TEditorStandIn::ClientSize(std::int32_t& width, std::int32_t& height) const {
    width = panel_->Width();
    height = panel_->Height();
}

bool TEditorStandIn::OwnsControl(const TControl* control) const {
    // The walk starts at the control itself, so the panel counts as its own; null gives false.
    for (const TControl* c = control; c; c = c->Parent())
        if (c == panel_) return true;
    return false;
}

bool TEditorStandIn::OwnsControlByForm(const TControl* control) const {
    // Looks at the direct owner only: the panel passes, a control owned by the panel does not.
    return control && control->Owner() == form_.get();
}

std::int32_t TEditorStandIn::ControlTag(const TControl* control) const {
    return control ? std::int32_t(control->Tag) : -1;
}

bool TEditorStandIn::SelectorValue(const TControl*, std::int32_t&) const {
    return false; // the panel holds no selectors yet
}

// The image has the panel's size, so width and height must not exceed it. The buffer holds width *
// height * 3 bytes without row padding: at 419 by 105 a row takes 1257 bytes, and the top row
// starts at 104 * 1257 = 130728.
void TEditorStandIn::PaintPreview(std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    PixelImage image(panel_->Width(), panel_->Height(), 0xFF000000u);
    const HDC dc = CreatePixelDC(image.Mutable());
    panel_->PaintTo(dc);
    DeleteDC(dc);
    // 24-bit rows, the bottom one first, B, G, R.
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + std::size_t(height - 1 - y) * std::size_t(width) * 3;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t p = image.At(x, y);
            row[x * 3 + 0] = std::uint8_t(p);
            row[x * 3 + 1] = std::uint8_t(p >> 8);
            row[x * 3 + 2] = std::uint8_t(p >> 16);
        }
    }
}

} // namespace tandem
