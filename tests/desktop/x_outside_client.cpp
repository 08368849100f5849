// Another X client's part in the real-window tests of gone windows: a window destroyed from a
// connection of its own, and Xlib's own error handler put back (kept apart, as Xlib's macros
// clash with the test framework's names).
#include <X11/Xlib.h>

#include <string>

void UseXlibOwnErrorHandler() {
  XSetErrorHandler(nullptr);
}

bool DestroyWindowFromOutside(const std::string& display, unsigned long window) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XDestroyWindow(d, window);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}
