// The out-of-line members of the AGG classes the renderer uses, for builds that have AGG's
// headers but not its compiled library (the Windows build: no MinGW build of it exists).
// Exactly what vector_renderer.cpp links against and nothing more:
//   - trans_affine: reset, multiply, invert (the renderer's transform and gradient matrices);
//   - curve3_div, curve4_div: adaptive subdivision, which conv_curve uses by default, and
//     the incremental curve3_inc, curve4_inc that conv_curve can switch to;
//   - bezier_arc, bezier_arc_svg: ellipses and the SVG-style ArcTo;
//   - vcgen_stroke: the stroke generator behind conv_stroke (the joins and caps themselves
//     are math_stroke's, which the headers carry);
//   - g_sqrt_table, g_elder_bit_table: the tables of agg::fast_sqrt (radial gradients).
// They follow AGG's published algorithms, so that both builds draw the same pixels; the
// Linux build checks them against AGG's own compiled library (tests/graphics).
#include <agg_basics.h>
#include <agg_bezier_arc.h>
#include <agg_curves.h>
#include <agg_math.h>
#include <agg_shorten_path.h>
#include <agg_trans_affine.h>
#include <agg_vcgen_stroke.h>

#include <cmath>

namespace agg {

// [SECTION] fast_sqrt tables

int16u g_sqrt_table[1024];
// Entry 0 holds 0, the same as entry 1, because bit 0 is never tested when the table is filled. A
// reader of the table can't tell zero from one by it.
int8 g_elder_bit_table[256];

namespace {
// sqrt(i) in 5.11 fixed point, and the index of the highest set bit; filled when the
// library loads, long before a span generator reads them.
const bool kTablesFilled = [] {
    // The last entry still fits 16 bits: sqrt(1023) * 2048 rounds to 65504. An entry for 1024
    // would be 65536 and wrap to 0, so this scale and this table size belong together.
    for (int i = 0; i < 1024; ++i)
        g_sqrt_table[i] = int16u(std::lround(std::sqrt(double(i)) * 2048.0));
    for (int i = 0; i < 256; ++i) {
        int bit = 0;
        // For i = 5 (binary 101) the shifts by 1 and 2 leave 2 and 1, the shift by 3 leaves 0, and
        // the loop ends with bit = 2.
        while ((i >> (bit + 1)) != 0)
            ++bit;
        g_elder_bit_table[i] = int8(bit);
    }
    // The value only gives the initialiser something to return. Until it has run both tables are
    // all zero, so static initialisers in other source files can't count on them.
    return true;
}();
} // namespace

// [SECTION] trans_affine

const trans_affine& trans_affine::reset() {
    sx = sy = 1.0;
    shy = shx = tx = ty = 0.0;
    return *this;
}

// The result applies this matrix first and `m` second. A move by 10 multiplied by a scale of 2
// gives tx = 10 * 2 = 20; the other order would keep 10. `m` must be another object, since its
// members are read after some of ours have been written.
const trans_affine& trans_affine::multiply(const trans_affine& m) {
    // The three new values wait in locals because the lines for shy, sy and ty still need the old
    // sx, shx and tx.
    const double t0 = sx * m.sx + shy * m.shx;
    const double t2 = shx * m.sx + sy * m.shx;
    const double t4 = tx * m.sx + ty * m.shx + m.tx;
    shy = sx * m.shy + shy * m.sy;
    sy = shx * m.shy + sy * m.sy;
    ty = tx * m.shy + ty * m.sy + m.ty;
    sx = t0;
    shx = t2;
    tx = t4;
    return *this;
}

const trans_affine& trans_affine::invert() {
    // The matrix must be invertible: a determinant of 0 has no finite reciprocal, and every entry
    // below is built from it. For a scale of 2 with tx = 10, d is 1/4, the new sx is 0.5 and the
    // new tx is -5, so 30 goes back to 10.
    const double d = determinant_reciprocal();
    const double t0 = sy * d;
    sy = sx * d;
    shy = -shy * d;
    shx = -shx * d;
    // From here shy, shx and sy are already the inverse's entries, and the translation is the old
    // one sent through them and negated. Moving these lines above the others would mix the two
    // matrices.
    const double t4 = -tx * t0 - ty * shx;
    ty = -tx * shy - ty * sy;
    sx = t0;
    tx = t4;
    return *this;
}

// [SECTION] curves

namespace {
// Compared with a cross product, which is chord length times distance, and not with a distance in
// pixels.
constexpr double kCollinearityEpsilon = 1e-30;
// In radians. An angle tolerance below this switches the angle tests off, and flatness alone ends
// the subdivision.
constexpr double kAngleToleranceEpsilon = 0.01;
constexpr unsigned kRecursionLimit = 32;
} // namespace

// Read by init alone, so a new scale counts from the next init; a curve already set up keeps its
// steps.
void curve3_inc::approximation_scale(double s) {
    m_scale = s;
}

double curve3_inc::approximation_scale() const {
    return m_scale;
}

// Prepares forward differences: each later point costs two additions per axis instead of
// evaluating the polynomial. For x = 0, 0, 16 in 4 steps, the first difference is 1 and the second
// 2, which yields 1, 4, 9, 16, exactly 16 * t * t.
void curve3_inc::init(double x1, double y1, double x2, double y2, double x3, double y3) {
    m_start_x = x1;
    m_start_y = y1;
    m_end_x = x3;
    m_end_y = y3;
    const double len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) +
                       std::sqrt((x3 - x2) * (x3 - x2) + (y3 - y2) * (y3 - y2));
    // One step for every four units of control polygon length at scale 1, so a length of 100 gives
    // 25 steps. The floor of 4 keeps tiny curves curved and the division below away from zero.
    m_num_steps = uround(len * 0.25 * m_scale);
    if (m_num_steps < 4) m_num_steps = 4;
    const double step = 1.0 / m_num_steps;
    const double step2 = step * step;
    const double tmpx = (x1 - x2 * 2.0 + x3) * step2;
    const double tmpy = (y1 - y2 * 2.0 + y3) * step2;
    m_saved_fx = m_fx = x1;
    m_saved_fy = m_fy = y1;
    m_saved_dfx = m_dfx = tmpx + (x2 - x1) * (2.0 * step);
    m_saved_dfy = m_dfy = tmpy + (y2 - y1) * (2.0 * step);
    m_ddfx = tmpx * 2.0;
    m_ddfy = tmpy * 2.0;
    m_step = m_num_steps;
}

// Restores the values that vertex changes while it walks. The second difference is constant for a
// quadratic, so it has no saved copy.
void curve3_inc::rewind(unsigned) {
    if (m_num_steps == 0) {
        m_step = -1;
        return;
    }
    m_step = m_num_steps;
    m_fx = m_saved_fx;
    m_fy = m_saved_fy;
    m_dfx = m_saved_dfx;
    m_dfy = m_saved_dfy;
}

unsigned curve3_inc::vertex(double* x, double* y) {
    if (m_step < 0) return path_cmd_stop;
    // m_step counts down from m_num_steps to -1. With 4 steps the caller gets 5 vertices: the
    // start as a move_to, three computed points, and the stored end.
    if (m_step == m_num_steps) {
        *x = m_start_x;
        *y = m_start_y;
        --m_step;
        return path_cmd_move_to;
    }
    // The end is returned as it was given, not as the running sum, so rounding gathered over the
    // additions can't leave a gap before the next segment.
    if (m_step == 0) {
        *x = m_end_x;
        *y = m_end_y;
        --m_step;
        return path_cmd_line_to;
    }
    // The position takes the old first difference before that one is advanced. Swapping the pairs
    // would shift the whole curve by one difference.
    m_fx += m_dfx;
    m_fy += m_dfy;
    m_dfx += m_ddfx;
    m_dfy += m_ddfy;
    *x = m_fx;
    *y = m_fy;
    --m_step;
    return path_cmd_line_to;
}

// The whole curve is subdivided here and stored in m_points, so scale and angle tolerance must be
// set beforehand, and the scale must not be zero. The tolerance is half a unit divided by the
// scale: scale 2 gives 0.25, kept squared as 0.0625.
void curve3_div::init(double x1, double y1, double x2, double y2, double x3, double y3) {
    m_points.remove_all();
    m_distance_tolerance_square = 0.5 / m_approximation_scale;
    m_distance_tolerance_square *= m_distance_tolerance_square;
    bezier(x1, y1, x2, y2, x3, y3);
    m_count = 0;
}

void curve3_div::recursive_bezier(double x1, double y1, double x2, double y2, double x3, double y3,
                                  unsigned level) {
    // A piece beyond the limit adds no point; the line simply runs on to the next stored one.
    if (level > kRecursionLimit) return;
    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;

    const double dx = x3 - x1, dy = y3 - y1;
    // This is the chord's length times the control point's distance from it, so the flatness test
    // squares both sides and needs no root or division. For (0,0), (5,0.4), (10,0), d is 4, and 16
    // <= 0.25 * 100 passes at a tolerance of 0.5.
    double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
    if (d > kCollinearityEpsilon) {
        // Flat enough: the middle point stands for the rest, unless the angle says more.
        if (d * d <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
            if (m_angle_tolerance < kAngleToleranceEpsilon) {
                m_points.add(point_d(x123, y123));
                return;
            }
            double da = std::fabs(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1));
            // The two directions can differ by up to a full turn; folding makes 350 degrees the 10
            // degrees it really is.
            if (da >= pi) da = 2 * pi - da;
            if (da < m_angle_tolerance) {
                m_points.add(point_d(x123, y123));
                return;
            }
        }
    } else {
        // Collinear: the control point matters only when it lies outside the chord.
        const double da = dx * dx + dy * dy;
        // The ends coincide, so there is no chord to project on, and the distance to the shared
        // end decides.
        if (da == 0) {
            d = calc_sq_distance(x1, y1, x2, y2);
        } else {
            // d changes meaning here: it is now the position along the chord, 0 at the first point
            // and 1 at the last. Between them the piece is a plain straight run and needs no extra
            // point.
            d = ((x2 - x1) * dx + (y2 - y1) * dy) / da;
            if (d > 0 && d < 1) return;
            if (d <= 0)
                d = calc_sq_distance(x2, y2, x1, y1);
            else if (d >= 1)
                d = calc_sq_distance(x2, y2, x3, y3);
            else
                d = calc_sq_distance(x2, y2, x1 + d * dx, y1 + d * dy);
        }
        // The curve runs past an end and turns back. Once the overshoot is within tolerance the
        // control point marks its tip; a larger one is split further.
        if (d < m_distance_tolerance_square) {
            m_points.add(point_d(x2, y2));
            return;
        }
    }
    // The first half goes first, because points are stored in the order they are drawn.
    recursive_bezier(x1, y1, x12, y12, x123, y123, level + 1);
    recursive_bezier(x123, y123, x23, y23, x3, y3, level + 1);
}

// Adds the two ends exactly as given; the recursion contributes only what lies between them.
void curve3_div::bezier(double x1, double y1, double x2, double y2, double x3, double y3) {
    m_points.add(point_d(x1, y1));
    recursive_bezier(x1, y1, x2, y2, x3, y3, 0);
    m_points.add(point_d(x3, y3));
}

void curve4_inc::approximation_scale(double s) {
    m_scale = s;
}

double curve4_inc::approximation_scale() const {
    return m_scale;
}

// Works as the quadratic version with one more level of differences, the third being the constant
// one. For x = 0, 0, 0, 64 in 4 steps the differences start at 1, 6 and 6 and yield the cubes 1,
// 8, 27; the stored end supplies 64.
void curve4_inc::init(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4) {
    m_start_x = x1;
    m_start_y = y1;
    m_end_x = x4;
    m_end_y = y4;
    const double len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) +
                       std::sqrt((x3 - x2) * (x3 - x2) + (y3 - y2) * (y3 - y2)) +
                       std::sqrt((x4 - x3) * (x4 - x3) + (y4 - y3) * (y4 - y3));
    m_num_steps = uround(len * 0.25 * m_scale);
    if (m_num_steps < 4) m_num_steps = 4;
    const double step = 1.0 / m_num_steps;
    const double step2 = step * step;
    const double step3 = step2 * step;
    const double pre1 = 3.0 * step, pre2 = 3.0 * step2, pre4 = 6.0 * step2, pre5 = 6.0 * step3;
    const double tmp1x = x1 - x2 * 2.0 + x3, tmp1y = y1 - y2 * 2.0 + y3;
    const double tmp2x = (x2 - x3) * 3.0 - x1 + x4, tmp2y = (y2 - y3) * 3.0 - y1 + y4;
    m_saved_fx = m_fx = x1;
    m_saved_fy = m_fy = y1;
    m_saved_dfx = m_dfx = (x2 - x1) * pre1 + tmp1x * pre2 + tmp2x * step3;
    m_saved_dfy = m_dfy = (y2 - y1) * pre1 + tmp1y * pre2 + tmp2y * step3;
    m_saved_ddfx = m_ddfx = tmp1x * pre4 + tmp2x * pre5;
    m_saved_ddfy = m_ddfy = tmp1y * pre4 + tmp2y * pre5;
    m_dddfx = tmp2x * pre5;
    m_dddfy = tmp2y * pre5;
    m_step = m_num_steps;
}

void curve4_inc::rewind(unsigned) {
    if (m_num_steps == 0) {
        m_step = -1;
        return;
    }
    m_step = m_num_steps;
    m_fx = m_saved_fx;
    m_fy = m_saved_fy;
    m_dfx = m_saved_dfx;
    m_dfy = m_saved_dfy;
    // Unlike in the quadratic, the second difference changes at each step here, so it has to be
    // restored too.
    m_ddfx = m_saved_ddfx;
    m_ddfy = m_saved_ddfy;
}

unsigned curve4_inc::vertex(double* x, double* y) {
    if (m_step < 0) return path_cmd_stop;
    if (m_step == m_num_steps) {
        *x = m_start_x;
        *y = m_start_y;
        --m_step;
        return path_cmd_move_to;
    }
    if (m_step == 0) {
        *x = m_end_x;
        *y = m_end_y;
        --m_step;
        return path_cmd_line_to;
    }
    m_fx += m_dfx;
    m_fy += m_dfy;
    m_dfx += m_ddfx;
    m_dfy += m_ddfy;
    m_ddfx += m_dddfx;
    m_ddfy += m_dddfy;
    *x = m_fx;
    *y = m_fy;
    --m_step;
    return path_cmd_line_to;
}

void curve4_div::init(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4) {
    m_points.remove_all();
    m_distance_tolerance_square = 0.5 / m_approximation_scale;
    m_distance_tolerance_square *= m_distance_tolerance_square;
    bezier(x1, y1, x2, y2, x3, y3, x4, y4);
    m_count = 0;
}

void curve4_div::recursive_bezier(double x1, double y1, double x2, double y2, double x3, double y3,
                                  double x4, double y4, unsigned level) {
    if (level > kRecursionLimit) return;
    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
    const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
    const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
    const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

    // Can the whole curve be one straight line? The distances of the control points from
    // the chord tell, and which of them matter.
    const double dx = x4 - x1, dy = y4 - y1;
    double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    double da1, da2, k;
    // Bit 1 says that point 2 lies off the chord's line, bit 0 that point 3 does. With only point
    // 2 off the line the value is 2.
    switch ((int(d2 > kCollinearityEpsilon) << 1) + int(d3 > kCollinearityEpsilon)) {
    case 0:
        // All collinear, or the ends coincide.
        k = dx * dx + dy * dy;
        // Without a chord each control point is measured from its own end, point 2 from the first
        // and point 3 from the last.
        if (k == 0) {
            d2 = calc_sq_distance(x1, y1, x2, y2);
            d3 = calc_sq_distance(x4, y4, x3, y3);
        } else {
            k = 1 / k;
            d2 = k * ((x2 - x1) * dx + (y2 - y1) * dy);
            d3 = k * ((x3 - x1) * dx + (y3 - y1) * dy);
            if (d2 > 0 && d2 < 1 && d3 > 0 && d3 < 1) return; // 1---2---3---4
            if (d2 <= 0)
                d2 = calc_sq_distance(x2, y2, x1, y1);
            else if (d2 >= 1)
                d2 = calc_sq_distance(x2, y2, x4, y4);
            else
                d2 = calc_sq_distance(x2, y2, x1 + d2 * dx, y1 + d2 * dy);
            if (d3 <= 0)
                d3 = calc_sq_distance(x3, y3, x1, y1);
            else if (d3 >= 1)
                d3 = calc_sq_distance(x3, y3, x4, y4);
            else
                d3 = calc_sq_distance(x3, y3, x1 + d3 * dx, y1 + d3 * dy);
        }
        // Only the control point that strays farther is tested and stored; if it is within
        // tolerance, so is the other.
        if (d2 > d3) {
            if (d2 < m_distance_tolerance_square) {
                m_points.add(point_d(x2, y2));
                return;
            }
        } else if (d3 < m_distance_tolerance_square) {
            m_points.add(point_d(x3, y3));
            return;
        }
        break;
    case 1:
        // 1, 2 and 4 collinear; 3 matters.
        if (d3 * d3 <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
            if (m_angle_tolerance < kAngleToleranceEpsilon) {
                m_points.add(point_d(x23, y23));
                return;
            }
            da1 = std::fabs(std::atan2(y4 - y3, x4 - x3) - std::atan2(y3 - y2, x3 - x2));
            if (da1 >= pi) da1 = 2 * pi - da1;
            if (da1 < m_angle_tolerance) {
                m_points.add(point_d(x2, y2));
                m_points.add(point_d(x3, y3));
                return;
            }
            // A limit of 0 turns the cusp test off. Otherwise a turn sharper than the limit ends
            // the splitting with the control point as the corner, since halving would not make
            // such a turn smooth.
            if (m_cusp_limit != 0.0 && da1 > m_cusp_limit) {
                m_points.add(point_d(x3, y3));
                return;
            }
        }
        break;
    case 2:
        // 1, 3 and 4 collinear; 2 matters.
        if (d2 * d2 <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
            if (m_angle_tolerance < kAngleToleranceEpsilon) {
                m_points.add(point_d(x23, y23));
                return;
            }
            da1 = std::fabs(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1));
            if (da1 >= pi) da1 = 2 * pi - da1;
            if (da1 < m_angle_tolerance) {
                m_points.add(point_d(x2, y2));
                m_points.add(point_d(x3, y3));
                return;
            }
            if (m_cusp_limit != 0.0 && da1 > m_cusp_limit) {
                m_points.add(point_d(x2, y2));
                return;
            }
        }
        break;
    case 3:
        // The two distances are added before the comparison, so this is stricter than testing each
        // alone: with a chord of 10 and a tolerance of 0.5, distances of 0.2 and 0.2 pass, 0.3 and
        // 0.3 don't.
        if ((d2 + d3) * (d2 + d3) <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
            if (m_angle_tolerance < kAngleToleranceEpsilon) {
                m_points.add(point_d(x23, y23));
                return;
            }
            // k is reused for the direction of the middle leg, which both turns share.
            k = std::atan2(y3 - y2, x3 - x2);
            da1 = std::fabs(k - std::atan2(y2 - y1, x2 - x1));
            da2 = std::fabs(std::atan2(y4 - y3, x4 - x3) - k);
            if (da1 >= pi) da1 = 2 * pi - da1;
            if (da2 >= pi) da2 = 2 * pi - da2;
            if (da1 + da2 < m_angle_tolerance) {
                m_points.add(point_d(x23, y23));
                return;
            }
            if (m_cusp_limit != 0.0) {
                if (da1 > m_cusp_limit) {
                    m_points.add(point_d(x2, y2));
                    return;
                }
                if (da2 > m_cusp_limit) {
                    m_points.add(point_d(x3, y3));
                    return;
                }
            }
        }
        break;
    }
    recursive_bezier(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
    recursive_bezier(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
}

void curve4_div::bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4) {
    m_points.add(point_d(x1, y1));
    recursive_bezier(x1, y1, x2, y2, x3, y3, x4, y4, 0);
    m_points.add(point_d(x4, y4));
}

// [SECTION] arcs

namespace {
// In radians. A remainder this small joins the last cubic instead of becoming a sliver of its own:
// a sweep of a quarter turn plus 0.005 is still one curve.
constexpr double kArcAngleEpsilon = 0.01;
} // namespace

// One cubic for an arc of at most a quarter turn, symmetric about its middle angle.
void arc_to_bezier(double cx, double cy, double rx, double ry, double start_angle,
                   double sweep_angle, double* curve) {
    const double x0 = std::cos(sweep_angle / 2.0);
    const double y0 = std::sin(sweep_angle / 2.0);
    const double tx = (1.0 - x0) * 4.0 / 3.0;
    // Places the control points on the end tangents. For a quarter turn tx is about 0.39 and ty
    // about 0.32, and the curve's middle falls exactly on the unit circle. A zero sweep would
    // divide by zero here, which is why bezier_arc::init handles tiny sweeps itself.
    const double ty = y0 - tx * x0 / y0;
    const double px[4] = {x0, x0 + tx, x0 + tx, x0};
    const double py[4] = {-y0, -ty, ty, y0};
    const double sn = std::sin(start_angle + sweep_angle / 2.0);
    const double cs = std::cos(start_angle + sweep_angle / 2.0);
    for (int i = 0; i < 4; ++i) {
        // The radii are applied after the turn, so the ellipse's axes stay along x and y;
        // bezier_arc_svg tilts the result afterwards.
        curve[i * 2] = cx + rx * (px[i] * cs - py[i] * sn);
        curve[i * 2 + 1] = cy + ry * (px[i] * sn + py[i] * cs);
    }
}

void bezier_arc::init(double x, double y, double rx, double ry, double start_angle,
                      double sweep_angle) {
    start_angle = std::fmod(start_angle, 2.0 * pi);
    if (sweep_angle >= 2.0 * pi) sweep_angle = 2.0 * pi;
    if (sweep_angle <= -2.0 * pi) sweep_angle = -2.0 * pi;
    if (std::fabs(sweep_angle) < 1e-10) {
        // Counts coordinates, not points: 4 means two points, joined by a line.
        m_num_vertices = 4;
        m_cmd = path_cmd_line_to;
        m_vertices[0] = x + rx * std::cos(start_angle);
        m_vertices[1] = y + ry * std::sin(start_angle);
        m_vertices[2] = x + rx * std::cos(start_angle + sweep_angle);
        m_vertices[3] = y + ry * std::sin(start_angle + sweep_angle);
        return;
    }
    // Quarter turns, the last one what is left; at most four cubics (26 coordinates).
    double total = 0.0, local = 0.0, previous = 0.0;
    m_num_vertices = 2;
    m_cmd = path_cmd_curve4;
    bool done = false;
    do {
        previous = total;
        if (sweep_angle < 0.0) {
            local = -pi * 0.5;
            total -= pi * 0.5;
            if (total <= sweep_angle + kArcAngleEpsilon) {
                local = sweep_angle - previous;
                done = true;
            }
        } else {
            local = pi * 0.5;
            total += pi * 0.5;
            if (total >= sweep_angle - kArcAngleEpsilon) {
                local = sweep_angle - previous;
                done = true;
            }
        }
        // Each cubic starts two coordinates back, writing its start over the previous cubic's end,
        // so neighbours share one point and a cubic adds 6 coordinates.
        arc_to_bezier(x, y, rx, ry, start_angle, local, m_vertices + m_num_vertices - 2);
        m_num_vertices += 6;
        start_angle += local;
    } while (!done && m_num_vertices < 26);
}

// The endpoint parametrisation of SVG arcs turned into centre, radii and angles.
void bezier_arc_svg::init(double x0, double y0, double rx, double ry, double angle,
                          bool large_arc_flag, bool sweep_flag, double x2, double y2) {
    m_radii_ok = true;
    if (rx < 0.0) rx = -rx;
    if (ry < 0.0) ry = -ry;

    const double dx2 = (x0 - x2) / 2.0, dy2 = (y0 - y2) / 2.0;
    const double cos_a = std::cos(angle), sin_a = std::sin(angle);
    // Half the chord, turned into the ellipse's own axes. There the two points sit at (x1, y1) and
    // (-x1, -y1), which makes the centre simple to solve for.
    const double x1 = cos_a * dx2 + sin_a * dy2;
    const double y1 = -sin_a * dx2 + cos_a * dy2;

    // Radii too small for the two points grow until they reach.
    double prx = rx * rx, pry = ry * ry;
    const double px1 = x1 * x1, py1 = y1 * y1;
    // Needs nonzero radii, and the centre formula further down needs two distinct points. For
    // points 20 apart with both radii 5 the check is 100 / 25 = 4, so the radii double to 10 and
    // just reach.
    const double radii_check = px1 / prx + py1 / pry;
    if (radii_check > 1.0) {
        rx = std::sqrt(radii_check) * rx;
        ry = std::sqrt(radii_check) * ry;
        prx = rx * rx;
        pry = ry * ry;
        // The arc is still built; the flag only records that the radii had to grow by more than
        // about 3.16 times.
        if (radii_check > 10.0) m_radii_ok = false;
    }

    // Two ellipses of these radii pass through both points; the flags choose between their
    // centres.
    double sign = (large_arc_flag == sweep_flag) ? -1.0 : 1.0;
    const double sq = (prx * pry - prx * py1 - pry * px1) / (prx * py1 + pry * px1);
    // When the radii only just reach, rounding can take sq slightly below zero, and its root would
    // be NaN. The same reason stands behind the clamps before acos.
    const double coef = sign * std::sqrt(sq < 0 ? 0 : sq);
    const double cx1 = coef * ((rx * y1) / ry);
    const double cy1 = coef * -((ry * x1) / rx);
    const double cx = (x0 + x2) / 2.0 + (cos_a * cx1 - sin_a * cy1);
    const double cy = (y0 + y2) / 2.0 + (sin_a * cx1 + cos_a * cy1);

    const double ux = (x1 - cx1) / rx, uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx, vy = (-y1 - cy1) / ry;
    double n = std::sqrt(ux * ux + uy * uy);
    sign = uy < 0 ? -1.0 : 1.0;
    double v = ux / n;
    if (v < -1.0) v = -1.0;
    if (v > 1.0) v = 1.0;
    const double start_angle = sign * std::acos(v);

    n = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    sign = (ux * vy - uy * vx < 0) ? -1.0 : 1.0;
    v = (ux * vx + uy * vy) / n;
    if (v < -1.0) v = -1.0;
    if (v > 1.0) v = 1.0;
    double sweep_angle = sign * std::acos(v);
    // acos gives at most half a turn, so the angle may run against the requested direction. A full
    // turn fixes that: +90 degrees with the flag clear becomes -270.
    if (!sweep_flag && sweep_angle > 0)
        sweep_angle -= pi * 2.0;
    else if (sweep_flag && sweep_angle < 0)
        sweep_angle += pi * 2.0;

    m_arc.init(0.0, 0.0, rx, ry, start_angle, sweep_angle);
    trans_affine mtx = trans_affine_rotation(angle);
    // Rotation comes before translation; the other way round the centre itself would swing about
    // the origin.
    mtx *= trans_affine_translation(cx, cy);
    for (unsigned i = 2; i < m_arc.num_vertices() - 2; i += 2)
        mtx.transform(m_arc.vertices() + i, m_arc.vertices() + i + 1);
    // The ends are the given points exactly, not their round trip through the angles.
    m_arc.vertices()[0] = x0;
    m_arc.vertices()[1] = y0;
    if (m_arc.num_vertices() > 2) {
        m_arc.vertices()[m_arc.num_vertices() - 2] = x2;
        m_arc.vertices()[m_arc.num_vertices() - 1] = y2;
    }
}

// [SECTION] vcgen_stroke
//
// A state machine over the source polyline: the first cap (or, when closed, the outer
// outline), the joins along one side, the second cap, the joins back along the other side.
// Each step fills m_out_vertices, which out_vertices then hands out one by one.

vcgen_stroke::vcgen_stroke()
    : m_stroker(), m_src_vertices(), m_out_vertices(), m_shorten(0.0), m_closed(0),
      m_status(initial), m_prev_status(initial), m_src_vertex(0), m_out_vertex(0) {}

void vcgen_stroke::remove_all() {
    m_src_vertices.remove_all();
    m_closed = 0;
    m_status = initial;
}

// Any new command sets the status to initial, so the next rewind prepares the path afresh. A
// move_to replaces the last stored point and doesn't begin a second path, so remove_all belongs
// between paths.
void vcgen_stroke::add_vertex(double x, double y, unsigned cmd) {
    m_status = initial;
    if (is_move_to(cmd))
        m_src_vertices.modify_last(vertex_dist(x, y));
    else if (is_vertex(cmd))
        m_src_vertices.add(vertex_dist(x, y));
    else
        m_closed = get_close_flag(cmd);
}

void vcgen_stroke::rewind(unsigned) {
    // Only a changed path is prepared. Without this test each further rewind would shorten the
    // same points again.
    if (m_status == initial) {
        m_src_vertices.close(m_closed != 0);
        shorten_path(m_src_vertices, m_shorten, m_closed);
        // Two points enclose nothing, so such a path is stroked as an open line with caps.
        if (m_src_vertices.size() < 3) m_closed = 0;
    }
    m_status = ready;
    m_src_vertex = 0;
    m_out_vertex = 0;
}

unsigned vcgen_stroke::vertex(double* x, double* y) {
    // The ready and close_first states change this to move_to, and it survives the loop until the
    // next point is handed out. That makes exactly the first point of a polygon a move_to.
    unsigned cmd = path_cmd_line_to;
    while (!is_stop(cmd)) {
        switch (m_status) {
        case initial:
            rewind(0);
            [[fallthrough]];
        case ready:
            if (m_src_vertices.size() < 2 + unsigned(m_closed != 0)) {
                cmd = path_cmd_stop;
                break;
            }
            m_status = m_closed ? outline1 : cap1;
            cmd = path_cmd_move_to;
            m_src_vertex = 0;
            m_out_vertex = 0;
            break;
        case cap1:
            m_stroker.calc_cap(m_out_vertices, m_src_vertices[0], m_src_vertices[1],
                               m_src_vertices[0].dist);
            m_src_vertex = 1;
            // m_prev_status is misleading as a name: it holds the state to go on with once
            // out_vertices has emptied the buffer.
            m_prev_status = outline1;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;
        case cap2:
            m_stroker.calc_cap(m_out_vertices, m_src_vertices[m_src_vertices.size() - 1],
                               m_src_vertices[m_src_vertices.size() - 2],
                               m_src_vertices[m_src_vertices.size() - 2].dist);
            m_prev_status = outline2;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;
        case outline1:
            if (m_closed) {
                // A closed path has a join at every point, an open one only at inner points. With
                // 4 open points the joins are at 1 and 2, then the cap at 3, then joins at 2 and
                // 1.
                if (m_src_vertex >= m_src_vertices.size()) {
                    m_prev_status = close_first;
                    m_status = end_poly1;
                    break;
                }
            } else if (m_src_vertex >= m_src_vertices.size() - 1) {
                m_status = cap2;
                break;
            }
            m_stroker.calc_join(
                m_out_vertices, m_src_vertices.prev(m_src_vertex),
                m_src_vertices.curr(m_src_vertex), m_src_vertices.next(m_src_vertex),
                m_src_vertices.prev(m_src_vertex).dist, m_src_vertices.curr(m_src_vertex).dist);
            ++m_src_vertex;
            m_prev_status = m_status;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;
        case close_first:
            m_status = outline2;
            cmd = path_cmd_move_to;
            [[fallthrough]];
        case outline2:
            // The walk back stops after point 1 on an open path, whose point 0 already has its
            // cap, and after point 0 on a closed one.
            if (m_src_vertex <= unsigned(m_closed == 0)) {
                m_status = end_poly2;
                m_prev_status = stop;
                break;
            }
            --m_src_vertex;
            // Next and previous trade places, with their distances, so the same join code now
            // offsets the opposite side of the line.
            m_stroker.calc_join(
                m_out_vertices, m_src_vertices.next(m_src_vertex),
                m_src_vertices.curr(m_src_vertex), m_src_vertices.prev(m_src_vertex),
                m_src_vertices.curr(m_src_vertex).dist, m_src_vertices.prev(m_src_vertex).dist);
            m_prev_status = m_status;
            m_status = out_vertices;
            m_out_vertex = 0;
            break;
        case out_vertices:
            if (m_out_vertex >= m_out_vertices.size()) {
                m_status = m_prev_status;
            } else {
                const point_d& c = m_out_vertices[m_out_vertex++];
                *x = c.x;
                *y = c.y;
                return cmd;
            }
            break;
        case end_poly1:
            m_status = m_prev_status;
            // The first of a closed path's two polygons ends here, flagged counter-clockwise; the
            // second is flagged clockwise. x and y are not written for these commands.
            return unsigned(path_cmd_end_poly) | path_flags_close | path_flags_ccw;
        case end_poly2:
            m_status = m_prev_status;
            return unsigned(path_cmd_end_poly) | path_flags_close | path_flags_cw;
        case stop:
            // The status stays at stop, so further calls keep returning stop until a rewind or a
            // new vertex.
            cmd = path_cmd_stop;
            break;
        }
    }
    return cmd;
}

} // namespace agg
