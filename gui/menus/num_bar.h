// TNumBar: the scroller with integer properties, the popup menu window's scroll bar.
//
// GUI thread only.
#pragma once

#include "gui/menus/quick_scroller.h"

namespace tandem {

// The integer face of the scroller: the properties read rounded and written converted;
// setting Options always sets nbInteger and clears nbCanSelect.
class TNumBar : public TQuickScroller {
public:
    explicit TNumBar(TComponent* owner);
    std::int32_t IntPosition() const;
    void SetIntPosition(std::int32_t v) { SetPosition(v); }
    std::int32_t IntMin() const;
    std::int32_t IntMax() const;
    std::int32_t IntMoveMin() const;
    std::int32_t IntMoveMax() const;
    // The rounded displayed position (what the menu window scrolls by).
    std::int32_t IntDisplayPosition() const;
    void SetOptions(TNumBarOptions o) override;
    TNumBar* LinkedNumBar() const { return static_cast<TNumBar*>(LinkedScroller); }
};

} // namespace tandem
