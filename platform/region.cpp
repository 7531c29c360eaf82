/*
 * Rectangle arithmetic, and a pixel region kept as a list of rectangles. Adding and subtracting
 * first edit the list freely, then hand it to Normalise, which recuts it into sorted, disjoint
 * bands. Area counts on that disjointness, and == compares the lists item by item. Empty
 * rectangles are turned away on entry, so they never take part in the banding.
 */
#include "platform/geometry.h"

#include <algorithm>

namespace tandem {

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that miss each other give crossed edges: 0..5 and 10..20 yield left 10, right 5.
    // Rect{} replaces them.
    return r.Empty() ? Rect{} : r;
}

Rect Union(const Rect& a, const Rect& b) {
    // Empty operands are sorted out first, or their coordinates would stretch the result:
    // {0,0,0,0} joined with {50,50,60,60} must not reach back to the origin.
    if (a.Empty()) return b.Empty() ? Rect{} : b;
    if (b.Empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

Region::Region(const Rect& r) {
    if (!r.Empty()) rects_.push_back(r);
}

Rect Region::Bounds() const {
    Rect b;
    for (const Rect& r : rects_)
        b = Union(b, r);
    return b;
}

std::int64_t Region::Area() const {
    std::int64_t a = 0;
    // Widened before multiplying: 100000 x 100000 does not fit in 32 bits.
    for (const Rect& r : rects_)
        a += std::int64_t(r.Width()) * r.Height();
    return a;
}

bool Region::Contains(Point p) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const Rect& r) { return r.Contains(p); });
}

bool Region::Intersects(const Rect& q) const {
    return std::any_of(rects_.begin(), rects_.end(),
                       [&](const Rect& r) { return !Intersect(r, q).Empty(); });
}

void Region::Add(const Rect& r) {
    if (r.Empty()) return;
    rects_.push_back(r);
    Normalise();
}

void Region::Add(const Region& other) {
    if (other.Empty()) return;
    rects_.insert(rects_.end(), other.rects_.begin(), other.rects_.end());
    Normalise();
}

void Region::Subtract(const Rect& cut) {
    if (cut.Empty() || rects_.empty()) return;
    std::vector<Rect> out;
    out.reserve(rects_.size() + 4);
    for (const Rect& r : rects_) {
        Rect i = Intersect(r, cut);
        if (i.Empty()) {
            out.push_back(r);
            continue;
        }
        // Strips above and below take the full width, side pieces only the height of the hole, so
        // none overlap. {0,0,10,10} cut by {3,3,6,6} leaves {0,0,10,3}, {0,3,3,6}, {6,3,10,6} and
        // {0,6,10,10}: 30 + 9 + 12 + 40 = 91 pixels.
        if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
        if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
        if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
    }
    rects_ = std::move(out);
    Normalise();
}

void Region::Subtract(const Region& other) {
    for (const Rect& r : other.rects_) {
        if (rects_.empty()) return;
        Subtract(r);
    }
}

void Region::IntersectWith(const Rect& q) {
    std::vector<Rect> out;
    for (const Rect& r : rects_) {
        Rect i = Intersect(r, q);
        if (!i.Empty()) out.push_back(i);
    }
    rects_ = std::move(out);
}

void Region::IntersectWith(const Region& other) {
    std::vector<Rect> out;
    for (const Rect& a : rects_)
        for (const Rect& b : other.rects_) {
            Rect i = Intersect(a, b);
            if (!i.Empty()) out.push_back(i);
        }
    rects_ = std::move(out);
    Normalise();
}

// A common shift changes neither order nor adjacency, so the list needs no new Normalise.
void Region::Offset(std::int32_t dx, std::int32_t dy) {
    for (Rect& r : rects_)
        r = r.Offset(dx, dy);
}

bool operator==(const Region& a, const Region& b) {
    return a.rects_ == b.rects_;
}

// Brings the rectangles into one canonical form: horizontal bands, each a sorted list of
// disjoint spans, with vertically adjacent bands of equal spans merged. Equal pixel sets
// then have equal lists, so comparison is a plain list comparison.
void Region::Normalise() {
    if (rects_.size() <= 1) return;
    std::vector<std::int32_t> ys;
    ys.reserve(rects_.size() * 2);
    for (const Rect& r : rects_) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    // Between two neighbouring edges no rectangle starts or ends, so each covers a band fully or
    // not at all. {0,0,10,10} and {5,5,15,15} give edges 0, 5, 10, 15 with spans 0..10, 0..15 and
    // 5..15.
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<Rect> out;
    std::vector<std::pair<std::int32_t, std::int32_t>> spans, prev;
    std::size_t prevStart = 0;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        const std::int32_t y0 = ys[i], y1 = ys[i + 1];
        spans.clear();
        for (const Rect& r : rects_)
            if (r.top <= y0 && r.bottom >= y1) spans.emplace_back(r.left, r.right);
        std::sort(spans.begin(), spans.end());
        std::vector<std::pair<std::int32_t, std::int32_t>> merged;
        for (auto s : spans) {
            // Sorting by left edge makes the last merged span the only candidate. Touching spans
            // join too: 0..5 and 5..9 become 0..9.
            if (!merged.empty() && s.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        // Extend the previous band when it ends here with the same spans.
        const bool extend =
            !prev.empty() && merged == prev && out.size() > prevStart && out.back().bottom == y0;
        if (extend) {
            for (std::size_t k = prevStart; k < out.size(); ++k)
                out[k].bottom = y1;
            continue;
        }
        // Marks where this band's rectangles begin, so that a later equal band can stretch them.
        // An uncovered band leaves prev empty, which stops merging across the gap.
        prevStart = out.size();
        for (auto s : merged)
            out.push_back({s.first, y0, s.second, y1});
        prev = std::move(merged);
    }
    rects_ = std::move(out);
}

} // namespace tandem
