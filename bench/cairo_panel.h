// The editor's panel drawn with cairo: the yardstick the editor benchmark measures its own
// paint against. The same 419 × 105 layout (scaled by the density), five rounded bevels,
// four knobs with dark ring, shaded rail, value sector, cap shadow, shaded rimmed cap,
// reflection and pointer, heading plates with their text, the readouts, the Q gauge and the
// centre switch. A knob's change redraws only the knob's box: the panel and the bevel beneath
// it, clipped to the box, and the knob.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tandem::bench {

class CairoPanel {
public:
    explicit CairoPanel(int ppi) : s_(ppi / 96.0) {
        w_ = int(std::lround(419 * s_));
        h_ = int(std::lround(105 * s_));
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_, h_);
        cr_ = cairo_create(surface_);
        // The first text loads the font configuration; not part of any paint.
        DrawFull();
    }
    ~CairoPanel() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    CairoPanel(const CairoPanel&) = delete;
    CairoPanel& operator=(const CairoPanel&) = delete;

    void DrawFull() {
        cairo_reset_clip(cr_);
        Colour(kPanel);
        cairo_paint(cr_);
        for (const Box& b : kBevels)
            RoundRect(b, 4, kBevel);
        for (int i = 0; i < 4; ++i)
            Knob(kKnobs[i], values_[i]);
        const char* headings[5] = {"TYPE", "FREQ", "Q", "GAIN", "CENTER"};
        for (int i = 0; i < 5; ++i) {
            RoundRect(kHeadings[i], 3, kHeadingPlate);
            Text(kHeadings[i], headings[i], 9, kHeadingText, true);
        }
        const char* readouts[3] = {"Low pass", "1000 Hz", "0.0 dB"};
        for (int i = 0; i < 3; ++i)
            Text(kReadouts[i], readouts[i], 11, kReadoutText, false);
        Gauge();
        Switch();
        cairo_surface_flush(surface_);
    }

    // Knob `i` set to display position `p` (0..1), redrawn within its box.
    void KnobChange(int i, double p) {
        values_[i] = p;
        const Box& k = kKnobs[i];
        cairo_reset_clip(cr_);
        cairo_rectangle(cr_, k.x * s_, k.y * s_, k.w * s_, k.h * s_);
        cairo_clip(cr_);
        Colour(kPanel);
        cairo_paint(cr_);
        RoundRect(kBevels[i], 4, kBevel);
        Knob(k, p);
        cairo_surface_flush(surface_);
    }

private:
    struct Box {
        double x, y, w, h;
    };
    static constexpr Box kBevels[5] = {
        {5, 5, 160, 45}, {170, 5, 160, 45}, {5, 55, 160, 45}, {170, 55, 160, 45}, {336, 5, 77, 45}};
    static constexpr Box kKnobs[4] = {
        {7, 8, 46, 40}, {172, 8, 46, 40}, {7, 58, 46, 40}, {172, 58, 46, 40}};
    static constexpr Box kHeadings[5] = {{59, 5, 106, 16},
                                         {224, 5, 106, 16},
                                         {59, 55, 106, 16},
                                         {224, 55, 106, 16},
                                         {353, 5, 60, 16}};
    static constexpr Box kReadouts[3] = {{60, 31, 102, 14}, {225, 31, 102, 14}, {225, 81, 102, 14}};
    // Platform colours, red in the lowest byte.
    static constexpr std::uint32_t kPanel = 3880753, kBevel = 4604732, kHeadingText = 12038306,
                                   kHeadingPlate = 5459268, kReadoutText = 15053785,
                                   kSwitchText = 12828601, kSwitchBorder = 1447446, kRail = 5328454,
                                   kFill = 15053785, kCap = 5064767;

    static double C(std::uint32_t c, int i) { return double((c >> (8 * i)) & 0xFF) / 255.0; }
    void Colour(std::uint32_t c, double a = 1) {
        cairo_set_source_rgba(cr_, C(c, 0), C(c, 1), C(c, 2), a);
    }
    static std::uint32_t Shade(std::uint32_t c, int d) {
        std::uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const int v = std::clamp(int((c >> (8 * i)) & 0xFF) + d, 0, 255);
            out |= std::uint32_t(v) << (8 * i);
        }
        return out;
    }
    void Stop(cairo_pattern_t* g, double at, std::uint32_t c, double a = 1) {
        cairo_pattern_add_color_stop_rgba(g, at, C(c, 0), C(c, 1), C(c, 2), a);
    }

    void RoundRect(const Box& b, double radius, std::uint32_t c) {
        const double x = b.x * s_, y = b.y * s_, w = b.w * s_, h = b.h * s_, r = radius * s_;
        cairo_new_path(cr_);
        cairo_arc(cr_, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr_, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_arc(cr_, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr_, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr_);
        Colour(c);
        cairo_fill(cr_);
    }

    void Text(const Box& b, const char* text, double size, std::uint32_t c, bool bold) {
        cairo_select_font_face(cr_, "sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size * s_);
        cairo_text_extents_t e;
        cairo_text_extents(cr_, text, &e);
        cairo_move_to(cr_, (b.x + b.w / 2) * s_ - e.width / 2 - e.x_bearing,
                      (b.y + b.h / 2) * s_ - e.height / 2 - e.y_bearing);
        Colour(c);
        cairo_show_text(cr_, text);
    }

    // The knob as the editor draws it: angles in the y-up sense, clockwise from the start.
    void Knob(const Box& k, double p) {
        const double R = std::min(k.w, k.h) / 2 * s_, lw = s_, u = s_;
        const double cx = (k.x + k.w / 2) * s_, cy = k.y * s_ + R;
        const double rr = R - lw, g = std::round(rr * 0.8), cr = g, w = std::max(0.9 * u, 1.4);
        const double r2 = cr - 0.0417 - u - w / 2;
        const double start = (1.5 - 1.0 / 7) * M_PI, sweep = 2 * M_PI * 6 / 7;
        const double a = start - sweep * p;
        // Cairo's angles grow clockwise on screen: the y-up angle a is −a there.
        cairo_new_path(cr_);
        cairo_move_to(cr_, cx, cy);
        cairo_arc(cr_, cx, cy, rr, -start, -start + sweep);
        cairo_close_path(cr_);
        cairo_pattern_t* rail = cairo_pattern_create_radial(cx, cy + rr, 0, cx, cy + rr, 2 * rr);
        Stop(rail, 0, kRail);
        Stop(rail, 1, Shade(kRail, -12));
        cairo_set_source(cr_, rail);
        cairo_fill_preserve(cr_);
        cairo_pattern_destroy(rail);
        Colour(Shade(kRail, -20));
        cairo_set_line_width(cr_, lw);
        cairo_stroke(cr_);
        if (p > 0) {
            cairo_new_path(cr_);
            cairo_move_to(cr_, cx, cy);
            cairo_arc(cr_, cx, cy, rr, -start, -a);
            cairo_close_path(cr_);
            Colour(kFill);
            cairo_fill(cr_);
        }
        // Outline ring, cap shadow, rimmed cap shaded top to bottom.
        cairo_new_path(cr_);
        cairo_arc(cr_, cx, cy, cr + 0.4583, 0, 2 * M_PI);
        cairo_arc_negative(cr_, cx, cy, r2, 2 * M_PI, 0);
        Colour(Shade(kRail, -20));
        cairo_fill(cr_);
        const double rs = cr - u;
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, 1, 1.2);
        cairo_new_path(cr_);
        cairo_arc(cr_, 0, 0, rs, 0, M_PI);
        cairo_close_path(cr_);
        cairo_restore(cr_);
        cairo_set_source_rgba(cr_, 0, 0, 0, 0x48 / 255.0);
        cairo_fill(cr_);
        const double radius = r2 - w / 2;
        cairo_pattern_t* rim = cairo_pattern_create_linear(cx, cy - cr, cx, cy + cr);
        Stop(rim, 0, Shade(kCap, 8));
        Stop(rim, 1, Shade(kCap, -16));
        cairo_new_path(cr_);
        cairo_arc(cr_, cx, cy, radius + w, 0, 2 * M_PI);
        cairo_set_source(cr_, rim);
        cairo_fill(cr_);
        cairo_pattern_destroy(rim);
        cairo_pattern_t* face = cairo_pattern_create_linear(cx, cy - cr, cx, cy + cr);
        Stop(face, 0, Shade(kCap, 44));
        Stop(face, 1, Shade(kCap, -32));
        cairo_new_path(cr_);
        cairo_arc(cr_, cx, cy, radius, 0, 2 * M_PI);
        cairo_set_source(cr_, face);
        cairo_fill(cr_);
        cairo_pattern_destroy(face);
        // Reflection on the pointer's side, then the pointer.
        const double rad = cr - u, theta = 3 * M_PI / 2 - 2 * a;
        cairo_pattern_t* shine = cairo_pattern_create_linear(
            cx + cr * std::cos(theta + M_PI), cy - cr * std::sin(theta + M_PI),
            cx + cr * std::cos(theta), cy - cr * std::sin(theta));
        Stop(shine, 0, Shade(kCap, 32), 0x60 / 255.0);
        Stop(shine, 1, Shade(kCap, -64), 0x60 / 255.0);
        cairo_new_path(cr_);
        cairo_arc(cr_, cx, cy, rad, -(a + 1.25), -(a - 1.25));
        cairo_close_path(cr_);
        cairo_set_source(cr_, shine);
        cairo_fill(cr_);
        cairo_pattern_destroy(shine);
        const double hw = std::clamp(0.1 * r2, 0.8333 * u, 1.1667 * u) + 0.5;
        cairo_new_path(cr_);
        cairo_move_to(cr_, cx + hw * std::cos(a), cy - hw * std::sin(a));
        cairo_line_to(cr_, cx + (r2 - hw) * std::cos(a), cy - (r2 - hw) * std::sin(a));
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr_, 2 * hw);
        Colour(kFill);
        cairo_stroke(cr_);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    }

    // The Q gauge: a track and its filled part with a handle.
    void Gauge() {
        const Box track{56, 88, 108, 6};
        RoundRect(track, 3, Shade(kRail, -20));
        RoundRect({56, 88, 108 * 0.75, 6}, 3, kFill);
        cairo_new_path(cr_);
        cairo_arc(cr_, (56 + 108 * 0.75) * s_, 91 * s_, 5 * s_, 0, 2 * M_PI);
        Colour(kCap);
        cairo_fill(cr_);
    }

    // The centre switch: a bordered plate with its two captions.
    void Switch() {
        const Box b{340, 23, 41, 26};
        RoundRect(b, 3, kSwitchBorder);
        RoundRect({b.x + 1, b.y + 1, b.w - 2, b.h - 2}, 2.5, Shade(kBevel, 10));
        Text({b.x, b.y, b.w, b.h / 2}, "On", 9, kSwitchText, false);
        Text({b.x, b.y + b.h / 2, b.w, b.h / 2}, "Off", 9, kSwitchText, false);
    }

    double s_;
    int w_ = 0, h_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    double values_[4] = {0, 0.5, 0.16, 0.66};
};

} // namespace tandem::bench
