/*
 * Finds, inspects, closes and photographs another program's windows through plain Xlib calls. A
 * search walks the window tree by title, and the window it yields can then be measured in root
 * coordinates or sent a close request. Opening the display here first installs an error handler
 * that ignores X errors, so failures show up as zero, empty or black results. The caller owns the
 * display connection.
 */
#include "X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace corvane::test
{
std::string windowTitle (Display* display, Window window)
{
    XTextProperty property {};
    std::string title;

    if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
    {
        char** list = nullptr;
        int count = 0;

        // A positive result counts characters that could not be converted and still yields a list;
        // only negative values are errors.
        if (XmbTextPropertyToTextList (display, &property, &list, &count) >= Success && count > 0 && list != nullptr)
            title = list[0];

        if (list != nullptr)
            XFreeStringList (list);

        XFree (property.value);
    }

    return title;
}

Window findWindowNamed (Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, parent, &root, &parentOut, &children, &count) == 0)
        return 0;

    Window found = 0;

    // Depth first: a child's own title is tested before its subtree, and the first match ends the
    // search. The parent passed in is never compared.
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = windowTitle (display, children[i]) == title ? children[i] : findWindowNamed (display, children[i], title);

    if (children != nullptr)
        XFree (children);

    return found;
}

Window shownWindowNamed (Display* display, const std::string& title, int minWidth, int maxWidth)
{
    const auto window = findWindowNamed (display, DefaultRootWindow (display), title);
    XWindowAttributes attributes {};
    // The width range is half open: with 100 and 200, a width of 199 passes and 200 does not.
    const bool shown = window != 0 && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
                       && attributes.width >= minWidth && attributes.width < maxWidth;
    return shown ? window : 0;
}

Display* openTestDisplay (const juce::String& displayName)
{
    // Xlib's default handler ends the process on an error, such as a query on a window that has
    // just closed. The handler is process-wide.
    XSetErrorHandler (ignoreXErrors);
    auto* display = XOpenDisplay (displayName.toRawUTF8());
    if (display != nullptr)
        internWindowManagerAtoms (display);
    return display;
}

int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

void sendCloseRequest (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

int closeAndWaitForExit (Display* display, Window window, ChildProcessRunner& app, int timeoutMs)
{
    sendCloseRequest (display, window);
    return app.waitForExit (timeoutMs);
}

void internWindowManagerAtoms (Display* display)
{
    for (auto* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE" })
        XInternAtom (display, atom, False);
    XSync (display, False);
}

juce::Rectangle<int> windowOnScreen (Display* display, Window window)
{
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame, so the origin is translated to the root.
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

juce::Image grabScreen (Display* display, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true, juce::SoftwareImageType());
    XImage* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                           (unsigned) area.getHeight(), AllPlanes, ZPixmap);

    if (x == nullptr)
        return image;

    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            const auto p = XGetPixel (x, px, py);
            // Reads the pixel as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
        }

    XDestroyImage (x);
    return image;
}
} // namespace corvane::test
