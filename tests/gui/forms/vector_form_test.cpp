// Vector forms: the drag zones of the frame drawn in the client area, moving after the drag
// threshold and resizing from the frame, and the glass frame's shadow shown only where the
// display blends per-pixel alpha, on the headless window system.
#include "gui/forms/vector_form.h"

#include "framework/application.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

namespace tandem {
namespace {

void Pump() {
    Application().ProcessMessages();
}

class VectorForms : public ::testing::Test {
protected:
    void SetUp() override {
        form = CreateComponent<TVectorForm>(nullptr);
        form->BorderStyle = TFormBorderStyle::bsSizeable;
        form->SetWindowBorder({6, 6, 6, 6});
        form->SetBounds(300, 200, 200, 150);
        form->HandleNeeded();
    }
    void TearDown() override {
        form->Free();
        HeadlessSetCompositing(true);
        Pump();
    }
    // Mouse messages in the form's client coordinates of the moment, as the window system
    // sends them: the same screen point maps elsewhere once the form moved.
    void Mouse(UINT msg, Point screen) {
        const Point o = form->ClientToScreen({0, 0});
        form->Perform(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                      MakeLParam(screen.x - o.x, screen.y - o.y));
    }
    TVectorForm* form = nullptr;
};

TEST_F(VectorForms, TheFramesBandsAndCornersAreResizeZones) {
    const struct {
        Point at;
        int zone;
    } cases[] = {
        {{2, 75}, 1},
        {{197, 75}, 2},
        {{100, 2}, 3},
        {{100, 147}, 6},
        {{2, 2}, 4},
        {{197, 2}, 5},
        {{2, 147}, 7},
        {{197, 147}, 8 | kZoneGrip},
        {{100, 75}, 0},
        {{8, 75}, 0}, // inside the inner rectangle: a move
        // The corners reach 12 pixels along the sides from the inner rectangle's corners.
        {{17, 2}, 4},
        {{18, 2}, 3},
        {{182, 2}, 5},
        {{181, 2}, 3},
        {{2, 17}, 4},
        {{2, 18}, 1},
        {{197, 132}, 8 | kZoneGrip},
        {{197, 131}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        EXPECT_EQ(form->HitZone(c.at.x, c.at.y), c.zone);
    }
    form->Options |= wpNoMoveFromClient;
    EXPECT_EQ(form->HitZone(100, 75), kZoneNone);
    // A fixed width has no left or right zones.
    form->SetDirectMinMax({188, 0, 188, 8192});
    EXPECT_EQ(form->HitZone(2, 75), 0);
    EXPECT_EQ(form->HitZone(2, 147), 6);
}

// A press in the client area prepares a move that starts only after the drag threshold; a
// press on the frame resizes at once. Both end on the release.
TEST_F(VectorForms, DragsMoveAfterTheThresholdAndResizeFromTheFrame) {
    Mouse(WM_LBUTTONDOWN, {400, 275});
    EXPECT_EQ(form->DragZone(), kZoneMove);
    Mouse(WM_MOUSEMOVE, {401, 275});
    EXPECT_EQ(form->DragZone(), kZoneMove) << "within the threshold";
    EXPECT_EQ(form->Left(), 300);
    Mouse(WM_MOUSEMOVE, {420, 290});
    EXPECT_EQ(form->DragZone(), kZoneMoving);
    EXPECT_EQ(form->Left(), 320);
    EXPECT_EQ(form->Top(), 215);
    Mouse(WM_LBUTTONUP, {420, 290});
    EXPECT_EQ(form->DragZone(), kZoneNone);

    const Point edge{form->Left() + 197, form->Top() + 75};
    Mouse(WM_LBUTTONDOWN, edge);
    EXPECT_EQ(form->DragZone(), 2);
    Mouse(WM_MOUSEMOVE, {edge.x + 30, edge.y + 10});
    EXPECT_EQ(form->Width(), 230);
    EXPECT_EQ(form->Height(), 150) << "the right edge sizes the width only";
    Mouse(WM_LBUTTONUP, {edge.x + 30, edge.y + 10});
    EXPECT_EQ(form->DragZone(), kZoneNone);
}

// A glass sheet's shadow shows beside a visible form only while per-pixel alpha is blended;
// other forms have no glass here.
TEST_F(VectorForms, GlassShowsAShadowOnlyWhereTranslucencyIsSeen) {
    const struct {
        bool sheet, compositing, shown;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sheet ? "sheet" : "form") + (c.compositing ? " composed" : ""));
        HeadlessSetCompositing(c.compositing);
        form->GlassSheet = c.sheet;
        form->Show();
        form->UpdateGlass();
        EXPECT_EQ(form->GlassShown(), c.shown);
        form->Hide();
        EXPECT_FALSE(form->GlassShown());
    }
}

TEST(ChildVectorForm, TakesTheTabAndSizesWithoutFlicker) {
    auto* f = CreateComponent<TChildVectorForm>(nullptr);
    EXPECT_TRUE(f->TabStop);
    EXPECT_TRUE(f->Options & wpNoFlickerSizing);
    f->Free();
}

} // namespace
} // namespace tandem
