/*
 * Reads the shared settings from the current user's registry and applies them to the state kept
 * here, the animation smoothing and the density metrics. ReadSharedSettings fills a plain record,
 * and LoadSharedSettings applies it, mostly through setters that also recompute what depends on a
 * value. Effects on other modules go through optional hooks, tested for null before they are
 * called. InitDisplaySettings starts from the screen's density and then loads the settings.
 */
#include "settings/shared_settings.h"

#include <algorithm>

#include "platform/registry.h"
#include "platform/window.h"
#include "services/quick_timers.h"
#include "settings/disp_metrics.h"

namespace tandem {
namespace {

constexpr const char* kGeneralKey = "Software\\Corvane\\Shared\\General";

struct State {
    int input_device_type = 0;
    int fancy_animations = 2;
    bool menu_transparency = true;
    int menu_translucency = 1;
    bool high_visibility = false;
    int cursors_ppi = 0;
};

State& S() {
    static State s;
    return s;
}

// A missing value gives the fallback. The DWORD is cast to int, so 0xFFFFFFFF comes out as −1,
// which the density settings treat as automatic.
int ReadInt(const char* name, int fallback) {
    const auto v = RegReadDWord(RegHive::CurrentUser, kGeneralKey, name);
    return v ? static_cast<int>(*v) : fallback;
}

// Below 96 keeps its meaning (automatic); above the range it is clamped.
int ClampDensity(int ppi) {
    return ppi < kMinPPI ? ppi : std::min(ppi, kMaxPPI);
}

// What the settings allow; MenuTranslucencyMode adds what the display can do now.
void RecomputeTranslucency() {
    State& s = S();
    // No desktop composition interface on this platform.
    s.menu_translucency = (!s.menu_transparency || s.fancy_animations <= 0) ? 0 : 1;
}

} // namespace

TSettingsHooks& SettingsHooks() {
    static TSettingsHooks hooks;
    return hooks;
}

TSharedSettings ReadSharedSettings() {
    TSharedSettings r;
    r.InputDeviceType = ReadInt("Input device type", r.InputDeviceType);
    r.FancyAnimations = ReadInt("Fancy animations", r.FancyAnimations);
    r.SmoothingFactor = ReadInt("Smoothing factor", r.SmoothingFactor);
    r.MenuTransparency = ReadInt("Menu transparency", r.MenuTransparency);
    r.MainPPI = ReadInt("Main PPI", r.MainPPI);
    r.PopupsPPI = ReadInt("Popups PPI", r.PopupsPPI);
    r.ToolbarsPPI = ReadInt("Toolbars PPI", r.ToolbarsPPI);
    // Both end up in products with pixel sizes (cursor bitmaps, true-scaled lengths).
    r.CursorsPPI = ClampDensity(ReadInt("Cursors PPI", r.CursorsPPI));
    r.RoundedPPI = ReadInt("Rounded PPI", r.RoundedPPI);
    r.TruePPI = ClampDensity(ReadInt("True PPI", r.TruePPI));
    r.PPIFlags = ReadInt("PPI flags", r.PPIFlags);
    r.HighVisibility = ReadInt("High Visibility", r.HighVisibility);
    return r;
}

void InitDisplaySettings() {
    SetDensity96(MainMetrics, 96);
    SetDensity96(PopupMetrics, 96);
    SetDensity96(ToolbarMetrics, 96);
    SetDensity96(RoundedMetrics, 96);
    const TDisplayInfo display = QueryDisplayInfo();
    const int screen = display.ScreenPPI;
    // A first pass with the screen's own density in place of the settings; LoadSharedSettings then
    // applies the stored ones over it.
    ApplyPPI(screen, screen, screen, screen, screen, display);
    LoadSharedSettings();
}

void LoadSharedSettings() {
    const TSharedSettings r = ReadSharedSettings();
    // Flag 1 holds back the cursor glyph hook even if the type changes. The menu look hook still
    // runs, and runs again from ApplyPPI once the metrics are set.
    SetInputDeviceType(r.InputDeviceType, 1);
    SetFancyAnimations(r.FancyAnimations);
    SetSmoothingFactor(r.SmoothingFactor);
    SetMenuTransparency(r.MenuTransparency != 0);
    // Anything below 96 is stored as 0, for which CursorSize returns the system size.
    S().cursors_ppi = r.CursorsPPI >= kMinPPI ? r.CursorsPPI : 0;
    // Must come before ApplyPPI, since SetDensity picks the line scale from these flags.
    PPIFlags = r.PPIFlags;
    S().high_visibility = r.HighVisibility != 0;
    ApplyPPI(r.MainPPI, r.PopupsPPI, r.ToolbarsPPI, r.TruePPI, r.RoundedPPI, QueryDisplayInfo());
}

void LoadHighVisibility() {
    S().high_visibility = ReadInt("High Visibility", S().high_visibility ? 1 : 0) != 0;
}

void SetInputDeviceType(int type, int flags) {
    State& s = S();
    if (type != s.input_device_type) {
        s.input_device_type = type;
        if (!(flags & 1) && SettingsHooks().RegisterCursorGlyphs)
            SettingsHooks().RegisterCursorGlyphs();
    }
    // Runs even when the type is unchanged: ApplyPPI passes the current type just to refresh the
    // menu look for the new scale.
    if (SettingsHooks().ApplyPopupMenuLook) SettingsHooks().ApplyPopupMenuLook();
}

void SetFancyAnimations(int level) {
    State& s = S();
    // An unchanged level returns here without calling the menu effect hook. Otherwise levels below
    // 3 give the hook 0, and 3 upwards give it 2.
    if (level == s.fancy_animations) return;
    s.fancy_animations = level;
    RecomputeTranslucency();
    if (SettingsHooks().SetMenuEffectModes) SettingsHooks().SetMenuEffectModes(level < 3 ? 0 : 2);
}

void SetSmoothingFactor(int value) {
    // The value is kept with the animation state, not in State, and SmoothingFactor reads it back
    // from there.
    SetAnimSmoothingFactor(value);
}

void SetMenuTransparency(bool on) {
    S().menu_transparency = on;
    RecomputeTranslucency();
}

int InputDeviceType() {
    return S().input_device_type;
}
int FancyAnimations() {
    return S().fancy_animations;
}
int SmoothingFactor() {
    return AnimSmoothingFactor();
}
bool MenuTransparency() {
    return S().menu_transparency;
}
bool HighVisibility() {
    return S().high_visibility;
}
int MenuTranslucencyMode() {
    // Translucent windows show as such only where per-pixel alpha is blended (on X11 while a
    // compositing manager runs); it may start or stop at any time.
    return S().menu_translucency && PerPixelTranslucencyAvailable() ? 1 : 0;
}
int CursorsPPI() {
    return S().cursors_ppi;
}

int CursorSize(int system_size) {
    const int ppi = S().cursors_ppi;
    // At 120 this gives 32 × 120 / 96 = 40, and at the upper limit of 384 it gives 128.
    return ppi >= kMinPPI ? 32 * ppi / 96 : system_size;
}

} // namespace tandem
