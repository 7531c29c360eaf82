#include "libs/fontcache/glyph_raster.h"

#include <algorithm>
#include <cmath>

namespace fontcache {
namespace {

// The accumulation buffer of exact area coverage: each edge adds the signed area it covers
// to the cells it crosses; a running sum along a row gives the winding-weighted coverage.
class Coverage {
public:
    Coverage(int width, int height)
        : width_(width), height_(height), cells_(std::size_t(width + 2) * height, 0.0) {}

    // Pixel coordinates, y down; the edge lies inside the image box.
    void Edge(double x0, double y0, double x1, double y1) {
        if (y0 == y1) return;
        double dir = 1.0;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dir = -1.0;
        }
        const double dxdy = (x1 - x0) / (y1 - y0);
        const double top = std::max(y0, 0.0), bottom = std::min(y1, double(height_));
        double x = x0 + (top - y0) * dxdy;
        for (int row = int(std::floor(top)); row < height_ && row < bottom; ++row) {
            const double from = std::max(double(row), top), to = std::min(row + 1.0, bottom);
            if (to <= from) continue;
            const double dy = to - from;
            const double xNext = x + dxdy * dy;
            Span(row, x, xNext, dy * dir);
            x = xNext;
        }
    }

    void Write(std::vector<uint8_t>& out) const {
        out.assign(std::size_t(width_) * height_, 0);
        for (int y = 0; y < height_; ++y) {
            double sum = 0;
            const double* row = &cells_[std::size_t(y) * (width_ + 2)];
            for (int x = 0; x < width_; ++x) {
                sum += row[x];
                const double a = std::min(std::abs(sum), 1.0);
                out[std::size_t(y) * width_ + x] = uint8_t(std::lround(a * 255.0));
            }
        }
    }

private:
    // One row's part of an edge from xa to xb (at the row's top and bottom), covering the
    // height `d` (signed by the edge's direction): the area right of the edge in each cell.
    void Span(int row, double xa, double xb, double d) {
        double* cells = &cells_[std::size_t(row) * (width_ + 2)];
        const double x0 = std::clamp(std::min(xa, xb), 0.0, double(width_));
        const double x1 = std::clamp(std::max(xa, xb), 0.0, double(width_));
        const int i0 = int(std::floor(x0));
        const int i1 = int(std::ceil(x1));
        if (i1 <= i0 + 1) {
            // Within one cell: the part left of the edge's middle is outside.
            const double mid = 0.5 * (x0 + x1) - i0;
            cells[i0] += d * (1.0 - mid);
            cells[i0 + 1] += d * mid;
            return;
        }
        // Across cells: the covered area grows linearly, then quadratically at the ends.
        const double s = 1.0 / (x1 - x0);
        const double f0 = x0 - i0;
        const double a0 = 0.5 * s * (1.0 - f0) * (1.0 - f0);
        const double f1 = x1 - i1 + 1.0;
        const double am = 0.5 * s * f1 * f1;
        cells[i0] += d * a0;
        if (i1 == i0 + 2) {
            cells[i0 + 1] += d * (1.0 - a0 - am);
        } else {
            const double a1 = s * (1.5 - f0);
            cells[i0 + 1] += d * (a1 - a0);
            for (int i = i0 + 2; i < i1 - 1; ++i)
                cells[i] += d * s;
            const double a2 = a1 + (i1 - i0 - 3) * s;
            cells[i1 - 1] += d * (1.0 - a2 - am);
        }
        cells[i1] += d * am;
    }

    int width_, height_;
    std::vector<double> cells_;
};

double Length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

} // namespace

void GlyphOutline::BeginContour(double x, double y) {
    if (!points_.empty() && (contourEnds_.empty() || contourEnds_.back() != points_.size()))
        contourEnds_.push_back(points_.size());
    points_.push_back({x, y, true});
}

void GlyphOutline::LineTo(double x, double y) {
    points_.push_back({x, y, true});
}

void GlyphOutline::CubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    points_.push_back({x1, y1, false});
    points_.push_back({x2, y2, false});
    points_.push_back({x3, y3, true});
}

void GlyphOutline::Embolden(double xStrength, double yStrength) {
    if (points_.empty()) return;
    std::vector<std::size_t> ends = contourEnds_;
    if (ends.empty() || ends.back() != points_.size()) ends.push_back(points_.size());
    xStrength /= 2;
    yStrength /= 2;
    if (xStrength == 0 && yStrength == 0) return;

    // The orientation of the whole outline decides which side is outside.
    double area = 0;
    std::size_t first = 0;
    for (std::size_t end : ends) {
        for (std::size_t i = first; i < end; ++i) {
            const Point& a = points_[i == first ? end - 1 : i - 1];
            const Point& b = points_[i];
            area += (b.y - a.y) * (b.x + a.x);
        }
        first = end;
    }
    if (area == 0) return;
    const bool clockwise = area < 0; // y up: outer contours turn clockwise in TrueType faces

    std::vector<Point> moved = points_;
    first = 0;
    for (std::size_t end : ends) {
        const std::size_t n = end - first;
        auto at = [&](std::size_t k) -> const Point& { return points_[first + k % n]; };
        for (std::size_t k = 0; k < n; ++k) {
            const Point& p = at(k);
            // The nearest points at another place before and after: repeated points move
            // together with the one they repeat.
            std::size_t back = 1, ahead = 1;
            while (back < n && at(k + n - back).x == p.x && at(k + n - back).y == p.y)
                ++back;
            while (ahead < n && at(k + ahead).x == p.x && at(k + ahead).y == p.y)
                ++ahead;
            if (back >= n || ahead >= n) continue; // the whole contour is one point
            const Point& prev = at(k + n - back);
            const Point& next = at(k + ahead);
            double inX = p.x - prev.x, inY = p.y - prev.y;
            double outX = next.x - p.x, outY = next.y - p.y;
            const double lIn = Length(inX, inY), lOut = Length(outX, outY);
            inX /= lIn, inY /= lIn, outX /= lOut, outY /= lOut;
            double d = inX * outX + inY * outY;
            double shiftX = 0, shiftY = 0;
            // No shift at turns sharper than about 160 degrees.
            if (d > -0.9375) {
                d += 1.0;
                shiftX = inY + outY;
                shiftY = inX + outX;
                if (clockwise)
                    shiftX = -shiftX;
                else
                    shiftY = -shiftY;
                // A segment shorter than the shift would fold over: the shift stops there.
                double q = outX * inY - outY * inX;
                if (clockwise) q = -q;
                const double l = std::min(lIn, lOut);
                shiftX = xStrength * q <= l * d ? shiftX * xStrength / d : shiftX * l / q;
                shiftY = yStrength * q <= l * d ? shiftY * yStrength / d : shiftY * l / q;
            }
            moved[first + k].x = p.x + xStrength + shiftX;
            moved[first + k].y = p.y + yStrength + shiftY;
        }
        first = end;
    }
    points_ = std::move(moved);
}

void GlyphOutline::Transform(double xx, double xy, double dx) {
    for (Point& p : points_)
        p.x = xx * p.x + xy * p.y + dx;
}

bool GlyphOutline::Rasterise(Image* out) const {
    *out = Image{};
    if (points_.empty()) return false;
    double minX = points_[0].x, maxX = minX, minY = points_[0].y, maxY = minY;
    for (const Point& p : points_) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Glyph sizes are capped far below this; a wild outline gives nothing rather than a
    // huge image.
    constexpr double kLimit = 1 << 14;
    if (!(maxX - minX < kLimit && maxY - minY < kLimit) || std::abs(minX) > kLimit ||
        std::abs(minY) > kLimit)
        return false;
    const int left = int(std::floor(minX)), right = int(std::ceil(maxX));
    const int bottom = int(std::floor(minY)), top = int(std::ceil(maxY));
    out->left = left;
    out->top = top;
    out->width = right - left;
    out->height = top - bottom;
    if (out->width <= 0 || out->height <= 0) {
        out->width = out->height = 0;
        return true;
    }

    Coverage cov(out->width, out->height);
    // Image coordinates: x from the left edge, y down from the top.
    auto edge = [&](double ax, double ay, double bx, double by) {
        cov.Edge(ax - left, top - ay, bx - left, top - by);
    };
    std::vector<std::size_t> ends = contourEnds_;
    if (ends.empty() || ends.back() != points_.size()) ends.push_back(points_.size());
    std::size_t first = 0;
    for (std::size_t end : ends) {
        double cx = points_[first].x, cy = points_[first].y;
        for (std::size_t i = first + 1; i < end;) {
            const Point& p = points_[i];
            if (p.onCurve || i + 2 >= end) {
                edge(cx, cy, p.x, p.y);
                cx = p.x, cy = p.y;
                ++i;
                continue;
            }
            // A cubic: enough straight pieces that none strays more than 1/50 pixel.
            const Point& c1 = points_[i];
            const Point& c2 = points_[i + 1];
            const Point& e = points_[i + 2];
            const double ddx =
                std::max(std::abs(cx - 2 * c1.x + c2.x), std::abs(c1.x - 2 * c2.x + e.x));
            const double ddy =
                std::max(std::abs(cy - 2 * c1.y + c2.y), std::abs(c1.y - 2 * c2.y + e.y));
            const int steps =
                std::clamp(int(std::ceil(std::sqrt(0.75 * Length(ddx, ddy) / 0.02))), 1, 256);
            double px = cx, py = cy;
            for (int s = 1; s <= steps; ++s) {
                const double t = double(s) / steps, u = 1 - t;
                const double x =
                    u * u * u * cx + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x;
                const double y =
                    u * u * u * cy + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y;
                edge(px, py, x, y);
                px = x, py = y;
            }
            cx = e.x, cy = e.y;
            i += 3;
        }
        edge(cx, cy, points_[first].x, points_[first].y); // the contour closes
        first = end;
    }
    cov.Write(out->coverage);
    return true;
}

} // namespace fontcache
