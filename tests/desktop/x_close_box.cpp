// The window manager's part in the real-window tests: a close-box click sent with Xlib (kept
// apart, as Xlib's macros clash with the test framework's names).
#include <X11/Xlib.h>

#include <string>

namespace {

// A window that went away between the test's look and its request (a box answered meanwhile) is
// not the test's error: Xlib's own handler would end the whole test program for it.
int IgnoreXError(::Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

bool SendCloseBox(const std::string& display, unsigned long window) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XSetErrorHandler(IgnoreXError);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, window, False, NoEventMask, &ev) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}
