// The plug-in's GUI inside a host process. The library carries its own window system: nothing
// of it is made when the library loads; the backend is chosen once, where choosing costs
// nothing with the GUI library's start (Windows), else with the first editor shown (X11: the
// connection to a server, which may be slow, frozen or go away, is made only for an editor;
// an instance without one never connects). The host drives the queue through IdleNotify,
// what every editor needs (the hidden process-wide windows) is made when the first editor
// attaches, and an explicit, ordered shutdown runs at unload.
//
// Calling order: StartGuiLibrary (with each instance, before its editor form is made; the
// first call starts the library, on the headless backend until one is chosen) ·
// PrepareForEditor (before an editor moves into a host window; the first call chooses the
// backend, ChooseGuiBackend, and makes the hidden windows) · IdleGui (IdleNotify, often) ·
// ShutDownGui (library unload, before the static objects it uses go) or EndGuiSession (the
// last instance gone).
//
// Threads: all of it on the host's GUI thread (the thread that loaded the library and
// shows the editors).
#pragma once

#include "platform/window.h"

namespace tandem {

// x11 when a display answers within its deadline, headless otherwise and always under
// TANDEM_HEADLESS=1; answers the backend's name. Chooses once; later calls answer the choice.
// A GUI library started before on the headless backend is told of the display it now has.
const char* ChooseGuiBackend();

// The display metrics, shared settings and the text module with its styles, once: what an
// editor form needs to be made and laid out, hidden.
void StartGuiLibrary();

// `parent` is the window the host hands over (0: the editor goes back to its form). The first
// call makes the hidden process-wide windows (and starts the GUI library if needed). Without a
// display a host's window cannot be seen: it is taken on trust as a window of the headless backend,
// so that the editor lives and paints as it would on a screen.
void PrepareForEditor(WindowHandle parent);

// One step of the host's loop: the backend's events read, the queue delivered, due timers
// run, windows painted; returns after a few milliseconds at most, whatever keeps coming. A
// popup menu open meanwhile takes the messages (it has no loop of its own here); while a
// menu's modal loop runs (Windows), a host calling in from inside it takes nothing. Once the
// display is lost, returns at once.
void PumpGui();
// IdleNotify: PumpGui, unless the system's own loop (the host's, on Windows) runs the GUI
// already, which then calls PumpGui itself.
void IdleGui();

// Menus closed, timers withdrawn, the GUI library's styles freed before the font cache
// library goes, the hidden windows destroyed, the window system released (the X connection
// closed). Runs once; later calls do nothing.
void ShutDownGui();

// ShutDownGui, with the GUI library left ready to start again (StartGuiLibrary,
// PrepareForEditor): the last instance is gone, and with it every window, timer and hook of
// ours and the font cache library.
void EndGuiSession();

// Tells the library's unload from the process's end (exit() with the library loaded) to the
// shutdown at finalisation: `unloading` answers true while the library is being unloaded. At
// the process's end the shutdown releases nothing (ProcessEnding). Unset: every finalisation
// is an unload.
void SetUnloadProbe(bool (*unloading)());

// A step ShutDownGui runs first, before timers and styles go (the popup menus close and
// their windows and module go). Added once each.
void AddGuiShutdownStep(void (*step)());

// What differs per platform (gui_display_x11.cpp, gui_display_win32.cpp,
// gui_display_plain.cpp).
namespace gui_display {
// Whether an editor can live in a host's window here: not where the system's own window
// backend is missing (a host would take a handle of ours for one of its system's).
bool EditorAvailable();
// Makes the backend of a reachable display the window system's; false when there is none.
bool Open();
// Whether Open waits for the first editor shown (a connection to make), rather than being
// called when the GUI library starts.
bool ChosenWithTheFirstEditor();
// After Open, for a GUI library started before on the headless backend: what it took from
// the display (cursors, frame rate, density) is taken again from the real one.
void DisplayChanged();
// Whether the display went away after Open (the X server died): the editors went with it.
bool DisplayLost();
// The display metrics and shared settings, the text module with its styles, the cursors.
void StartLibrary();
// The paint passes' scratch bitmaps, the styles, then the font cache library.
void StopLibrary();
// Pixels per inch the editor is laid out for (the main display metrics').
int Density();
// The handle a host knows a window of ours by: on X11 its X window id while it has one,
// else our own handle.
WindowHandle HostHandle(HWND window);
} // namespace gui_display

} // namespace tandem
