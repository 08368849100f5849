// The SDL backend's X error handler: errors about the game's own windows that are gone are let go,
// every other error is logged and goes on to the handler that stood before.
#include "platform/sdl/sdl_internal.h"
// After the backend's own header: Xlib's macros would rename the enumerators in it.
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform::sdl {

namespace {

// A window the game made, by X id. An error about one the game has destroyed, or about a box's
// window another client destroyed, is let go. Destroyed ones stay known: the error about SDL's
// wake-up waits on its connection until that is next flushed, a box or two later or at SDL's end;
// and Xlib hands out a connection's ids anew only once its whole range is spent.
struct KnownWindow {
  unsigned long id;
  bool box;
  bool destroyed = false;
  bool gone = false;  // an error said the server has no such window
};

struct Guard {
  std::mutex mutex;
  std::vector<KnownWindow> windows;
  XErrorHandler previous = nullptr;
  int installs = 0;
};

// Never destroyed: an error read while the process ends (a connection closed by an exit handler)
// still finds it.
Guard& TheGuard() {
  static Guard* guard = new Guard;
  return *guard;
}

// Runs on whichever thread read the error from its connection: the main thread, or the one that
// sent SDL's wake-up. It makes no X request: its connection is not ours to use here.
int OnXError(Display* display, XErrorEvent* error) {
  Guard& g = TheGuard();
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    previous = g.previous;
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
      const auto known = std::find_if(g.windows.begin(), g.windows.end(),
                                      [&](const KnownWindow& w) { return w.id == error->resourceid; });
      if (known != g.windows.end() && (known->destroyed || known->box)) {
        if (!known->gone) {
          char text[160];
          std::snprintf(text, sizeof text, "X error %d (request %d.%d) about window 0x%lx, which is gone: let go\n",
                        int(error->error_code), int(error->request_code), int(error->minor_code), error->resourceid);
          LogLine(text);
        }
        known->gone = true;
        return 0;
      }
    }
  }
  char what[128] = "";
  XGetErrorText(display, error->error_code, what, int(sizeof what));
  char text[320];
  std::snprintf(text, sizeof text, "X error %d (%s), request %d.%d, resource 0x%lx\n", int(error->error_code), what,
                int(error->request_code), int(error->minor_code), error->resourceid);
  LogLine(text);
  return previous ? previous(display, error) : 0;
}

// The window's X connection and id, where SDL's video driver is X.
bool X11Of(SDL_Window* window, SDL_SysWMinfo& wm) {
  SDL_VERSION(&wm.version);
  return window && SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11;
}

}  // namespace

void InstallXErrorGuard() {
  Guard& g = TheGuard();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.installs++ > 0) return;
  g.previous = XSetErrorHandler(OnXError);
}

void UninstallXErrorGuard() {
  Guard& g = TheGuard();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.installs == 0 || --g.installs > 0) return;
  // Put back what stood before, unless another handler has taken our place since.
  const XErrorHandler current = XSetErrorHandler(g.previous);
  if (current != OnXError) XSetErrorHandler(current);
  g.windows.clear();
}

unsigned long NoteXWindow(SDL_Window* window, bool box) {
  SDL_SysWMinfo wm;
  if (!X11Of(window, wm)) return 0;
  const unsigned long id = wm.info.x11.window;
  Guard& g = TheGuard();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.windows.push_back(KnownWindow{id, box});
  return id;
}

void NoteXWindowDestroyed(unsigned long id) {
  if (!id) return;
  Guard& g = TheGuard();
  std::lock_guard<std::mutex> lock(g.mutex);
  for (KnownWindow& w : g.windows)
    if (w.id == id) w.destroyed = true;
}

void LetGoneXWindowBeDestroyed(SDL_Window* window, unsigned long id) {
  SDL_SysWMinfo wm;
  if (!id || !X11Of(window, wm)) return;
  // A window the server still has answers; the error about one it has not is let go (the
  // window is noted) and marks it gone.
  XWindowAttributes attributes;
  if (!XWindowGone(id) && XGetWindowAttributes(wm.info.x11.display, id, &attributes) != 0) return;
  // SDL hides a window it destroys: it asks the window's map state (and takes a failed answer's
  // garbage for "mapped"), unmaps it and waits for its UnmapNotify, which a window that is gone
  // never sends again. One put at the head of the connection's own queue ends that wait; where
  // SDL does not wait, it reads the event later for a window it no longer knows, and drops it.
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.display = wm.info.x11.display;
  unmapped.xunmap.event = wm.info.x11.window;
  unmapped.xunmap.window = wm.info.x11.window;
  unmapped.xunmap.from_configure = False;
  XPutBackEvent(wm.info.x11.display, &unmapped);
}

bool XWindowGone(unsigned long id) {
  if (!id) return false;
  Guard& g = TheGuard();
  std::lock_guard<std::mutex> lock(g.mutex);
  return std::any_of(g.windows.begin(), g.windows.end(), [&](const KnownWindow& w) { return w.id == id && w.gone; });
}

}  // namespace platform::sdl
