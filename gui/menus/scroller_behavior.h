// The scroller's value and its motion without a window: the range, the position and the
// selection, what the smoothing filter shows meanwhile, the drag samples and the glide after
// a fling; and what its input means: a key's move, the wheel's step, where a press holds the
// knob. The control (quick_scroller.h) owns one; it registers the animation steps, repaints
// and fires its events on what these calls answer, and passes in the clock and the settings.
//
// GUI thread only.
#pragma once

#include <cstdint>

namespace tandem {

// TNumBarOptions, bits 0..21.
using TNumBarOptions = std::uint32_t;
inline constexpr TNumBarOptions nbInteger = 1u << 0, nbCanSelect = 1u << 1, nbEndless = 1u << 2,
                                nbPages = 1u << 3, nbSnapToPage = 1u << 4, nbElastic = 1u << 5,
                                nbAutoElastic = 1u << 6, nbHideArrows = 1u << 7,
                                nbArrowsOnly = 1u << 8, nbShowNumber = 1u << 9, nbNoGrip = 1u << 10,
                                nbNotPressed = 1u << 11, nbSlideKnob = 1u << 12,
                                nbSlideKnobOnly = 1u << 13, nbUpdateOnChange = 1u << 14,
                                nbSnapKnobWidth = 1u << 15, nb1To1KnobWidth = 1u << 16,
                                nbPaint_Arrows = 1u << 17, nbPaint_Handle = 1u << 18,
                                nbPaint_Background = 1u << 19, nbIncrementalScroll = 1u << 20,
                                nbReversed = 1u << 21;

struct TScrollerMotion {
    static constexpr double kNotSmoothing = 2147483647.0;

    // A two-pole low-pass towards the value, relative to where it started.
    struct Filter {
        double base = 0, s1 = 0, s2 = 0;
        void Reset(double v) { base = v, s1 = s2 = 0; }
        double Step(double x, double k) {
            const double d = x - base;
            s1 = d + k * (s1 - d);
            s2 = s1 + k * (s2 - s1);
            return base + s2;
        }
    };

    TNumBarOptions Options = nbHideArrows | nbSlideKnob;
    // The hard range, the usable range within it (beyond lies the elastic margin), the value.
    double Min = 0, Max = 100, MoveMin = 0, MoveMax = 100, Position = 0;
    double SelLength = 0, SelMin = 0, SelMax = 0;
    // Displayed values while smoothing (kNotSmoothing otherwise) and the filter.
    double DispPos = kNotSmoothing, DispLen = kNotSmoothing;
    Filter PosFilter, LenFilter;
    double FilterT = -1, FilterK = 0;
    // The glide: velocity per frame; the two last drag samples.
    double Velocity = 0;
    bool Gliding = false;
    int Samples = 0;
    double LastPos = 0, PrevPos = 0;
    std::int64_t LastTime = 0, PrevTime = 0;

    // A position as the value may hold it: rounded for integer bars, within the hard range
    // less the selection, wrapping round when endless.
    double Clamp(double p) const;
    double StopThreshold() const { return (Options & nbInteger) ? 0.5 : 1.0 / 1048576.0; }

    bool Smoothing() const { return DispPos != kNotSmoothing; }
    // The shown position: the filter's while smoothing, an overshoot compressed when elastic.
    double DisplayPosition() const;
    double DisplaySelLength() const;
    // The filter starts from the old values, reaching the new in `frames` frames (0: at once);
    // with `withLength` the selection's length follows it too.
    void BeginSmoothing(double oldPos, double oldLen, double frames, bool withLength);
    // One frame; true when the shown values reached the value (smoothing ended).
    bool SmoothingStep();
    void StopSmoothing() { DispPos = DispLen = kNotSmoothing; }

    // A drag sample at `now` (ms), at most one each 23 ms.
    void Sample(std::int64_t now);
    // The gesture ended at `now`: the velocity of the last samples, per frame of
    // `frameMs`. True when it is fast enough to glide (then Gliding).
    bool Fling(std::int64_t now, int frameMs);
    // The glide's decay time: shorter beyond the usable range of an elastic bar.
    double GlideTime(double inertiaTime) const;
    // One frame of the glide slowed by `decay`: the position to move to.
    double GlideStep(double decay);
    // Slow enough to stop, or held at a hard end.
    bool GlideSettled() const;
    void StopGlide() { Gliding = false, Velocity = 0; }
};

// What a key does to the value: a step by Amount (a line, a page), or a move to Amount.
struct TScrollerKeyMove {
    bool Known = false; // a key of the scroller's
    bool Absolute = false;
    double Amount = 0;
};
TScrollerKeyMove ScrollerKeyMove(const TScrollerMotion& m, std::uint16_t key, double lineSize,
                                 double pageSize);
// The wheel's step in lines for `delta` (120 a notch, > 0 away from the user): one a notch
// on a paged bar or one whose line is a sixteenth of the range or more, else the system's
// lines; the horizontal wheel turns the other way.
double ScrollerWheelLines(const TScrollerMotion& m, double lineSize, int delta, bool horizontal);
// Where a left press at track pixel `p` holds the knob, as an offset from the knob's start
// (`knobAt`): where it was taken when the knob slides (not by touch), else its middle.
std::int32_t ScrollerGrabOffset(TNumBarOptions options, bool onKnob, bool touch, std::int32_t p,
                                std::int32_t knobAt, std::int32_t knobLength);

} // namespace tandem
