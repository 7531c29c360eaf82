// The editor until the filter's editor form is built: a hidden form holding an empty panel
// of the editor's size and colour, which moves into the host's window and back exactly as
// the editor's panel will. Keys the panel does not take go on to the host's window; its
// hint reaches the host's hint display.
#pragma once

#include "plugin/native_plug.h"

#include <memory>

namespace tandem {

class TForm;
class TEditorPanel;

class TEditorStandIn final : public TEditorLink {
public:
    // `density`: the pixels per inch the panel is laid out for (96: 419 x 105).
    explicit TEditorStandIn(int density);
    ~TEditorStandIn() override;

    // The panel leaves the form and becomes a child window of `parent` (0: it is hidden and
    // its window has no parent), as AttachToHostWindow does with an editor's panel.
    void AttachToHostWindow(WindowHandle parent);
    // The panel goes back under the form's own window.
    void ReturnToForm();

    WindowHandle PanelHandle() const override;
    void ClientSize(std::int32_t& width, std::int32_t& height) const override;
    bool OwnsControl(const TControl* control) const override;
    bool OwnsControlByForm(const TControl* control) const override;
    std::int32_t ControlTag(const TControl* control) const override;
    bool SelectorValue(const TControl* control, std::int32_t& value) const override;
    void PaintPreview(std::uint8_t* pixels, std::int32_t width, std::int32_t height) override;

private:
    std::unique_ptr<TForm> form_;
    TEditorPanel* panel_; // owned by the form
};

} // namespace tandem
