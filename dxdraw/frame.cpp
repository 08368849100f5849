// The window frame: class records, message routing to the window object, and the main window.
#include "dxdraw/frame.h"

#include <mutex>
#include <set>

#include "dxdraw/dxdisplay.h"
#include "dxdraw/dxinput.h"
#include "dxdraw/view.h"

namespace {

// g_ClassLock guards the set of registered class names, and both RegisterClass and
// IsClassRegistered take it before touching the set.
std::mutex g_ClassLock;
// The set is a function-local static, so it is built on first use whichever call comes first.
// Registering only records the name, and a duplicate name adds nothing.
std::set<std::u16string>& Classes() {
  static std::set<std::u16string> classes;
  return classes;
}

}  // namespace

// Resets every class field to its default before setting the style and name, so nothing from an
// earlier fill survives.
void TWindowBase::FillWndClassDefault(const std::u16string& className) {
  m_WndClass = WindowClassInfo{};
  m_WndClass.style = 3;  // horizontal and vertical redraw
  m_WndClass.className = className;
}

// An empty class name is refused and nothing is recorded. Registering a name that is already there
// still returns true.
bool TWindowBase::RegisterClass() {
  if (m_WndClass.className.empty()) return false;
  std::lock_guard<std::mutex> lock(g_ClassLock);
  Classes().insert(m_WndClass.className);
  return true;
}

bool TWindowBase::IsClassRegistered(const std::u16string& className) {
  std::lock_guard<std::mutex> lock(g_ClassLock);
  return Classes().count(className) != 0;
}

// Destroys only a window that is still alive and whose object has not yet been told of its
// destruction. Once DeliverDestroy has set m_bDestroyed, for example because the platform window
// vanished, the destructor leaves the window alone.
TWindow::~TWindow() {
  if (!m_bDestroyed && m_hWnd && m_hWnd->IsAlive()) Destroy();
}

// The platform window is created first. If that fails, m_hWnd keeps its old value and no create
// message is sent. The client size comes from rect: a rect of 0,0,640,480 gives 640 by 480.
// OnCreate runs before WindowProc sees WMSG_CREATE.
bool TWindow::Create(platform::Window& window, const std::u16string& className, const std::u16string& title,
                     const platform::Rect& rect, platform::Menu* menu) {
  platform::WindowDesc desc;
  desc.caption = title;
  desc.clientWidth = rect.Width();
  desc.clientHeight = rect.Height();
  desc.withMenu = menu != nullptr;
  if (!window.Create(desc)) return false;
  window.SetMenu(menu);
  window.SetMenuShown(menu != nullptr);
  m_hWnd = &window;
  m_bDestroyed = false;
  m_ClientWidth = desc.clientWidth;
  m_ClientHeight = desc.clientHeight;
  CreateParams params{className, title, rect, menu};
  OnCreate(params);
  // lParam carries the address of params, which lives on the stack, so a handler may use it only
  // during this call.
  WindowProc(WMSG_CREATE, 0, reinterpret_cast<intptr_t>(&params));
  return true;
}

// m_bDestroyed is set before the messages go out. Handlers running inside them then see the object
// as destroyed, and Destroy and DispatchEvent will not deliver the messages a second time.
void TWindow::DeliverDestroy() {
  m_bDestroyed = true;
  WindowProc(WMSG_DESTROY, 0, 0);
  WindowProc(WMSG_NCDESTROY, 0, 0);
}

// Sends the destroy messages first, then destroys the platform window. A second call does nothing.
void TWindow::Destroy() {
  if (m_bDestroyed || !m_hWnd) return;
  DeliverDestroy();
  m_hWnd->Destroy();
}

// The client test is half-open. With a width of 640, x = 639 is inside, while x = 640 sends hit
// code 0, which the frame's WMSG_SETCURSOR handler passes on to the base.
void TWindow::SendSetCursor(platform::Point pos) {
  const bool inside = pos.x >= 0 && pos.y >= 0 && pos.x < m_ClientWidth && pos.y < m_ClientHeight;
  WindowProc(WMSG_SETCURSOR, inside ? kHitClient : 0, 0);
}

// Returns false once the object is destroyed, including when a handler destroyed it during this
// very event, so the caller can stop sending it events.
bool TWindow::DispatchEvent(const platform::Event& e) {
  if (m_bDestroyed || !m_hWnd) return false;
  if (!m_hWnd->IsAlive()) {
    // The window went away underneath us: tell the object once; its destructor then leaves
    // the window alone.
    DeliverDestroy();
    return false;
  }
  using platform::EventType;
  switch (e.type) {
    // Activation sends the application-level message before the window-level one, and deactivation
    // sends them in the reverse order. After both, the cursor is set again for its current
    // position.
    case EventType::Activate:
      WindowProc(WMSG_ACTIVATEAPP, 1, 0);
      WindowProc(WMSG_ACTIVATE, 1, 0);
      SendSetCursor(m_hWnd->CursorPos());
      break;
    case EventType::Deactivate:
      WindowProc(WMSG_ACTIVATE, 0, 0);
      WindowProc(WMSG_ACTIVATEAPP, 0, 0);
      SendSetCursor(m_hWnd->CursorPos());
      break;
    case EventType::CloseRequest:
      WindowProc(WMSG_CLOSE, 0, 0);
      break;
    case EventType::Expose:
      WindowProc(WMSG_PAINT, 0, reinterpret_cast<intptr_t>(&e.rect));
      break;
    case EventType::Char:
      WindowProc(WMSG_CHAR, e.ch, 0);
      break;
    case EventType::KeyDown:
      WindowProc(WMSG_KEYDOWN, e.key, static_cast<intptr_t>(e.modifiers));
      break;
    case EventType::KeyUp:
      WindowProc(WMSG_KEYUP, e.key, static_cast<intptr_t>(e.modifiers));
      break;
    case EventType::MouseMove:
      SendSetCursor(e.pos);
      WindowProc(WMSG_MOUSEMOVE, 0, PackPoint(e.pos.x, e.pos.y));
      break;
    case EventType::MouseDown:
      WindowProc(WMSG_MOUSEDOWN, static_cast<uintptr_t>(e.button), PackPoint(e.pos.x, e.pos.y));
      break;
    case EventType::MouseUp:
      WindowProc(WMSG_MOUSEUP, static_cast<uintptr_t>(e.button), PackPoint(e.pos.x, e.pos.y));
      break;
    case EventType::MouseWheel:
      // The wheel delta is sign-extended through intptr_t, so a negative delta keeps its value
      // when stored in the unsigned wParam.
      WindowProc(WMSG_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<intptr_t>(e.wheel)), 0);
      break;
    case EventType::Command:
      WindowProc(WMSG_COMMAND, e.command, 0);
      break;
    case EventType::None:
      break;
  }
  // A handler may have destroyed the window during this event, so the flag is read again here.
  return !m_bDestroyed;
}

// Accelerators are tried first. Only an event that no accelerator matches goes on unchanged.
bool TWindow::TranslateAndDispatch(const platform::Event& event, const platform::AcceleratorTable* accelerators,
                                   const platform::Menu* menu) {
  if (accelerators) {
    if (std::optional<uint32_t> command = accelerators->Translate(event, menu)) {
      // The key is the accelerator's, not a press of the game's as well (the Enter of
      // Alt+Enter would turn the page); its modifiers still reach the game.
      Input::KeepUntilReleased(int(event.key));
      if (*command == 0) return !m_bDestroyed;  // a greyed item: the key is swallowed
      platform::Event c;
      c.type = platform::EventType::Command;
      c.command = *command;
      // The command event takes the place of the key event, and the key event itself is not
      // dispatched.
      return DispatchEvent(c);
    }
  }
  return DispatchEvent(event);
}

// The base handler ignores every message and returns 0. Derived frames pass it any message they do
// not handle.
intptr_t TWindow::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  (void)msg;
  (void)wParam;
  (void)lParam;
  return 0;
}

namespace DxDraw {

// Set when deactivation finds the primary surface lost. The next activation clears it, acquires
// input again and restores the primary surface.
int g_SurfaceLost = 0;

// Returns 0 without a display or window. Going full screen hides the menu first. If the display is
// still windowed afterwards, meaning the switch did not happen, the menu is shown again when there
// is one. Going back to windowed shows the menu before the switch.
int DxFrame::ToggleFullScreen() {
  if (!m_pDisplay || !m_hWnd) return 0;
  if (m_pDisplay->IsWindowed()) {
    m_hWnd->SetMenuShown(false);
    m_pDisplay->SetFullScreen(true);
    if (m_pDisplay->IsWindowed() && m_hMenu) m_hWnd->SetMenuShown(true);
  } else {
    if (m_hMenu) m_hWnd->SetMenuShown(true);
    m_pDisplay->SetFullScreen(false);
  }
  return 1;
}

intptr_t DxFrame::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case WMSG_PAINT:
      // A lost primary surface is restored before painting, so the repaint lands on a live
      // surface.
      if (m_pDisplay && m_pDisplay->IsPrimaryLost()) m_pDisplay->RestorePrimary();
      if (m_pDisplay && m_pScreen) {
        // The screen surface repaints the rectangle through the display's presenter.
        m_pScreen->OnMessage(VM_PAINT, lParam, reinterpret_cast<intptr_t>(m_pDisplay->GetPresenter()));
        return 0;
      }
      break;
    case WMSG_ACTIVATE:
      // Only wParam values 1 and 2 acquire input here. A value of 0 falls through to the base
      // handler.
      if (wParam == 1 || wParam == 2) {
        Input::Acquire();
        return 0;
      }
      break;
    case WMSG_ACTIVATEAPP:
      // Whichever branch runs, Input::Acquire is still called below, on deactivation as well as
      // activation.
      if (wParam) {
        m_bActive = 1;
        if (m_pDisplay) m_pDisplay->OnActivate();
        if (g_SurfaceLost) {
          g_SurfaceLost = 0;
          Input::Acquire();
          if (m_pDisplay && m_pDisplay->IsPrimaryLost()) m_pDisplay->RestorePrimary();
        }
      } else {
        if (m_pDisplay) m_pDisplay->OnDeactivate();
        if (m_pDisplay && m_pDisplay->IsPrimaryLost()) g_SurfaceLost = 1;
        m_bActive = 0;
      }
      Input::Acquire();
      return 0;
    case WMSG_SETCURSOR:
      // Applies only inside the client area, and only when the system cursor is not forced on.
      if (wParam == kHitClient && !g_UseSystemCursor && m_hWnd) {
        // While active the game draws its own cursor; otherwise the frame's arrow shows.
        m_hWnd->SetSystemCursorVisible(m_bActive ? false : m_bFrameCursor);
        return 0;
      }
      break;
    case WMSG_MOUSEMOVE:
      // In full screen with a menu, the menu appears while the pointer is in the top two rows (y
      // of 0 or 1) and hides at y of 2 or more. It is switched only when its state must change,
      // not on every move.
      if (m_pDisplay && !m_pDisplay->IsWindowed() && m_hMenu && m_hWnd) {
        const int32_t y = MsgY(lParam);
        if (y < 2 && !m_hWnd->IsMenuShown())
          m_hWnd->SetMenuShown(true);
        else if (y >= 2 && m_hWnd->IsMenuShown())
          m_hWnd->SetMenuShown(false);
        return 0;
      }
      break;
    default:
      break;
  }
  return TWindow::WindowProc(msg, wParam, lParam);
}

}  // namespace DxDraw
