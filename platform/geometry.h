// Points, rectangles and regions in integer device coordinates. Rectangles are half-open:
// (left, top) is inside, (right, bottom) is not; one with right <= left or bottom <= top is
// empty.
#pragma once

#include <cstdint>
#include <vector>

namespace tandem {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // Saturating: rectangles as large as the whole coordinate range (an "everything" area)
    // must not overflow.
    std::int32_t Width() const { return Saturate(std::int64_t(right) - left); }
    std::int32_t Height() const { return Saturate(std::int64_t(bottom) - top); }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    Rect Offset(std::int32_t dx, std::int32_t dy) const {
        return {Saturate(std::int64_t(left) + dx), Saturate(std::int64_t(top) + dy),
                Saturate(std::int64_t(right) + dx), Saturate(std::int64_t(bottom) + dy)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;

    static constexpr std::int32_t Saturate(std::int64_t v) {
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : std::int32_t(v);
    }
};

// The common part; empty rectangles come back as (0, 0, 0, 0).
Rect Intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one does not count.
Rect Union(const Rect& a, const Rect& b);

// A set of pixels kept as disjoint rectangles (a list of rectangles, like the update
// regions of the window system). Value type; the empty region holds no rectangle.
class Region {
public:
    Region() = default;
    explicit Region(const Rect& r);

    bool Empty() const { return rects_.empty(); }
    // The bounding box; (0, 0, 0, 0) when empty.
    Rect Bounds() const;
    // The disjoint rectangles, top to bottom, left to right within a band.
    const std::vector<Rect>& Rects() const { return rects_; }
    std::int64_t Area() const;
    bool Contains(Point p) const;
    bool Intersects(const Rect& r) const;
    // True when the region is exactly one rectangle (or empty).
    bool IsRect() const { return rects_.size() <= 1; }

    void Clear() { rects_.clear(); }
    void Add(const Rect& r);
    void Add(const Region& r);
    void Subtract(const Rect& r);
    void Subtract(const Region& r);
    void IntersectWith(const Rect& r);
    void IntersectWith(const Region& r);
    void Offset(std::int32_t dx, std::int32_t dy);

    friend bool operator==(const Region& a, const Region& b);

private:
    void Normalise();
    std::vector<Rect> rects_;
};

} // namespace tandem
