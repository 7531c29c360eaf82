/*
 * Checks the set arithmetic of Region: adding, subtracting and intersecting rectangles. Results
 * are compared by area, bounds and equality, so how a region is split up inside does not matter.
 */
#include "platform/geometry.h"

#include <gtest/gtest.h>

namespace tandem {
namespace {

TEST(Region, UnionOfOverlappingRectanglesCountsEveryPixelOnce) {
    Region r(Rect{0, 0, 10, 10});
    r.Add(Rect{5, 5, 15, 15});
    // The two squares share a 5x5 corner.
    EXPECT_EQ(r.Area(), 100 + 100 - 25);
    EXPECT_EQ(r.Bounds(), (Rect{0, 0, 15, 15}));
    EXPECT_TRUE(r.Contains({12, 12}));
    EXPECT_FALSE(r.Contains({12, 2}));
}

TEST(Region, SameSetOfPixelsComparesEqualWhateverTheOrderOfBuilding) {
    Region a(Rect{0, 0, 10, 5});
    a.Add(Rect{0, 5, 10, 10});
    Region b(Rect{0, 0, 5, 10});
    b.Add(Rect{5, 0, 10, 10});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, Region(Rect{0, 0, 10, 10}));
    EXPECT_TRUE(a.IsRect());
}

TEST(Region, SubtractAndIntersect) {
    struct Case {
        const char* name;
        Rect cut;
        std::int64_t areaAfterSubtract;
        // An empty region counts as a rectangle as well, as the case "everything" shows.
        bool stillRect;
    } cases[] = {
        {"hole in the middle", {4, 4, 6, 6}, 96, false}, {"right half", {5, 0, 20, 10}, 50, true},
        {"everything", {-5, -5, 20, 20}, 0, true},       {"nothing", {20, 20, 30, 30}, 100, true},
        {"empty cut", {3, 3, 3, 9}, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Region r(Rect{0, 0, 10, 10});
        r.Subtract(c.cut);
        EXPECT_EQ(r.Area(), c.areaAfterSubtract);
        EXPECT_EQ(r.IsRect(), c.stillRect);
        Region back = r;
        // Adds back just the part of the cut that lay inside the square; the whole cut of "right
        // half" would extend it to x 20.
        back.Add(Intersect(c.cut, {0, 0, 10, 10}));
        EXPECT_EQ(back, Region(Rect{0, 0, 10, 10}));
    }
    Region l(Rect{0, 0, 10, 10});
    l.Subtract(Rect{2, 2, 8, 8});
    l.IntersectWith(Region(Rect{0, 0, 5, 5}));
    // The 5x5 corner loses the 3x3 part of the hole that reaches into it, from 2 to 5, leaving 16.
    EXPECT_EQ(l.Area(), 25 - 9);
}

} // namespace
} // namespace tandem
