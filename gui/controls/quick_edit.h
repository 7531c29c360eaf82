// A one-line text entry drawn as a quick label: the text in a quick font on an opaque plate,
// with a caret. Windowless: the panel that has the keyboard hands it its keys (KeyDown) and
// the characters they type (Char); what the text means is its owner's business.
//
// TEditLine is the editing itself, apart from drawing: a text, a caret and whether the whole
// text is selected (as on opening, so that the first character typed replaces it).
//
// GUI thread only.
#pragma once

#include "gui/controls/label_paint.h"
#include "gui/controls/quick_controls.h"

#include <string>

namespace tandem {

struct TEditLine {
    std::u16string Text;
    std::size_t Caret = 0; // 0..Text.size()
    bool AllSelected = false;

    void Reset(std::u16string text); // the caret at the end, all selected
    // Left, Right, Home, End, Backspace, Delete; false for any other key.
    bool KeyDown(std::uint16_t key);
    // A printable character; false for control characters.
    bool Char(char16_t c);
};

class TQuickEdit : public TQuickGraphicControl {
public:
    explicit TQuickEdit(TComponent* owner);

    const std::u16string& Text() const { return line_.Text; }
    const TEditLine& Line() const { return line_; }
    void SetText(std::u16string text);
    void SetPlateColor(TColor c);
    bool KeyDown(std::uint16_t key);
    bool Char(char16_t c);

    void Paint() override;

private:
    TEditLine line_;
    TColor plate_ = 0;
};

} // namespace tandem
