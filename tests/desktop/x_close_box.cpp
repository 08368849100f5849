// The window manager's part in the real-window tests: a close-box click sent with Xlib (kept
// apart, as Xlib's macros clash with the test framework's names).
#include <X11/Xlib.h>

#include <mutex>
#include <string>

namespace {

// The test's own connection while it sends, and the handler that was in place before (kept once
// set, so that the handler below can always pass an error on).
std::mutex g_Sending;
::Display* g_Own = nullptr;
XErrorHandler g_Before = nullptr;

// A window that went away between the test's look and its request (a box answered meanwhile) is
// not the test's error: Xlib's own handler would end the whole test program for it. Only errors
// on the test's own connection are dropped; the program's own go on to the handler it had.
int IgnoreOwnXError(::Display* display, XErrorEvent* error) {
  if (display == g_Own) return 0;
  return g_Before ? g_Before(display, error) : 0;
}

}  // namespace

bool SendCloseBox(const std::string& display, unsigned long window) {
  std::lock_guard<std::mutex> sending(g_Sending);
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  g_Own = d;
  const XErrorHandler before = XSetErrorHandler(IgnoreOwnXError);
  if (before != IgnoreOwnXError) g_Before = before;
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
  // Put back. Should another thread of the program have swapped handlers meanwhile and put
  // this one back later, it passes every error on, as no connection is the test's any more.
  g_Own = nullptr;
  XSetErrorHandler(g_Before);
  return sent;
}

bool EndWithAnXError(const std::string& display) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  // Xlib's own handler, which prints the error and calls exit, as it does for the game: a
  // client message to a window already destroyed.
  XSetErrorHandler(nullptr);
  const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d, gone);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = gone;
  ev.xclient.format = 32;
  XSendEvent(d, gone, False, NoEventMask, &ev);
  XSync(d, False);
  XCloseDisplay(d);
  return false;  // only when the error never came
}
