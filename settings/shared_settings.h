// The GUI preferences the maker's programs share, read once from the current user's key
// "Software\Corvane\Shared\General", and the process flags they set. GUI thread only.
#pragma once

#include <functional>

namespace tandem {

// The raw settings after reading: a missing value, or one stored with another type than a
// 32-bit number, keeps its default. Densities are as stored (below 96: automatic) except
// that "Cursors PPI" and "True PPI" at or above 96 are clamped to 384.
struct TSharedSettings {
    int InputDeviceType = 0;
    int FancyAnimations = 2;
    int SmoothingFactor = 128;
    int MenuTransparency = 1;
    int MainPPI = 0;
    int PopupsPPI = 0;
    int ToolbarsPPI = 0;
    int CursorsPPI = 0;
    int RoundedPPI = 0;
    int TruePPI = 0;
    int PPIFlags = 1;
    int HighVisibility = 0;
};

TSharedSettings ReadSharedSettings();

// What layers above this one do when a setting changes (the cursor glyphs, the popup menu
// look, the pooled bitmaps). Unset hooks are skipped.
struct TSettingsHooks {
    std::function<void()> RegisterCursorGlyphs;
    std::function<void()> ApplyPopupMenuLook;
    std::function<void(int mode)> SetMenuEffectModes; // 0 or 2, for the shared menu look
    std::function<void()> FreeTempDIBs;
};
TSettingsHooks& SettingsHooks();

// Start-up: metrics at 96, the display's density applied, then LoadSharedSettings.
void InitDisplaySettings();
// Reads the registry and applies every value in order, densities last (ApplyPPI).
void LoadSharedSettings();
void LoadHighVisibility();

void SetInputDeviceType(int type, int flags);
void SetFancyAnimations(int level);
void SetSmoothingFactor(int value);
void SetMenuTransparency(bool on);

int InputDeviceType();
int FancyAnimations();
int SmoothingFactor();
bool MenuTransparency();
bool HighVisibility();
// 0 none, 1 translucent windows, 2 through desktop composition (never on X11). 1 only while
// the display blends per-pixel alpha (PerPixelTranslucencyAvailable).
int MenuTranslucencyMode();
// "Cursors PPI" as applied: 0 (system cursor size) or 96..384.
int CursorsPPI();
// The cursor size in pixels: 32 × PPI / 96 with a cursor density, else the system's size.
int CursorSize(int system_size);

} // namespace tandem
