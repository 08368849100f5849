// Shared pieces of the SDL backend: the SDL session, the window with its renderer, picture
// texture and ImGui context, and the services built on them.
#pragma once

#include <SDL.h>

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_state.h"
#include "platform/log.h"
#include "platform/menu.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/uifont.h"
#include "platform/utf.h"

struct ImGuiContext;
struct ImDrawData;
struct _XDisplay;

namespace platform::sdl {

inline void LogLine(const std::string& text) {
  DebugOutput(Utf8ToWide(text));
}

// The X connection under a window where SDL's video driver is X; null elsewhere.
_XDisplay* XDisplayOf(SDL_Window* window);
// Waits up to `timeoutMs` for the X connection to have something to read; at once where Xlib
// holds events read already. False when the time passed with nothing to read. `checked` is the
// caller's note of the request count at the last read of the connection, kept from wait to wait.
bool WaitForX(_XDisplay* display, int32_t timeoutMs, unsigned long& checked);

// Alt+Enter is the game window's full-screen key, never the Enter of a dialog or a box: it presses
// no default button, chooses no line of an open list, enters no edit field and answers no box.
// An Enter that went down with Alt stays the accelerator's until it is released, its repeats
// too (Alt let go first would otherwise make one of them a fresh Enter). Read from the event's own
// modifiers: the whole queue is read before its first event is handled, so SDL's present
// modifier state may already be a later one.
class AltEnterKeys {
 public:
  // True for a press or repeat of an Enter that belongs to an Alt+Enter; its release is let
  // through (it ends the hold, and nothing answers a release).
  bool Takes(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
    const SDL_Scancode code = e.key.keysym.scancode;
    if (code != SDL_SCANCODE_RETURN && code != SDL_SCANCODE_KP_ENTER) return false;
    bool& held = m_Held[code == SDL_SCANCODE_KP_ENTER];
    if (e.type == SDL_KEYUP) {
      held = false;
      return false;
    }
    if (!e.key.repeat) held = (e.key.keysym.mod & KMOD_ALT) != 0;
    return held;
  }

 private:
  bool m_Held[2] = {false, false};
};

// X errors. SDL's event wait wakes itself with a message sent over a connection of its own to
// its newest window, and that message can reach the server after the window (a box closing at
// that moment) is gone; Xlib's own handler would end the process for the error at the
// connection's next flush. The guard is installed before SDL's video start: SDL's handler chains
// to the one it found, and SDL's shutdown puts that one back before it closes its connections,
// so every error on every connection comes to it. It lets go of an error about a window the game
// made and has destroyed, and about a box's window another client destroyed; every other error
// is logged and goes on to the handler that stood before. Counted: the last uninstall puts that
// handler back.
void InstallXErrorGuard();
void UninstallXErrorGuard();
// Notes a window the game made; its X id (0 where the video driver is not X). A `box` ends once
// its window is found gone.
unsigned long NoteXWindow(SDL_Window* window, bool box);
// Before the game destroys the window: errors about it from then on are let go.
void NoteXWindowDestroyed(unsigned long id);
// An error has said that the server no longer has the window.
bool XWindowGone(unsigned long id);
// Before the game destroys a box's window (`id`, as noted): where the server no longer has it,
// SDL's destroy would wait for it. An error may not have said so yet: the news of its loss can
// come in the very read of events that brought the box's answer, so the server is asked.
void LetGoneXWindowBeDestroyed(SDL_Window* window, unsigned long id);

// Draws ImGui's frame with the renderer: rectangles of one colour filled on the pixel grid, the
// rest as SDL geometry (in place of the SDL-renderer backend's drawing).
void RenderImGuiDrawData(SDL_Renderer* renderer, ImDrawData* data);

// Starts the current ImGui context's frame for window, with the pointer where SDL's own events
// put it in the window. ImGui's SDL layer takes the desktop's global position less the window's
// place, which is wrong where the window manager frames or places the window differently (or
// there is none). The buttons set in `hiddenButtons` (bit 0 left, 1 right, 2 middle) are up for
// ImGui whatever the mouse holds: their presses were not the UI's. A pointer on the top
// `barHeight` rows (the menu bar where one is shown) is on the bar's middle row for ImGui.
void NewImGuiFrame(SDL_Window* window, uint32_t hiddenButtons = 0, int32_t barHeight = 0);

// The look of the window's menus and dialogs, set on the current ImGui context.
void SetUiStyle();

// Runs of set bits as ImGui's zero-ended list of inclusive ranges.
std::vector<uint16_t> GlyphRanges(const std::bitset<0x10000>& chars);

// Owners of SDL objects.
struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

struct ImGuiContextDeleter {
  void operator()(ImGuiContext* context) const;
};

// SDL_Init for video and events, SDL_Quit when the last user goes.
class Session {
 public:
  static std::shared_ptr<Session> Start();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  Session() = default;
};

class SdlWindow;

class SdlPresenter : public Presenter {
 public:
  explicit SdlPresenter(SdlWindow& window) : m_Window(window) {}
  void Present(const ImageView& back, const Rect& rect) override;
  void Flush() override;

 private:
  SdlWindow& m_Window;
};

class SdlWindow : public Window {
 public:
  SdlWindow(std::shared_ptr<Session> session, Options options);
  ~SdlWindow() override;

  bool Create(const WindowDesc& desc) override;
  bool IsAlive() const override { return m_Window != nullptr; }
  void Destroy() override;
  void SetCaption(const std::u16string& caption) override;
  void Show() override;
  bool IsActive() const override;
  bool PollEvent(Event& out) override;
  bool WaitEvent(Event& out, uint32_t timeoutMs) override;
  void PostEvent(const Event& event) override { m_Queue.push_back(event); }
  bool SetFullScreen(bool on) override;
  bool IsFullScreen() const override { return m_FullScreen; }
  void SetMenu(Menu* menu) override;
  void SetMenuShown(bool shown) override;
  bool IsMenuShown() const override { return m_MenuShown; }
  void SetSystemCursorVisible(bool visible) override;
  bool IsSystemCursorVisible() const override { return m_CursorVisible; }
  Point CursorPos() const override;
  Presenter& GetPresenter() override { return m_Presenter; }

  // For the presenter, input and dialog host.
  void UpdateFront(const ImageView& back, const Rect& rect);
  // Draws the picture, the menu bar and, with `overlay`, more ImGui (a dialog) and shows it.
  // Where only a part of the picture changed, that part alone is drawn and shown.
  void Render(const std::function<void()>& overlay = {});
  // Whole frames drawn so far (picture, menu bar and UI), for the tests.
  uint64_t FullFrames() const { return m_FullFrames; }
  // Turns one SDL event into queued events (and ImGui input). With `modal`, only ImGui sees it.
  void HandleSdlEvent(const SDL_Event& e, bool modal);
  SDL_Window* Handle() const { return m_Window.get(); }
  SDL_Renderer* Renderer() const { return m_Renderer.get(); }
  int32_t ClientWidth() const { return m_ClientW; }
  int32_t ClientHeight() const { return m_ClientH; }
  int32_t MenuStrip() const { return m_Strip; }
  int32_t TakeWheel();
  // The game's key and button presses latched as their events were pumped, since the last take.
  Presses TakePresses();
  bool Focused() const;
  // The menu bar or a dialog has the mouse: its clicks are not the game's.
  bool UiHasMouse() const { return m_Modal || m_UiMouse; }
  // Where the client picture is drawn in the drawable.
  Rect PictureRect() const;
  Point WindowToClient(int32_t wx, int32_t wy) const;
  // The UI font's file, as the options name it or as found (empty: none could be read).
  const std::string& UiFontFile() {
    JoinUiFont();
    return m_FontPath;
  }
  // Shows the last frame drawn again, where the window keeps it (an exposure while a box is up).
  void ShowLastFrame();
  // The UI font can show `ch` (from the font file's own coverage, whatever the atlas holds).
  bool HasGlyph(char16_t ch);
  // A text the menu bar or a dialog is about to draw: characters the font atlas lacks are
  // added to it before the next ImGui frame.
  void NoteText(std::u16string_view text);
  void NoteText(const char* utf8);
  // A dialog runs: events go to ImGui only, and a close request waits for the dialog's end.
  // The keys and buttons still held when the last dialog closes (the Escape or Enter that
  // closed it) were the dialog's: the game sees them up until they are released.
  bool EnterModal();
  void LeaveModal(bool wasModal);
  // Clears from a read of the held keys, by DirectInput key code, those a dialog kept; a key
  // read up is the game's again.
  void MaskUiKeys(uint8_t state[256]);
  // The same for the mouse buttons (left, right, middle, fourth).
  void MaskUiButtons(uint8_t buttons[4]);

 private:
  void LayoutWindowed();
  // Closes the open menus; the next frame is drawn.
  void CloseMenus();
  bool MenuOpen() const;
  // Whether ImGui is to see the event: the game's own presses (and a press that would close a
  // menu the pointer opened by passing over its title) are kept from it.
  bool ImGuiTakes(const SDL_Event& e, bool modal);
  // The bar's title at window point (wx, wy), or -1.
  int TitleAt(int32_t wx, int32_t wy) const;
  void DrawMenuBar(bool enabled);
  void DrawMenuItems(std::vector<MenuItem>& items, bool enabled, bool inPopup);
  bool OverMenuStrip(int32_t wy) const;
  // The pointer at window row `wy` is the menu's (over the bar, a menu open, a press ImGui
  // follows), not the game's.
  bool UiHasPointer(int32_t wy) const;
  void ApplyCursor();
  void Drain();
  bool MoveQueued() const;
  // Notes the menu's labels for the atlas; signature, where given, takes what the bar shows of
  // these items (a closed menu's items are not on the screen).
  void NoteMenu(const std::vector<MenuItem>& items, uint64_t* signature);
  void RebuildAtlas();
  void AddTypingRanges();
  void ClearTexture();
  void PresentPart();
  // The menu strip takes room above the picture.
  bool StripShown() const { return m_WithMenu && m_Menu && m_MenuShown; }
  // Takes the UI font's coverage from the worker that reads it, once, before its first use.
  void JoinUiFont();

  std::shared_ptr<Session> m_Session;
  Options m_Options;
  SdlPresenter m_Presenter;
  SdlPtr<SDL_Window> m_Window;
  SdlPtr<SDL_Renderer> m_Renderer;
  SdlPtr<SDL_Texture> m_Texture;
  std::unique_ptr<ImGuiContext, ImGuiContextDeleter> m_ImGui;
  bool m_ImGuiSdl = false, m_ImGuiRenderer = false;
  std::deque<Event> m_Queue;
  Menu* m_Menu = nullptr;
  bool m_WithMenu = true;
  bool m_MenuShown = true;
  bool m_FullScreen = false;
  bool m_ManualFullScreen = false;
  bool m_CursorVisible = true;
  bool m_Dirty = false;
  bool m_Modal = false;
  bool m_CloseWhileModal = false;
  bool m_UiMouse = false;
  bool m_FrontChanged = false;    // a new picture came since the last presented frame
  Rect m_FrontRect;               // the part of it that changed
  bool m_DrawsOnSurface = false;  // the renderer draws into the window's own surface
  uint64_t m_FullFrames = 0;
  bool m_WaitedEmpty = false;       // the last wait ended with SDL's queue read and empty
  int m_QuietWaits = 0;             // waits in a row that ended with nothing from the X server
  _XDisplay* m_XDisplay = nullptr;  // the X connection under SDL's video driver, where it is X
  unsigned long m_XChecked = 0;     // its request count at the wait's last read of it
  unsigned long m_XWindow = 0;      // the window's X id, noted for the X error guard
  uint64_t m_MenuSignature = 0;     // the bar's labels and states as last drawn
  // The bar's titles as last drawn: their columns and whether their menus were open.
  struct BarTitle {
    float left = 0, right = 0;
    bool open = false;
  };
  std::vector<BarTitle> m_BarTitles;
  int m_PressedTitle = -1;       // the title of the bar's last press
  bool m_MenuDrawnOpen = false;  // the last frame drawn shows an open menu
  uint32_t m_HiddenButtons = 0;  // buttons pressed for the game, up for ImGui until released
  // The UI font's file, the characters it holds, those the atlas holds and whether the atlas
  // must be built again before the next frame.
  std::string m_FontPath;
  std::bitset<0x10000> m_FontHas, m_InAtlas;
  struct UiFont {
    std::string path;  // empty where the file cannot be read
    std::bitset<0x10000> has;
  };
  std::future<UiFont> m_PendingFont;  // the font file read on a worker while the game starts
  bool m_AtlasDirty = false;
  bool m_TypingRangesIn = false;  // the atlas holds the ranges typed text may need
  int m_Settle = 0;               // frames still to draw after ImGui was last busy
  int32_t m_ClientW = 800, m_ClientH = 600, m_Strip = 22;
  int32_t m_Wheel = 0;
  Presses m_Presses;
  Presses m_UiHeld;  // keys and buttons held as the last dialog closed, not yet released
  int m_SavedX = 0, m_SavedY = 0, m_SavedW = 0, m_SavedH = 0;
};

class SdlInput : public InputDevice {
 public:
  explicit SdlInput(SdlWindow& window) : m_Window(window) {}
  bool Acquire() override { return m_Window.Focused(); }
  bool ReadKeyboard(uint8_t state[256]) override;
  bool ReadMouse(MouseState& state) override;
  bool TakePresses(Presses& out) override;

 private:
  SdlWindow& m_Window;
  bool m_HaveLast = false;
  int m_LastX = 0, m_LastY = 0;
};

class SdlDisplay : public DisplayService {
 public:
  explicit SdlDisplay(std::shared_ptr<Session> session) : m_Session(std::move(session)) {}
  std::vector<DisplayDeviceInfo> Devices() override;
  std::vector<DisplayMode> Modes(size_t device) override;
  DisplayMode DesktopMode(size_t device) override;
  bool SelectDevice(size_t device) override;

 private:
  std::shared_ptr<Session> m_Session;
  size_t m_Selected = 0;
};

// Message boxes in windows of the game's own process (so that none outlives the game), over the
// game window while it is open. The dialog host's outside end (a termination) closes an open
// box as its cancel answer.
class SdlMessageBoxes : public MessageBoxService {
 public:
  SdlMessageBoxes(SdlWindow* window, const DialogHost* dialogs) : m_Window(window), m_Dialogs(dialogs) {}
  MsgResult Show(const MessageBoxRequest& request) override;

 private:
  SdlWindow* m_Window;          // not owned; the parent of the boxes
  const DialogHost* m_Dialogs;  // not owned; null: no outside end
};

// The answer of a box closed without one of its buttons (its close box, a termination): Cancel
// where it has one, else No, else the answer that goes on (OK, Ignore).
MsgResult CancelAnswer(const MessageBoxRequest& request);

class SdlDialogHost : public DialogHost {
 public:
  explicit SdlDialogHost(SdlWindow& window) : m_Window(window) {}
  int32_t RunModal(const DialogTemplate& dialog, const DialogProcedure& procedure) override;

 private:
  SdlWindow& m_Window;
};

// Makes the ImGui context of a window current for the duration of a scope.
class ImGuiScope {
 public:
  explicit ImGuiScope(ImGuiContext* context);
  ~ImGuiScope();
  ImGuiScope(const ImGuiScope&) = delete;
  ImGuiScope& operator=(const ImGuiScope&) = delete;

 private:
  ImGuiContext* m_Previous;
};

}  // namespace platform::sdl
