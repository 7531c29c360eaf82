// The antialiased primitives. Each computes a coverage 0..256 per pixel (already multiplied
// by its opacity) and blends the colour under the bitmap's pixel mode. Pixel (x, y) is
// sampled at its integer coordinates.
#include "graphics/dib.h"
#include "graphics/dsp_library.h"
#include "graphics/pixel_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tandem {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Values outside the range of int are saturated first, as converting them directly would be
// undefined.
int RoundInt(double v, const TPixelRounder& round = {}) {
    if (!(v > -2147483647.0)) return -2147483647; // NaN too
    if (v > 2147483647.0) return 2147483647;
    return round(v);
}

// The pixel box of a shape with centre (cx, cy) and radii (rx, ry), clipped.
bool ShapeBox(const TDIB& dib, double cx, double cy, double rx, double ry, TRect& box) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry))
        return false;
    // Right and Bottom are exclusive. With cx = 10 and rx = 3.2, rounding to nearest gives Left =
    // 6 + 1 = 7 and Right = 14, so pixels 7 to 13 are visited.
    box = {RoundInt(cx - (rx + 0.5)) + 1, RoundInt(cy - (ry + 0.5)) + 1, RoundInt(cx + rx + 0.5),
           RoundInt(cy + ry + 0.5)};
    return dib.ClipToBitmap(box);
}

} // namespace

// A row of coverages for pixels x0 .. x0 + n - 1 of row y; the caller has clipped them.
struct CoverageRow {
    TDIB& dib;
    std::vector<std::uint16_t> cov;
    // Row-wise float work (distances, exponentials, angles) for the vector routines.
    std::vector<float> dist, aux;
    // The buffers are one row long and reused from row to row. Their length is rounded up to a
    // multiple of eight, so width 13 gives 16. The float rows stay empty unless asked for, and
    // Distances needs them.
    explicit CoverageRow(TDIB& d, int width, bool floats = false)
        : dib(d), cov(std::size_t((width + 7) & ~7)) {
        if (floats) {
            dist.resize(cov.size());
            aux.resize(cov.size());
        }
    }
    // dist[i] := distance of pixel (x0 + i, y) from (cx, cy), with y scaled by 1 / aspect.
    void Distances(std::int32_t x0, int n, double cx, double dy) {
        // The difference is taken in double and only the sum of squares is narrowed to float, so a
        // centre far from the origin does not cost precision. The caller passes dy already scaled;
        // the roots are then taken for the whole row at once.
        for (int i = 0; i < n; ++i) {
            double dx = x0 + i - cx;
            dist[std::size_t(i)] = float(dx * dx + dy * dy);
        }
        gDsp.Sqrt(dist.data(), n);
    }

    // Entry 0 of cov belongs to pixel x0, not to the left edge of the box, so a caller drawing
    // part of a row fills from index 0 again. The vector routine serves 32-bit pmBlend; other
    // modes and 24-bit pixels go one by one, and other depths draw nothing.
    void Flush(std::int32_t x0, std::int32_t y, int n, std::uint32_t colour) {
        if (n <= 0) return;
        std::uint8_t* p = dib.PixelAddress(x0, y);
        if (dib.BitCount() == 32 && dib.PixelMode() == pmBlend) {
            gDsp.Blend(colour, cov.data(), p, n);
        } else if (dib.BitCount() == 32) {
            for (int i = 0; i < n; ++i)
                if (cov[std::size_t(i)])
                    BlendPixelMode(p + i * 4, colour, cov[std::size_t(i)], dib.PixelMode());
        } else if (dib.BitCount() == 24) {
            for (int i = 0; i < n; ++i)
                if (cov[std::size_t(i)])
                    BlendPixel24(p + i * 3, colour, cov[std::size_t(i)], dib.PixelMode());
        }
    }
};

namespace {

// Truncates: 255.9 gives 255, and 256 is reached only by a full value. NaN fails the comparison
// and covers nothing.
std::uint16_t CoverageOf(double v) {
    if (!(v > 0)) return 0;
    return std::uint16_t(std::min(v, 256.0));
}

// Rounded or truncated coverage of a value 0..1 times the opacity scale.
std::uint16_t Rounded(double value, double scale, const TPixelRounder& round) {
    // The value is clamped before scaling, so that a negative value and a negative opacity cannot
    // multiply into a positive coverage.
    double v = std::max(value, 0.0) * scale;
    if (!(v > 0)) return 0; // NaN covers nothing
    return v < 256.0 ? std::uint16_t(round(v)) : 256;
}

// Cuts the segment (ax, ay)-(bx, by) to the rectangle widened by `margin` on every side
// (Liang-Barsky); false when nothing of it is inside or a coordinate is no number. A cut end
// lies exactly on the edge that cut it, so a level line keeps its level however far its ends.
bool ClipSegment(const TRect& rect, double margin, double& ax, double& ay, double& bx, double& by) {
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return false;
    const double dx = bx - ax, dy = by - ay;
    const double edge[4] = {rect.Left - margin, rect.Right + margin, rect.Top - margin,
                            rect.Bottom + margin};
    // For each edge, p is how fast the segment moves outwards across it and q how far the start
    // lies inside it. A negative p therefore means the segment is entering through that edge, a
    // positive one that it is leaving.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - edge[0], edge[1] - ax, ay - edge[2], edge[3] - ay};
    double t0 = 0, t1 = 1;
    int cut0 = -1, cut1 = -1;
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge, the segment never crosses it: it lies wholly outside, or this
        // edge cuts nothing. This also keeps zero out of the division.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        // A level segment from x = -100 to 100 against a left edge at 0 has p = -200 and q = -100,
        // so t = 0.5 and the start moves to x = 0.
        const double t = q[i] / p[i];
        if (p[i] < 0 && t > t0) t0 = t, cut0 = i;
        if (p[i] > 0 && t < t1) t1 = t, cut1 = i;
        if (t0 > t1) return false;
    }
    const auto cut = [&](int i, double t, double& x, double& y) {
        if (i < 2)
            x = edge[i], y = ay + dy * t;
        else
            x = ax + dx * t, y = edge[i];
    };
    double nx = bx, ny = by;
    // The far end is cut first, since both cuts measure from the original ax and ay, which the
    // second one overwrites.
    if (cut1 >= 0) cut(cut1, t1, nx, ny);
    if (cut0 >= 0) cut(cut0, t0, ax, ay);
    bx = nx, by = ny;
    return true;
}

// Writes a pixel whose coverage is computed: > 255 puts the colour, 1..255 blends.
void PutOrBlend(TDIB& dib, std::int32_t x, std::int32_t y, int coverage, std::uint32_t colour) {
    if (coverage > 255)
        dib.PutPixel(x, y, colour);
    else if (coverage > 0)
        dib.BlendPixel(x, y, coverage, colour);
}

} // namespace

// Coverage comes from squared distances, without a root per pixel: (R2 - d2) / 2R is close to R -
// d near the rim. With R = 10 and d = 9.5 it is 9.75 / 20 = 0.4875. A ring multiplies this by a
// similar ramp that rises from zero at one pixel inside innerRadius. An innerRadius of 1 or less
// draws a solid disc.
void TDIB::FillCircleAA(std::uint32_t colour, float cx, float cy, float innerRadius, float radius,
                        float opacity) {
    const TPixelRounder rounder;
    TRect box;
    if (!(radius > 0) || !ShapeBox(*this, cx, cy, radius, radius, box)) return;
    const double R = radius, R2 = R * R, inv2R = 1.0 / (2.0 * R);
    const double scale = double(opacity) * 256.0;
    const bool ring = innerRadius > 1;
    // The floor keeps inv2r finite when innerRadius is barely above 1.
    const double r = ring ? std::max(double(innerRadius) - 1.0, 1.0 / 1024) : 0.0;
    const double r2 = r * r, inv2r = ring ? 1.0 / (2.0 * r) : 0.0;
    const int width = box.Right - box.Left;
    CoverageRow row(*this, width);

    // Capped at 1 but not at 0: outside the rim and inside the hole it is negative, which the
    // callers turn into no coverage.
    auto value = [&](double d2) {
        double o = std::min((R2 - d2) * inv2R, 1.0);
        if (!ring) return o;
        return o * std::min((d2 - r2) * inv2r, 1.0);
    };

    // With radius 10, an innerRadius of 8 still comes here (8 * 1.25 is not above 10), while 9
    // takes the span path. That path rounds its coverage, so the same pixel value can differ by
    // one between the two.
    if (ring && !(innerRadius * 1.25f > radius)) {
        // Wide rings: every pixel of the box, coverage truncated.
        for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
            double dy = y - double(cy);
            for (int i = 0; i < width; ++i) {
                double dx = box.Left + i - double(cx);
                row.cov[std::size_t(i)] =
                    CoverageOf(std::max(value(dx * dx + dy * dy), 0.0) * scale);
            }
            row.Flush(box.Left, y, width, colour);
        }
        return;
    }

    // Spans: only the part of each row inside the outer half-chord needs coverage; the
    // interior of a solid disc is filled as one run.
    const std::int32_t fillOpacity = RoundInt(scale);
    // Set32 stores the colour without looking at mode, opacity or depth, so it may stand in for
    // FillRect only when the result is a plain overwrite of 32-bit pixels.
    const bool fullSet = fillOpacity >= 256 && PixelMode_ == pmBlend && BitCount_ == 32;
    // For R = 10 the limit is 80, so pixels up to 8.94 from the centre count as interior. Below R
    // = 2 it is negative and the disc has no interior run.
    const double full2 = R2 - 2.0 * R; // d2 at or below this gives o >= 1
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        double dy = y - double(cy), dy2 = dy * dy;
        // Rows past the rim have no chord, and the root below would get a negative argument.
        if (dy2 >= R2) continue;
        // The extra half pixel guards the ends of the chord against rounding. A pixel it adds
        // beyond the rim gets zero coverage from value().
        double half = std::sqrt(R2 - dy2) + 0.5;
        std::int32_t xa = std::max(box.Left, SaturateInt(std::ceil(cx - half)));
        std::int32_t xb = std::min(box.Right - 1, SaturateInt(std::floor(cx + half)));
        if (xa > xb) continue;
        // Starts as an empty run placed after xb. Rings keep it empty, because their interior has
        // a hole.
        std::int32_t ia = xb + 1, ib = xb; // interior run [ia, ib]
        if (!ring && full2 - dy2 >= 0) {
            double inner = std::sqrt(full2 - dy2);
            ia = std::max(xa, SaturateInt(std::ceil(cx - inner)));
            ib = std::min(xb, SaturateInt(std::floor(cx + inner)));
            // A chord that falls between two pixel centres contains no pixel. The run is put back
            // to its empty form, and the row is then drawn as edge pixels throughout.
            if (ia > ib) {
                ia = xb + 1;
                ib = xb;
            }
        }
        // Computes and flushes at once, so the left and right parts of a row can share the buffer.
        // An empty range is fine: ia == xa simply leaves no left part.
        auto edge = [&](std::int32_t from, std::int32_t to) { // inclusive
            int n = to - from + 1;
            if (n <= 0) return;
            for (int i = 0; i < n; ++i) {
                double dx = from + i - double(cx);
                row.cov[std::size_t(i)] = Rounded(value(dx * dx + dy2), scale, rounder);
            }
            row.Flush(from, y, n, colour);
        };
        // The three parts meet without overlapping, so a translucent disc blends each pixel once.
        if (ia <= ib) {
            edge(xa, ia - 1);
            if (fullSet)
                gDsp.Set32(std::int32_t(colour),
                           reinterpret_cast<std::int32_t*>(PixelAddress(ia, y)), ib - ia + 1);
            else
                FillRect({ia, y, ib + 1, y + 1}, colour, fillOpacity);
            edge(ib + 1, xb);
        } else if (ring) {
            // Skip the hole: pixels with d < r get nothing.
            double holeHalf = r2 - dy2 > 0 ? std::sqrt(r2 - dy2) - 0.5 : -1.0;
            // With cx = 50, r = 9 and dy = 0, holeHalf is 8.5 and pixels 42 to 58 are skipped; 41
            // and 59, exactly at r, still go through value(). For a hole narrower than a pixel the
            // two parts still meet without sharing one.
            if (holeHalf > 0) {
                std::int32_t ha = SaturateInt(std::floor(cx - holeHalf)) + 1;
                std::int32_t hb = SaturateInt(std::ceil(cx + holeHalf)) - 1;
                edge(xa, std::min(xb, ha - 1));
                edge(std::max(xa, hb + 1), xb);
            } else {
                edge(xa, xb);
            }
        } else {
            edge(xa, xb);
        }
    }
}

// Each pixel gets a pattern strength q from its direction, or from its slope under flag 0x20. The
// other flags reshape q in a fixed order, and it is then multiplied by the one-pixel edge ramps
// and the opacity. The order matters, as the steps are not linear.
void TDIB::FillPatternDisc(std::uint32_t colour, std::int32_t count, float cx, float cy,
                           float innerRadius, float radius, float opacity, std::uint8_t flags,
                           float angle, float ridgeFreq, float ridgeDepth, float bias) {
    const TPixelRounder rounder;
    TRect box;
    if (!(radius > 0) || !ShapeBox(*this, cx, cy, radius, radius, box)) return;
    const double R = radius, scale = double(opacity) * 256.0;
    const bool ring = innerRadius > 0;
    // A triangle wave of period 1: 1 at whole u, 0 halfway, 0.5 at u = 0.25. It is meant for u >=
    // 0, since trunc does not wrap negative values into the same period.
    auto tri = [](double u) { return std::fabs(2.0 * (u - std::trunc(u)) - 1.0); };
    const int width = box.Right - box.Left;
    CoverageRow row(*this, width, true);
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        double dy = y - double(cy);
        double invDy = std::fabs(dy) < 1.0 / 65536 ? 65536.0 : 1.0 / dy;
        row.Distances(box.Left, width, cx, dy);
        for (int i = 0; i < width; ++i) {
            double t = (box.Left + i - double(cx)) * invDy;
            // Squaring drops the sign, so left and right, top and bottom get the same pattern.
            row.aux[std::size_t(i)] = float((flags & 0x20) ? t * t : t);
        }
        gDsp.Arctan(row.aux.data(), row.aux.data(), width);
        for (int i = 0; i < width; ++i) {
            double d = row.dist[std::size_t(i)];
            double arc = row.aux[std::size_t(i)];
            std::uint16_t& c = row.cov[std::size_t(i)];
            // Cleared first, because the skip below would otherwise leave the previous row's
            // coverage in the buffer.
            c = 0;
            if (d >= R || (ring && d <= innerRadius - 1.0)) continue;
            double q;
            if (flags & 0x20) {
                // The arctangent of t * t runs from 0 to a quarter turn, so q goes from 0 straight
                // above or below the centre towards 1 on its level. On the diagonal t is 1 and q
                // is 0.5.
                q = (2.0 / kPi) * arc;
            } else {
                // The arctangent of dx / dy spans just half a turn, so rows at or below the centre
                // get an extra kPi to tell them from the rows above. The shared 1.5 * kPi keeps
                // theta from going negative for angles down to -1.5 * kPi, as tri needs.
                double theta = arc + angle + 1.5 * kPi + (dy >= 0 ? 1.5 * kPi : 0.5 * kPi);
                // The wave repeats count times per turn: with count = 4 the peaks are 90 degrees
                // apart. Without flag 0x01 the square makes the rays narrower.
                q = tri(theta * count / (2.0 * kPi));
                if (!(flags & 0x01)) q *= q;
            }
            // A negative bias cuts off the low part and stretches the rest back to 1. At -0.5, q =
            // 0.75 becomes 0.25 / 0.5 = 0.5, and q = 1 stays 1.
            if (bias < 0) {
                // At Bias -1 the ramp degenerates to a step: only Q = 1 survives.
                q = bias > -1.0f ? std::max(q + bias, 0.0) / (bias + 1.0)
                                 : (q >= 1.0 && bias == -1.0f ? 1.0 : 0.0);
            }
            if (flags & 0x02) q *= q;
            // Pushes the middle upwards and keeps both ends: q = 0.5 becomes 0.75 squared, or
            // 0.5625.
            if (flags & 0x04) q = (q * (2.0 - q)) * (q * (2.0 - q));
            // A positive bias is added after the shaping and may take q above 1; the final
            // coverage is capped at 256.
            if (bias > 0) q += bias;
            if (flags & 0x08) {
                // Fades the pattern towards the centre: the factor is 0 at d = 0, 0.75 at half the
                // radius and 1 at the rim.
                double f = 1.0 - d / R;
                q *= 1.0 - f * f;
            }
            // Concentric ridges 2 / ridgeFreq pixels apart. At d = 0 and each ridge after it the
            // strength drops by the share ridgeDepth; halfway between them it is untouched.
            if (flags & 0x10) q *= 1.0 - ridgeDepth * tri(d * ridgeFreq * 0.5);
            // Both edges are one pixel soft: d = R - 0.25 gives 0.25. A ring's inner ramp starts
            // one pixel inside innerRadius, where the skip above ends.
            double e = std::min(R - d, 1.0);
            if (ring) e *= std::min(d - (innerRadius - 1.0), 1.0);
            double v = std::max(e * scale, 0.0) * q;
            c = v > 0 ? (v < 256.0 ? std::uint16_t(rounder(v)) : 256) : 0;
        }
        row.Flush(box.Left, y, width, colour);
    }
}

void TDIB::FillGlowRing(std::uint32_t colour, float cx, float cy, float innerRadius, float radius,
                        float opacity, float curve) {
    const TPixelRounder rounder;
    const double r = innerRadius, R = radius;
    TRect box;
    // Written so that NaN is refused as well. A positive width also keeps the divisions by R - r
    // below valid.
    if (!(R - r > 0) || !ShapeBox(*this, cx, cy, R, R, box)) return;
    // Curve 0 is the limit of the exponential fall: a straight ramp. Below -1 the logarithm
    // has no value, so the curve stays just above it.
    double a = std::isfinite(curve) ? std::max(double(curve), -0.999999) : 0.0;
    // Near zero both the logarithm and the divisor a vanish, so the straight ramp is computed on
    // its own.
    bool linear = std::fabs(a) < 1e-9;
    // A is chosen so that (exp(A * (R - d)) - 1) / a is 1 at r and 0 at R. With curve 3 the value
    // halfway is (2 - 1) / 3, a third, where the straight ramp has a half; negative curves lie
    // above the ramp.
    double A = linear ? 0.0 : std::log(a + 1.0) / (R - r);
    const double scale = double(opacity) * 256.0;
    const int width = box.Right - box.Left;
    CoverageRow row(*this, width, true);
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        row.Distances(box.Left, width, cx, y - double(cy));
        if (!linear) {
            for (int i = 0; i < width; ++i)
                row.aux[std::size_t(i)] = float(A * (R - row.dist[std::size_t(i)]));
            gDsp.Exp(row.aux.data(), width);
        }
        for (int i = 0; i < width; ++i) {
            double d = row.dist[std::size_t(i)];
            // The soft inner edge: 0 at one pixel inside r, 1 from r outwards.
            double in = std::min(d - (r - 1.0), 1.0);
            double f = linear ? (R - d) / (R - r) : (row.aux[std::size_t(i)] - 1.0) / a;
            // Inside r the fall formula exceeds 1. The cap leaves that last pixel to the inner
            // ramp alone.
            f = std::min(f, 1.0);
            row.cov[std::size_t(i)] = in > 0 && f > 0 ? Rounded(in * f, scale, rounder) : 0;
        }
        row.Flush(box.Left, y, width, colour);
    }
}

// Shades from nothing at innerRadius to full strength at the rim, the opposite direction to
// FillGlowRing, and draws pixel by pixel through PutOrBlend instead of Flush.
void TDIB::FillRimShade(std::uint32_t colour, std::uint8_t quartic, float cx, float cy,
                        float innerRadius, float radius, float opacity) {
    const TPixelRounder rounder;
    const double r = innerRadius, R = radius;
    TRect box;
    if (!(R - r > 0) || !ShapeBox(*this, cx, cy, R, R, box)) return;
    const double scale = double(opacity) * 256.0;
    CoverageRow row(*this, box.Right - box.Left, true);
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        row.Distances(box.Left, box.Right - box.Left, cx, y - double(cy));
        for (std::int32_t x = box.Left; x < box.Right; ++x) {
            double d = row.dist[std::size_t(x - box.Left)];
            double t = std::max((d - r) / (R - r), 0.0);
            // The fourth power holds the shade close to the rim: halfway across, 0.5 becomes
            // 0.0625.
            if (quartic) t = (t * t) * (t * t);
            // Negative beyond the rim, so the corners of the box get a coverage that PutOrBlend
            // ignores.
            double edge = std::min(R - d, 1.0);
            PutOrBlend(*this, x, y, RoundInt(t * edge * scale, rounder), colour);
        }
    }
}

// A pixel's coverage comes from its distance to the nearest point of the segment, which gives the
// line round caps reaching halfWidth past its ends.
void TDIB::DrawLineAA(std::uint32_t colour, std::uint32_t trim, float x1, float y1, float x2,
                      float y2, float halfWidth, float opacity) {
    const TPixelRounder rounder;
    double ax = x1, ay = y1, bx = x2, by = y2, hw = halfWidth;
    if (!(hw > 0)) return;
    // Bits 8 to 15 of trim shorten the start and bits 24 to 31 the end, in 255ths of the half
    // width. At 255 the round cap just reaches the given end point instead of passing it. Each cut
    // stops at half the length, so the ends cannot cross.
    if (trim) {
        double len = std::hypot(bx - ax, by - ay);
        if (len > 0) {
            double ux = (bx - ax) / len, uy = (by - ay) / len;
            double s = std::min(((trim >> 8) & 0xFF) * hw / 255.0, len / 2);
            double e = std::min(((trim >> 24) & 0xFF) * hw / 255.0, len / 2);
            ax += ux * s;
            ay += uy * s;
            bx -= ux * e;
            by -= uy * e;
        }
    }
    // Far end points (beyond 1e8 the distances below lose every digit) are moved along the
    // line to the edge of the clip widened by more than the half width: what lies beyond
    // cannot reach a pixel inside, so the pixels drawn stay the same.
    if (!ClipSegment(ClipRect, hw + 2, ax, ay, bx, by)) return;
    double cx = (ax + bx) / 2, cy = (ay + by) / 2;
    // The box covers the segment and the half width around it, caps included.
    double rx = std::fabs(bx - ax) / 2 + hw, ry = std::fabs(by - ay) / 2 + hw;
    TRect box;
    if (!ShapeBox(*this, cx, cy, rx, ry, box)) return;
    const double vx = bx - ax, vy = by - ay, vv = vx * vx + vy * vy;
    const double scale = double(opacity) * 256.0;
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        for (std::int32_t x = box.Left; x < box.Right; ++x) {
            double px = x - ax, py = y - ay;
            // n is the projection of the pixel on the line, scaled by the length. For (0,0)-(10,0)
            // and pixel (4,3), n = 40 and vv = 100, so d2 = 25 - 16 = 9. A line of no length has n
            // = 0 and takes the first branch, so vv is never a zero divisor.
            double n = px * vx + py * vy, d2;
            if (n < 1)
                d2 = px * px + py * py;
            else if (n > vv)
                d2 = (x - bx) * (x - bx) + (y - by) * (y - by);
            else
                d2 = std::max(px * px + py * py - n * n / vv, 0.0);
            // Full inside, fading over the last pixel before halfWidth, and negative outside,
            // where nothing is drawn.
            double v = std::min((hw - std::sqrt(d2)) * scale, scale);
            PutOrBlend(*this, x, y, RoundInt(v, rounder), colour);
        }
    }
}

// Splits the rectangle into whole pixels and a border of partly covered ones, whose coverage goes
// through the chosen curve before the opacity.
void TDIB::FillRectF(const TRectF& rect, std::uint32_t colour, std::uint8_t curveIndex,
                     std::int32_t opacity) {
    // A coordinate that is no number gives no rectangle; infinite ones are clamped.
    if (opacity <= 0 || std::isnan(rect.Left) || std::isnan(rect.Top) || std::isnan(rect.Right) ||
        std::isnan(rect.Bottom))
        return;
    // Converts to 256ths of a pixel. The offset just under a half makes rounding to nearest act as
    // rounding down: 2.25 becomes 576.
    auto fixed = [](float c) {
        return RoundToInt32(
            std::clamp(double(c) * 256.0 - 0.49999997, -2147483647.0, 2147483647.0));
    };
    std::int32_t vl = fixed(rect.Left), vt = fixed(rect.Top), vr = fixed(rect.Right),
                 vb = fixed(rect.Bottom);
    std::int32_t L = vl >> 8, T = vt >> 8, R = vr >> 8, B = vb >> 8;
    // The left edge covers what remains of its pixel, the right edge what it has entered. For 2.25
    // to 5.5, L = 2 with cl = 255 - 64 = 191, and R = 5 with cr = 128.
    int cl = 255 - (vl & 255), ct = 255 - (vt & 255), cr = vr & 255, cb = vb & 255;
    // Both edges lie in one pixel, so the two coverages are joined into one. From 2.25 to 2.75, cl
    // = 191 and cr = 192 add up to 383, which the mask turns into 127, about half.
    if (R < L + 1) {
        cl = (cl + cr) & 255;
        cr = 0;
    }
    if (B < T + 1) {
        ct = (ct + cb) & 255;
        cb = 0;
    }
    const std::uint16_t* C = CoverageCurve(curveIndex);
    std::int64_t op = std::min(opacity, 256);
    auto scaled = [&](int j) { return std::int32_t((op * C[j]) >> 8); };
    FillRect({L + 1, T + 1, R, B}, colour, opacity);
    // Draws one side column: its whole rows, then the two corner pixels. A corner takes the
    // product of both coverages, so 191 and 127 give 94.
    auto column = [&](std::int32_t x, int c) {
        if (x < ClipRect.Left || x >= ClipRect.Right) return;
        FillRect({x, T + 1, x + 1, B}, colour, scaled(c));
        BlendPixel(x, T, scaled(c * ct / 256), colour);
        BlendPixel(x, B, scaled(c * cb / 256), colour);
    };
    column(L, cl);
    // When both edges share a column or a row, it was drawn above already; a second pass would
    // blend it twice.
    if (R != L) column(R, cr);
    FillRect({L + 1, T, R, T + 1}, colour, scaled(ct));
    if (B != T) FillRect({L + 1, B, R, B + 1}, colour, scaled(cb));
}

void TDIB::FillRoundRect(const TRect& rect, std::int32_t radius, bool topLeft, bool topRight,
                         bool bottomLeft, bool bottomRight, std::int32_t opacity,
                         std::uint32_t colour) {
    if (rect.IsEmpty() || opacity <= 0) return;
    // Taken in 64 bits, as the distance between two 32-bit coordinates may not fit in 32.
    std::int64_t w = std::int64_t(rect.Right) - rect.Left, h = std::int64_t(rect.Bottom) - rect.Top;
    // At most half the shorter side, so the corner squares cannot overlap.
    std::int32_t r = std::int32_t(std::clamp<std::int64_t>(radius, 0, std::min(w, h) / 2));
    const TRect& q = rect;
    // The middle band, the top and bottom strips and the four corner squares tile the rectangle
    // without overlap, so a translucent fill blends evenly.
    FillRect({q.Left, q.Top + r, q.Right, q.Bottom - r}, colour, opacity);
    if (r == 0) return;
    FillRect({q.Left + r, q.Top, q.Right - r, q.Top + r}, colour, opacity);
    FillRect({q.Left + r, q.Bottom - r, q.Right - r, q.Bottom}, colour, opacity);
    const TRect saved = ClipRect;
    // Right and bottom centres lie one pixel further in because pixels are sampled at whole
    // coordinates. For Left 0, Right 20 and r = 5 the centres are 5 and 14, each 5 away from its
    // outermost pixel, 0 or 19.
    struct Corner {
        bool round;
        TRect square;
        float cx, cy;
    } corners[4] = {
        {topLeft, {q.Left, q.Top, q.Left + r, q.Top + r}, float(q.Left + r), float(q.Top + r)},
        {topRight,
         {q.Right - r, q.Top, q.Right, q.Top + r},
         float(q.Right - r - 1),
         float(q.Top + r)},
        {bottomLeft,
         {q.Left, q.Bottom - r, q.Left + r, q.Bottom},
         float(q.Left + r),
         float(q.Bottom - r - 1)},
        {bottomRight,
         {q.Right - r, q.Bottom - r, q.Right, q.Bottom},
         float(q.Right - r - 1),
         float(q.Bottom - r - 1)},
    };
    for (const Corner& c : corners) {
        if (!c.round) {
            FillRect(c.square, colour, opacity);
            continue;
        }
        // The clip cuts the disc down to its quarter. The radius is r + 1 so that pixels at
        // distance r stay mostly covered: for r = 5 that is (36 - 25) / 12, about 0.92.
        if (IntersectClip(c.square))
            FillCircleAA(colour, c.cx, c.cy, 0, float(r) + 1, float(opacity) / 256.0f);
        // Restored after each corner, whether or not it was drawn: the next square does not
        // overlap this one, so a clip left narrowed would hide it.
        ClipRect = saved;
    }
}

void TDIB::FrameRoundRect(const TRect& rect, std::int32_t radius, bool topLeft, bool topRight,
                          bool bottomLeft, bool bottomRight, std::int32_t opacity,
                          std::uint32_t colour, std::int32_t width) {
    std::int64_t w = std::int64_t(rect.Right) - rect.Left, h = std::int64_t(rect.Bottom) - rect.Top;
    if (std::min(w, h) <= 1 || opacity <= 0 || width <= 0) return;
    std::int32_t r = std::int32_t(std::clamp<std::int64_t>(radius, 0, std::min(w, h) / 2));
    // A frame as wide as the shorter side already fills the rectangle; held there, every
    // band edge below stays inside the rectangle.
    std::int32_t W = std::int32_t(std::min<std::int64_t>(width, std::min(w, h)));
    const TRect& q = rect;
    // With r = 3 and W = 5, the side bands start at row 5, the top strip takes rows 0 to 2 between
    // the corner squares, and the W > r case below adds rows 3 and 4 over the full width.
    std::int32_t m = std::max(r, W), n = std::min(r, W);
    FillRect({q.Left, q.Top + m, std::min(q.Left + W, q.Right), q.Bottom - m}, colour, opacity);
    FillRect({std::max(q.Right - W, q.Left), q.Top + m, q.Right, q.Bottom - m}, colour, opacity);
    FillRect({q.Left + r, q.Top, q.Right - r, std::min(q.Top + n, q.Bottom)}, colour, opacity);
    FillRect({q.Left + r, std::max(q.Bottom - n, q.Top), q.Right - r, q.Bottom}, colour, opacity);
    // A frame thicker than the radius reaches past the corner squares; these strips take the rows
    // between r and W.
    if (W > r) {
        FillRect({q.Left, q.Top + r, q.Right, std::min(q.Top + W, q.Bottom)}, colour, opacity);
        FillRect({q.Left, std::max(q.Bottom - W, q.Top), q.Right, q.Bottom - r}, colour, opacity);
    }
    if (r == 0) return;
    const TRect saved = ClipRect;
    struct Corner {
        bool round;
        TRect square;
        float cx, cy;
        // Used by square corners, where the frame is an L made of a horizontal and a vertical
        // band.
        TRect bandH, bandV;
    } corners[4] = {
        {topLeft,
         {q.Left, q.Top, q.Left + r, q.Top + r},
         float(q.Left + r),
         float(q.Top + r),
         {q.Left, q.Top, q.Left + r, q.Top + W},
         {q.Left, q.Top, q.Left + W, q.Top + r}},
        {topRight,
         {q.Right - r, q.Top, q.Right, q.Top + r},
         float(q.Right - r - 1),
         float(q.Top + r),
         {q.Right - r, q.Top, q.Right, q.Top + W},
         {q.Right - W, q.Top, q.Right, q.Top + r}},
        {bottomLeft,
         {q.Left, q.Bottom - r, q.Left + r, q.Bottom},
         float(q.Left + r),
         float(q.Bottom - r - 1),
         {q.Left, q.Bottom - W, q.Left + r, q.Bottom},
         {q.Left, q.Bottom - r, q.Left + W, q.Bottom}},
        {bottomRight,
         {q.Right - r, q.Bottom - r, q.Right, q.Bottom},
         float(q.Right - r - 1),
         float(q.Bottom - r - 1),
         {q.Right - r, q.Bottom - W, q.Right, q.Bottom},
         {q.Right - W, q.Bottom - r, q.Right, q.Bottom}},
    };
    for (const Corner& c : corners) {
        // The clip also trims the two bands, which stick out of the corner square when W is larger
        // than r.
        if (IntersectClip(c.square)) {
            if (c.round) {
                // For r = 8 and W = 2 this is a ring from 7 to 9. Once W reaches r the inner
                // radius is 1 or less and FillCircleAA draws a solid quarter.
                FillCircleAA(colour, c.cx, c.cy, float(r) + 1 - float(W), float(r) + 1,
                             float(opacity) / 256.0f);
            } else {
                FillRect(c.bandH, colour, opacity);
                // The two bands share the corner pixel square; keep it from blending twice.
                TRect v = c.bandV;
                // Equal tops mean a top corner, where the vertical band starts below the
                // horizontal one; otherwise it ends above it. If the horizontal band fills the
                // square, nothing remains of the vertical one.
                if (c.bandV.Top == c.bandH.Top)
                    v.Top = std::min(c.bandH.Bottom, v.Bottom);
                else
                    v.Bottom = std::max(c.bandH.Top, v.Top);
                FillRect(v, colour, opacity);
            }
        }
        ClipRect = saved;
    }
}

// The top and bottom strips take the full width and the sides run between them, so the corners
// belong to the strips. A strip thicker than the rectangle is cut at its far edge.
void TDIB::FrameRect(const TRect& q, std::uint32_t colour, std::int32_t width,
                     std::int32_t opacity) {
    if (width <= 0) return;
    FillRect({q.Left, q.Top, q.Right, std::min(q.Top + width, q.Bottom)}, colour, opacity);
    FillRect({q.Left, std::max(q.Bottom - width, q.Top), q.Right, q.Bottom}, colour, opacity);
    FillRect({q.Left, q.Top + width, std::min(q.Left + width, q.Right), q.Bottom - width}, colour,
             opacity);
    FillRect({std::max(q.Right - width, q.Left), q.Top + width, q.Right, q.Bottom - width}, colour,
             opacity);
}

// Light goes on the top and left, dark on the bottom and right. The strips do not overlap; the top
// right and bottom left corner squares both go to the dark colour.
void TDIB::FrameBevel(const TRect& q, std::uint32_t light, std::int32_t width, std::int32_t opacity,
                      std::uint32_t dark) {
    if (width <= 0) return;
    FillRect({q.Left, q.Top, q.Right - width, q.Top + width}, light, opacity);
    FillRect({q.Left, q.Top + width, q.Left + width, q.Bottom - width}, light, opacity);
    FillRect({q.Left, q.Bottom - width, q.Right, q.Bottom}, dark, opacity);
    FillRect({q.Right - width, q.Top, q.Right, q.Bottom - width}, dark, opacity);
}

void TDIB::FrameAndFill(const TRect& q, std::uint32_t frame, std::int32_t width,
                        std::int32_t opacity, std::uint32_t fill) {
    FrameRect(q, frame, width, opacity);
    // A negative width draws no frame, and the fill then covers the whole rectangle instead of
    // growing beyond it.
    std::int32_t w = std::max(width, 0);
    FillRect({q.Left + w, q.Top + w, q.Right - w, q.Bottom - w}, fill, opacity);
}

// A vertical ramp with ordered dithering. Colour depends on the row alone and the dither repeats
// every four pixels, so each row needs just four computed pixels. The ramp is measured on the
// unclipped rectangle, so clipping does not shift its colours.
void TDIB::FillGradientRect(const TRect& rect, std::uint32_t colour1, std::uint8_t flags,
                            std::int32_t opacity, std::uint32_t colour2) {
    const TPixelRounder rounder;
    TRect r = rect;
    if (opacity <= 0 || (BitCount_ != 32 && BitCount_ != 24) || !ClipToBitmap(r)) return;
    // Anchors the dither to the rectangle's corner. Bytes are enough, because only the low two
    // bits of the differences are used. With flag 4 the origin already set on the bitmap is kept,
    // here and at the end.
    if (!(flags & 4)) {
        DitherX0 = std::uint8_t(rect.Left);
        DitherY0 = std::uint8_t(rect.Top);
    }
    const double op = std::min(opacity, 256);
    double y0, n;
    // With flag 1 the end colours lie just outside the rectangle: four rows get t = 0.2, 0.4, 0.6
    // and 0.8. Without it the first and last rows have the exact colours: 0, 1/3, 2/3 and 1.
    if (flags & 1) {
        y0 = rect.Top - 1.0;
        n = std::max(rect.Bottom - y0, 1.0);
    } else {
        y0 = rect.Top;
        n = double(rect.Bottom) - rect.Top - 1.0;
        // A single row would make the divisor zero; it takes the first colour.
        if (n < 1) n = 1;
    }
    static const double D[4] = {0.25, 0, 0.75, 0.5};
    const int bpp = BytesPerPixel(), w = r.Right - r.Left;
    for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
        double t = (y - y0) / n;
        if (flags & 2) t *= t;
        std::uint8_t pattern[4][4];
        for (int c = 0; c < 4; ++c) {
            double a = (colour1 >> (8 * c)) & 0xFF, b = (colour2 >> (8 * c)) & 0xFF;
            // The colour is scaled by the opacity here, before dithering, so the blend below only
            // adds it.
            double v = (a + (b - a) * t) * op / 256.0;
            // Shifts the dither by row and by channel, so the channels do not step up at the same
            // pixels.
            int f = (y - DitherY0 + c) & 3;
            for (int i = 0; i < 4; ++i) {
                // Adds a different fraction at each of the four positions before rounding. For v =
                // 10.5 with f = 0 and the row at the dither origin, the pixels become 10, 10, 11
                // and 11, which average 10.5.
                double p = v + f / 16.0 - 0.49999997 + D[(r.Left + 2 * f - DitherX0 + i) & 3];
                pattern[i][c] =
                    std::uint8_t(std::clamp(rounder(std::clamp(p, -1.0, 256.0)), 0, 255));
            }
        }
        std::uint8_t* p = PixelAddress(r.Left, y);
        const TPixelMode mode = PixelMode_;
        // An opaque blend is a plain store, so each pixel is written as one word, alpha included.
        if (bpp == 4 && mode == pmBlend && opacity >= 256) {
            std::uint32_t words[4];
            std::memcpy(words, pattern, sizeof words);
            for (int x = 0; x < w; ++x)
                StorePixel(p + x * 4, words[x & 3]);
            continue;
        }
        // The share of the old pixel that stays. At opacity 128, an old 200 keeps 100, and a
        // colour of 100, already scaled to 50, brings it to 150. Adding and subtracting ignore
        // this share and use the scaled colour directly.
        const unsigned keep = unsigned(256 - std::min(opacity, 256));
        for (int x = 0; x < w; ++x, p += bpp) {
            const std::uint8_t* s = pattern[x & 3];
            for (int c = 0; c < bpp; ++c) {
                unsigned d = p[c];
                if (mode == pmAdd)
                    d = std::min(d + s[c], 255u);
                else if (mode == pmSubtract)
                    d = d > s[c] ? d - s[c] : 0;
                else if (opacity >= 256)
                    d = s[c];
                else
                    d = std::min(((d * keep) >> 8) + s[c], 255u);
                p[c] = std::uint8_t(d);
            }
        }
    }
    // Leaves no dither origin behind for later drawing, unless the caller set its own.
    if (!(flags & 4)) DitherX0 = DitherY0 = 0;
}

void TDIB::FillRoundRectGradient(const TRect& q, std::int32_t radius, bool topLeft, bool topRight,
                                 bool bottomLeft, bool bottomRight, std::int32_t opacity,
                                 std::uint32_t top, std::uint32_t bottom) {
    if (q.IsEmpty() || opacity <= 0) return;
    std::int64_t w = std::int64_t(q.Right) - q.Left, h = std::int64_t(q.Bottom) - q.Top;
    std::int32_t r = std::int32_t(std::clamp<std::int64_t>(radius, 0, std::min(w, h) / 2));
    // Colours of the whole ramp (flags 1) at the corner rows.
    auto rampAt = [&](std::int32_t y) {
        // Must match the flag 1 ramp of FillGradientRect, or the corners and sides would show a
        // seam against the middle column.
        double y0 = q.Top - 1.0, n = std::max(q.Bottom - y0, 1.0), t = (y - y0) / n;
        std::uint32_t c = 0;
        for (int k = 0; k < 4; ++k) {
            double a = (top >> (8 * k)) & 0xFF, b = (bottom >> (8 * k)) & 0xFF;
            c |= std::uint32_t(std::clamp(RoundHalfEven(a + (b - a) * t), 0.0, 255.0)) << (8 * k);
        }
        return c;
    };
    // c1 and c2 are the ramp's colours where the straight sides begin and end; the sides and the
    // corners take their colours from them.
    std::uint32_t c1 = rampAt(q.Top + r), c2 = rampAt(q.Bottom - r);
    FillGradientRect({q.Left + r, q.Top, q.Right - r, q.Bottom}, top, 1, opacity, bottom);
    // Without corners the middle column was already the whole rectangle.
    if (r == 0) return;
    // The band between the corner rows, with the band's own ramp from C1 to C2. Opaque, it
    // covers the whole width, so the middle column's rows there match the sides. Below full
    // opacity only the sides are drawn: a second blend over the middle would darken it.
    if (opacity >= 256) {
        FillGradientRect({q.Left, q.Top + r, q.Right, q.Bottom - r}, c1, 1, opacity, c2);
    } else {
        FillGradientRect({q.Left, q.Top + r, q.Left + r, q.Bottom - r}, c1, 1, opacity, c2);
        FillGradientRect({q.Right - r, q.Top + r, q.Right, q.Bottom - r}, c1, 1, opacity, c2);
    }
    const TRect saved = ClipRect;
    struct Corner {
        bool round, isTop;
        TRect square;
        float cx, cy;
    } corners[4] = {
        {topLeft,
         true,
         {q.Left, q.Top, q.Left + r, q.Top + r},
         float(q.Left + r),
         float(q.Top + r)},
        {topRight,
         true,
         {q.Right - r, q.Top, q.Right, q.Top + r},
         float(q.Right - r - 1),
         float(q.Top + r)},
        {bottomLeft,
         false,
         {q.Left, q.Bottom - r, q.Left + r, q.Bottom},
         float(q.Left + r),
         float(q.Bottom - r - 1)},
        {bottomRight,
         false,
         {q.Right - r, q.Bottom - r, q.Right, q.Bottom},
         float(q.Right - r - 1),
         float(q.Bottom - r - 1)},
    };
    for (const Corner& c : corners) {
        // A square corner continues the ramp, from top to c1 or from c2 to bottom. A round one is
        // drawn by FillCircleAA in a single flat colour, that of the corner row.
        if (!c.round) {
            if (c.isTop)
                FillGradientRect(c.square, top, 1, opacity, c1);
            else
                FillGradientRect(c.square, c2, 1, opacity, bottom);
            continue;
        }
        if (IntersectClip(c.square))
            FillCircleAA(c.isTop ? c1 : c2, c.cx, c.cy, 0, float(r) + 1, float(opacity) / 256.0f);
        // Put back before the next corner for the same reason as in FillRoundRect.
        ClipRect = saved;
    }
}

// A soft spot, full at the centre and falling to nothing at the rim, so it needs no separate edge
// ramp. The curve bends the fall as in FillGlowRing, and aspect is the height relative to the
// width.
void TDIB::FillSoftEllipse(std::uint32_t colour, float cx, float cy, float radius, float aspect,
                           float opacity, float curve) {
    const TPixelRounder rounder;
    TRect box;
    if (!(radius > 0) || !(aspect > 0) ||
        !ShapeBox(*this, cx, cy, radius, double(radius) * aspect, box))
        return;
    const double R = radius, scale = double(opacity) * 256.0;
    double a = std::isfinite(curve) ? std::max(double(curve), -0.999999) : 0.0;
    bool linear = std::fabs(a) < 1e-9;
    // With curve 8, halfway out gives exp(0.5 * ln 9) = 3 and a fall of (3 - 1) / 8 = 0.25, where
    // the straight ramp has 0.5.
    double q = linear ? 0.0 : std::log(a + 1.0);
    const int width = box.Right - box.Left;
    CoverageRow row(*this, width, true);
    for (std::int32_t y = box.Top; y < box.Bottom; ++y) {
        // Dividing dy by aspect turns the ellipse into a circle of the given radius, so one
        // distance serves both axes.
        row.Distances(box.Left, width, cx, (y - double(cy)) / aspect);
        if (!linear) {
            for (int i = 0; i < width; ++i)
                row.aux[std::size_t(i)] = float(q * (1.0 - row.dist[std::size_t(i)] / R));
            gDsp.Exp(row.aux.data(), width);
        }
        for (int i = 0; i < width; ++i) {
            double d = row.dist[std::size_t(i)];
            double fall = linear ? 1.0 - d / R : (row.aux[std::size_t(i)] - 1.0) / a;
            fall = std::min(fall, 1.0);
            // Beyond the rim the fall is negative, and Rounded makes it zero.
            row.cov[std::size_t(i)] = Rounded(fall, scale, rounder);
        }
        row.Flush(box.Left, y, width, colour);
    }
}

} // namespace tandem
