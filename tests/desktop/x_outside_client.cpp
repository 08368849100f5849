// Another X client's part in the real-window tests of gone windows: a window destroyed from a
// connection of its own, and Xlib's own error handler put back or one that counts the errors it
// gets (kept apart, as Xlib's macros clash with the test framework's names).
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

namespace {

int g_Recorded = 0;

int RecordXError(::Display*, XErrorEvent*) {
  ++g_Recorded;
  return 0;
}

}  // namespace

void RecordXErrors() {
  g_Recorded = 0;
  XSetErrorHandler(RecordXError);
}

int RecordedXErrors() {
  return g_Recorded;
}
