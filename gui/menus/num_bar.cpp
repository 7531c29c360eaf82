#include "gui/menus/num_bar.h"

#include "util/rounding.h"

namespace tandem {

namespace {

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

} // namespace

TNumBar::TNumBar(TComponent* owner) : TQuickScroller(owner) {
    TQuickScroller::SetOptions(Options() | nbInteger);
}

void TNumBar::SetOptions(TNumBarOptions o) {
    TQuickScroller::SetOptions((o | nbInteger) & ~nbCanSelect);
}

std::int32_t TNumBar::IntPosition() const {
    return Nearest(Position());
}
std::int32_t TNumBar::IntMin() const {
    return Nearest(Min());
}
std::int32_t TNumBar::IntMax() const {
    return Nearest(Max());
}
std::int32_t TNumBar::IntMoveMin() const {
    return Nearest(MoveMin());
}
std::int32_t TNumBar::IntMoveMax() const {
    return Nearest(MoveMax());
}
std::int32_t TNumBar::IntDisplayPosition() const {
    return Nearest(DisplayPosition());
}

} // namespace tandem
