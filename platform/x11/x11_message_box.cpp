// The message box on X11: a dialog window of its own, on a connection of its own, so that
// its modal loop takes no event meant for the application's windows.
#include "platform/x11/x11_message_box.h"

#include "platform/message_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace tandem {

namespace {

constexpr int kPadding = 20, kButtonWidth = 80, kButtonHeight = 26;

// A trailing line break adds no line, while an empty line in the middle is kept: "a\n\nb" gives
// three lines. Empty text gives one empty line, so the height below still leaves room for a row of
// text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

} // namespace

// Runs on a private connection from open to close and returns IDOK however the dialog is
// dismissed. If the "fixed" font is missing, the layout uses a 12 pixel ascent, 15 pixel lines and
// 7 pixels a character.
int X11MessageBox(const char* displayName, const std::string& text, const std::string& caption) {
    Display* d = XOpenDisplay(displayName);
    if (d == nullptr) return -1;
    const int screen = DefaultScreen(d);
    XFontStruct* font = XLoadQueryFont(d, "fixed");
    const int ascent = font ? font->ascent : 12,
              lineHeight = font ? font->ascent + font->descent : 15;
    const std::vector<std::string> lines = Lines(text);
    int textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, font ? XTextWidth(font, line.c_str(), int(line.size()))
                                             : int(line.size()) * 7);
    // One 15 pixel line gives a height of 20 + 15 + 20 + 26 + 20 = 101, and short text gets the
    // minimum width of 260. The button then starts at x = (260 - 80) / 2 = 90 and y = 101 - 20 -
    // 26 = 55.
    const int width = std::max(textWidth + 2 * kPadding, 260);
    const int height =
        kPadding + int(lines.size()) * lineHeight + kPadding + kButtonHeight + kPadding;
    const int x = (DisplayWidth(d, screen) - width) / 2,
              y = (DisplayHeight(d, screen) - height) / 3;

    const unsigned long white = WhitePixel(d, screen), black = BlackPixel(d, screen);
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, unsigned(width),
                                         unsigned(height), 1, black, white);
    // Selected before the window is mapped, or the first Expose, which triggers the first
    // painting, could be missed.
    XSelectInput(d, w, ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask);
    XStoreName(d, w, caption.c_str());
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.c_str()), int(caption.size()));
    Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Format 32 data is passed to Xlib as an array of longs, which is why the address of an Atom
    // can be handed over directly.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // Without this protocol a window manager's close would typically cut the connection instead of
    // sending the ClientMessage that the loop waits for.
    XSetWMProtocols(d, w, &deleteWindow, 1);
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = x, hints.y = y;
    // Equal minimum and maximum sizes ask the window manager for a fixed size, as the layout is
    // computed only once.
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(d, w, &hints);
    XMapRaised(d, w);

    GC gc = XCreateGC(d, w, 0, nullptr);
    if (font) XSetFont(d, gc, font->fid);
    const int bx = (width - kButtonWidth) / 2, by = height - kPadding - kButtonHeight;
    const auto inButton = [&](int px, int py) {
        return px >= bx && px < bx + kButtonWidth && py >= by && py < by + kButtonHeight;
    };
    // Needs no clearing first: the server fills exposed areas with the window's white background.
    const auto paint = [&] {
        XSetForeground(d, gc, black);
        for (std::size_t i = 0; i < lines.size(); ++i)
            XDrawString(d, w, gc, kPadding, kPadding + ascent + int(i) * lineHeight,
                        lines[i].c_str(), int(lines[i].size()));
        XDrawRectangle(d, w, gc, bx, by, kButtonWidth - 1, kButtonHeight - 1);
        const int okWidth = font ? XTextWidth(font, "OK", 2) : 14;
        XDrawString(d, w, gc, bx + (kButtonWidth - okWidth) / 2,
                    by + (kButtonHeight + ascent) / 2 - 1, "OK", 2);
    };

    bool pressed = false, done = false;
    while (!done) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case Expose:
            // The count tells how many Expose events of the same series still follow, so the whole
            // dialog is painted once, at the last one.
            if (e.xexpose.count == 0) paint();
            break;
        case ButtonPress:
            pressed = e.xbutton.button == Button1 && inButton(e.xbutton.x, e.xbutton.y);
            break;
        case ButtonRelease:
            // Only a press that began inside the button counts; dragging out before the release
            // cancels it.
            done = pressed && inButton(e.xbutton.x, e.xbutton.y);
            pressed = false;
            break;
        case KeyPress: {
            // Index 0 takes the unshifted symbol, so a held Shift doesn't change which keys close
            // the dialog.
            const KeySym key = XLookupKeysym(&e.xkey, 0);
            done = key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape;
            break;
        }
        case ClientMessage:
            done = Atom(e.xclient.data.l[0]) == deleteWindow;
            break;
        default:
            break;
        }
    }
    XFreeGC(d, gc);
    if (font) XFreeFont(d, font);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return IDOK;
}

} // namespace tandem
