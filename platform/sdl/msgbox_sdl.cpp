// The SDL backend's message boxes: a small window of the game's own process, drawn with ImGui,
// its text wrapped to fit the screen, centred over the game window (the screen in full screen),
// answered by click, by Enter, Escape and the letters its buttons name.
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sdl/boxtext.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/utf.h"

namespace platform::sdl {

namespace {

struct Button {
  MsgResult result;
  const char* label;
};

std::vector<Button> ButtonsOf(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return {{MsgResult::Ok, "OK"}};
    case MsgButtons::OkCancel:
      return {{MsgResult::Ok, "OK"}, {MsgResult::Cancel, "キャンセル"}};
    case MsgButtons::YesNo:
      return {{MsgResult::Yes, "はい(Y)"}, {MsgResult::No, "いいえ(N)"}};
    case MsgButtons::YesNoCancel:
      return {{MsgResult::Yes, "はい(Y)"}, {MsgResult::No, "いいえ(N)"}, {MsgResult::Cancel, "キャンセル"}};
    case MsgButtons::AbortRetryIgnore:
      return {{MsgResult::Abort, "中止(A)"}, {MsgResult::Retry, "再試行(R)"}, {MsgResult::Ignore, "無視(I)"}};
  }
  return {{MsgResult::Ok, "OK"}};
}

// The box's measures, in pixels.
constexpr float kPadding = 16.0f;      // around the text and the buttons
constexpr float kGap = 8.0f;           // between two buttons
constexpr float kButtonWidth = 88.0f;  // at least
constexpr float kTextWidth = 600.0f;   // the longest line before the text wraps
constexpr int kScreenMargin = 40;      // kept free at each side of the screen

// Where the box may lie: the usable area of the display under the game window (or the first).
SDL_Rect ScreenOf(SDL_Window* parent) {
  const int display = parent ? std::max(0, SDL_GetWindowDisplayIndex(parent)) : 0;
  SDL_Rect r{0, 0, 800, 600};
  if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) SDL_GetDisplayBounds(display, &r);
  if (r.w <= 0 || r.h <= 0) r = SDL_Rect{0, 0, 800, 600};
  return r;
}

// One box on the screen: its window, renderer and ImGui context, and what it shows.
class Box {
 public:
  Box(const MessageBoxRequest& request, SdlWindow* parent, const std::string& fontFile)
      : m_Text(request.text), m_Buttons(ButtonsOf(request.buttons)), m_Parent(parent) {
    m_Focus = size_t(std::clamp(request.defaultButton, 0, int(m_Buttons.size()) - 1));
    SDL_Window* owner = ParentHandle();
    const bool onTop = owner && m_Parent->IsFullScreen();
    m_Window.reset(
        SDL_CreateWindow(WideToUtf8(request.caption).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320,
                         120, SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR | (onTop ? SDL_WINDOW_ALWAYS_ON_TOP : 0)));
    if (!m_Window.get()) return;
    m_XId = NoteXWindow(m_Window.get(), true);
    m_Renderer.reset(SDL_CreateRenderer(m_Window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!m_Renderer.get()) return;
    m_ImGui.reset(ImGui::CreateContext());
    ImGuiScope scope(m_ImGui.get());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.FrameBorderSize = 1.0f;
    style.FramePadding.y = 4.0f;
    style.AntiAliasedLines = false;
    LoadFont(fontFile);
    m_Sdl = ImGui_ImplSDL2_InitForSDLRenderer(m_Window.get());
    m_SdlRenderer = ImGui_ImplSDLRenderer_Init(m_Renderer.get());
    if (!m_Sdl || !m_SdlRenderer) return;
    Place(owner);
    if (owner) SDL_SetWindowModalFor(m_Window.get(), owner);
    SDL_ShowWindow(m_Window.get());
    SDL_RaiseWindow(m_Window.get());
    SDL_SetWindowInputFocus(m_Window.get());
    m_Ok = true;
  }

  ~Box() {
    if (m_ImGui.get()) {
      ImGuiScope scope(m_ImGui.get());
      if (m_SdlRenderer) ImGui_ImplSDLRenderer_Shutdown();
      if (m_Sdl) ImGui_ImplSDL2_Shutdown();
    }
    m_ImGui.reset();
    m_Renderer.reset();
    NoteXWindowDestroyed(m_XId);
    LetGoneXWindowBeDestroyed(m_Window.get(), m_XId);
    m_Window.reset();
  }

  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  bool Ok() const { return m_Ok; }
  uint32_t Id() const { return SDL_GetWindowID(m_Window.get()); }
  bool Focused() const { return (SDL_GetWindowFlags(m_Window.get()) & SDL_WINDOW_INPUT_FOCUS) != 0; }
  // Another client destroyed the box's window: nobody can answer it.
  bool Gone() const { return XWindowGone(m_XId); }

  // An event of the box's window. True once it chose an answer (in `out`); a request to close
  // the box answers `closed`.
  bool Handle(const SDL_Event& e, MsgResult closed, MsgResult& out) {
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
      out = closed;
      return true;
    }
    if (m_AltEnter.Takes(e)) return false;
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      const size_t n = m_Buttons.size();
      switch (e.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
          out = m_Buttons[m_Focus].result;
          return true;
        case SDLK_ESCAPE:
          // Only a box with a Cancel button is left with Escape.
          for (const Button& b : m_Buttons)
            if (b.result == MsgResult::Cancel) {
              out = b.result;
              return true;
            }
          return false;
        case SDLK_LEFT:
        case SDLK_UP:
          m_Focus = (m_Focus + n - 1) % n;
          return false;
        case SDLK_RIGHT:
        case SDLK_DOWN:
          m_Focus = (m_Focus + 1) % n;
          return false;
        case SDLK_TAB:
          m_Focus = (e.key.keysym.mod & KMOD_SHIFT) ? (m_Focus + n - 1) % n : (m_Focus + 1) % n;
          return false;
        default:
          // The letter a button names takes it ("はい(Y)": Y), alone or with Alt.
          if (e.key.keysym.sym < SDLK_a || e.key.keysym.sym > SDLK_z || (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)))
            return false;
          for (const Button& b : m_Buttons)
            if (ButtonKey(b.label) == char(e.key.keysym.sym)) {
              out = b.result;
              return true;
            }
          return false;
      }
    }
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING)
      return false;  // the keys are the box's own, above
    ImGuiScope scope(m_ImGui.get());
    ImGui_ImplSDL2_ProcessEvent(&e);
    return false;
  }

  // Draws the box; true once a button was clicked (its answer in `out`).
  bool Draw(MsgResult& out) {
    ImGuiScope scope(m_ImGui.get());
    NewImGuiFrame(m_Window.get());
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPadding, kPadding));
    bool chosen = false;
    if (ImGui::Begin("##box", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoNav)) {
      const ImVec2 buttons = ButtonRow();
      const float textHeight = io.DisplaySize.y - 3 * kPadding - buttons.y;
      // A text taller than the screen allows scrolls in its own region, one with a line wider
      // than the screen (a name that no break enters) across too.
      ImGui::BeginChild(
          "##text",
          ImVec2(m_TextWidth + (m_Scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f), std::max(1.0f, textHeight)), false,
          m_TooWide ? ImGuiWindowFlags_HorizontalScrollbar : 0);
      ImGui::TextUnformatted(m_Lines.c_str());
      ImGui::EndChild();
      ImGui::SetCursorPos(
          ImVec2(std::floor((io.DisplaySize.x - buttons.x) / 2), io.DisplaySize.y - kPadding - buttons.y));
      for (size_t i = 0; i < m_Buttons.size(); ++i) {
        if (i) ImGui::SameLine(0.0f, kGap);
        ImGui::PushID(int(i));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::Button(m_Buttons[i].label, ImVec2(ButtonWidth(i), buttons.y))) {
          out = m_Buttons[i].result;
          chosen = true;
        }
        if (i == m_Focus) {
          // The button Enter takes: a second outline inside its frame.
          ImGui::GetWindowDrawList()->AddRect(ImVec2(at.x + 2, at.y + 2),
                                              ImVec2(at.x + ButtonWidth(i) - 2, at.y + buttons.y - 2),
                                              ImGui::GetColorU32(ImGuiCol_Text));
        }
        ImGui::PopID();
      }
    }
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::Render();
    SDL_SetRenderDrawColor(m_Renderer.get(), 240, 240, 240, 255);
    SDL_RenderClear(m_Renderer.get());
    RenderImGuiDrawData(m_Renderer.get(), ImGui::GetDrawData());
    SDL_RenderPresent(m_Renderer.get());
    return chosen;
  }

 private:
  SDL_Window* ParentHandle() const { return m_Parent && m_Parent->IsAlive() ? m_Parent->Handle() : nullptr; }

  // The font of the game's menus with the characters of this box.
  void LoadFont(const std::string& fontFile) {
    std::bitset<0x10000> chars;
    for (char16_t c : m_Text)
      if (c >= 0x20) chars.set(c);
    for (const Button& b : m_Buttons)
      for (char16_t c : Utf8ToWide(b.label)) chars.set(c);
    chars.set(u' ');
    chars.set(u'?');
    m_Ranges = GlyphRanges(chars);
    ImGuiIO& io = ImGui::GetIO();
    ImFont* font = nullptr;
    if (!fontFile.empty() && IsRegularFile(Utf8ToWide(fontFile)))
      font = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), 16.0f, nullptr, m_Ranges.data());
    if (!font) {
      ImFontConfig cfg;
      cfg.SizePixels = 16.0f;
      io.Fonts->AddFontDefault(&cfg);
    }
    io.Fonts->Build();
  }

  // The size of a text in the box's font, wrapped at `wrap` (0: not wrapped), as ImGui draws it.
  ImVec2 Measure(const char* text, float wrap) const {
    ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, text);
    size.x = std::floor(size.x + 0.99999f);
    return size;
  }

  float ButtonWidth(size_t i) const { return std::max(kButtonWidth, Measure(m_Buttons[i].label, 0).x + 24.0f); }

  ImVec2 ButtonRow() const {
    float width = 0;
    for (size_t i = 0; i < m_Buttons.size(); ++i) width += ButtonWidth(i) + (i ? kGap : 0.0f);
    return ImVec2(width, ImGui::GetIO().Fonts->Fonts[0]->FontSize + 12.0f);
  }

  // Sizes the box to its text, wrapped to fit the screen, and centres it over the game window
  // (the screen, in full screen), inside the screen.
  void Place(SDL_Window* owner) {
    const SDL_Rect screen = ScreenOf(owner);
    const float widest = std::max(120.0f, float(screen.w - 2 * kScreenMargin) - 2 * kPadding);
    const std::vector<std::u16string> lines =
        WrapBoxText(m_Text, std::min(kTextWidth, widest),
                    [this](std::u16string_view piece) { return Measure(WideToUtf8(piece).c_str(), 0).x; });
    m_Lines.clear();
    for (size_t i = 0; i < lines.size(); ++i) m_Lines += (i ? "\n" : "") + WideToUtf8(lines[i]);
    const ImVec2 text = Measure(m_Lines.c_str(), 0);
    m_TextWidth = std::min(widest, text.x + 1.0f);
    m_TooWide = text.x + 1.0f > widest;
    const ImVec2 buttons = ButtonRow();
    const float tallest = float(screen.h - 2 * kScreenMargin) - 3 * kPadding - buttons.y -
                          (m_TooWide ? ImGui::GetStyle().ScrollbarSize : 0.0f);
    m_Scrolls = text.y > tallest;
    const float textWidth = m_TextWidth + (m_Scrolls ? ImGui::GetStyle().ScrollbarSize : 0.0f);
    const int w = int(std::ceil(std::max(textWidth, buttons.x) + 2 * kPadding));
    const int h = int(std::ceil(std::min(text.y, std::max(1.0f, tallest)) + 3 * kPadding + buttons.y +
                                (m_TooWide ? ImGui::GetStyle().ScrollbarSize : 0.0f)));
    // A full-screen owner covers its screen: SDL's note of its place and size may still be the
    // window's from before the switch, until the server's word of the change has been read.
    SDL_Rect over = screen;
    if (owner && !(SDL_GetWindowFlags(owner) & SDL_WINDOW_FULLSCREEN)) {
      SDL_GetWindowPosition(owner, &over.x, &over.y);
      SDL_GetWindowSize(owner, &over.w, &over.h);
    }
    int x = over.x + (over.w - w) / 2, y = over.y + (over.h - h) / 2;
    x = std::clamp(x, screen.x, std::max(screen.x, screen.x + screen.w - w));
    y = std::clamp(y, screen.y, std::max(screen.y, screen.y + screen.h - h));
    SDL_SetWindowSize(m_Window.get(), w, h);
    SDL_SetWindowPosition(m_Window.get(), x, y);
  }

  std::u16string m_Text;
  std::string m_Lines;  // the text as shown: its lines, broken to fit the screen
  std::vector<Button> m_Buttons;
  SdlWindow* m_Parent;
  unsigned long m_XId = 0;  // the window's X id, noted for the X error guard
  size_t m_Focus = 0;
  AltEnterKeys m_AltEnter;
  float m_TextWidth = kTextWidth;  // of the text's region, its scroll bar aside
  bool m_TooWide = false;          // a line is wider than the screen allows
  bool m_Scrolls = false;
  std::vector<uint16_t> m_Ranges;  // the font's characters, which the atlas refers to
  SdlPtr<SDL_Window> m_Window;
  SdlPtr<SDL_Renderer> m_Renderer;
  std::unique_ptr<ImGuiContext, ImGuiContextDeleter> m_ImGui;
  bool m_Sdl = false, m_SdlRenderer = false;
  bool m_Ok = false;
};

}  // namespace

// The answer of a box closed without a button: its Cancel, else No, else the one that lets the
// program go on (OK, Ignore).
MsgResult CancelAnswer(const MessageBoxRequest& request) {
  switch (request.buttons) {
    case MsgButtons::Ok:
      return MsgResult::Ok;
    case MsgButtons::YesNo:
      return MsgResult::No;
    case MsgButtons::AbortRetryIgnore:
      return MsgResult::Ignore;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
      break;
  }
  return MsgResult::Cancel;
}

// ---- message boxes ----

MsgResult SdlMessageBoxes::Show(const MessageBoxRequest& request) {
  const std::string caption = WideToUtf8(request.caption), text = WideToUtf8(request.text);
  const auto ended = [this] { return m_Dialogs && m_Dialogs->OutsideEndRequested(); };
  // A box nobody answered leaves its text in the error output, the one trace of it after a
  // log-out or a window lost.
  const auto unanswered = [&](const std::string& why) {
    ErrorOutput(Utf8ToWide("[message box] " + caption + ": " + text + " (" + why + ")\n"));
  };
  // A termination asked for before the box opens closes it at once, unseen.
  if (ended()) {
    unanswered("closed unseen by the termination");
    return CancelAnswer(request);
  }
  SdlWindow* parent = m_Window && m_Window->IsAlive() ? m_Window : nullptr;
  const std::string font = m_Window && !m_Window->UiFontFile().empty() ? m_Window->UiFontFile() : DefaultUiFont();
  auto box = std::make_unique<Box>(request, parent, font);
  if (!box->Ok()) {
    // No box could be shown (no display): the text still reaches the log, with the reason.
    unanswered(std::string("not shown: ") + SDL_GetError());
    return DefaultAnswer(request);
  }
  // The game window stands still under the box, as under a dialog: its close request waits for
  // the box's end, and the key that answers the box is not the game's.
  const bool wasModal = parent ? parent->EnterModal() : false;
  // A key pressed before the box was shown (Enter struck to go on through the text) is not its
  // answer: only a press made while it stands answers it.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_KEYDOWN);
  SDL_FlushEvent(SDL_TEXTINPUT);
  const uint32_t boxId = box->Id();
  MsgResult answer = MsgResult::None;
  bool done = false;
  while (!done) {
    // A termination, or the loss of the box's window, closes the box as its cancel answer.
    const bool terminated = ended();
    if (terminated || box->Gone()) {
      unanswered(terminated ? "closed by the termination" : "its window was destroyed by another client");
      answer = CancelAnswer(request);
      break;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 16)) {
      do {
        const uint32_t windowId = e.type == SDL_WINDOWEVENT                                      ? e.window.windowID
                                  : e.type == SDL_KEYDOWN || e.type == SDL_KEYUP                 ? e.key.windowID
                                  : e.type == SDL_MOUSEMOTION                                    ? e.motion.windowID
                                  : e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ? e.button.windowID
                                  : e.type == SDL_MOUSEWHEEL                                     ? e.wheel.windowID
                                  : e.type == SDL_TEXTINPUT                                      ? e.text.windowID
                                                                                                 : 0;
        // The keys are the box's whichever window SDL gives them to: it tells the keyboard's
        // move to the box a moment late, and without a window manager nobody moves it.
        if (windowId == boxId || e.type == SDL_KEYDOWN) {
          done = box->Handle(e, CancelAnswer(request), answer);
        } else if (parent && (e.type == SDL_WINDOWEVENT || e.type == SDL_QUIT || e.type == SDL_KEYUP ||
                              e.type == SDL_MOUSEBUTTONUP)) {
          // The game window hears of its exposure, focus, close request and released keys and
          // buttons; its presses are nobody's while the box is up.
          parent->HandleSdlEvent(e, true);
          if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) parent->ShowLastFrame();
        }
      } while (!done && SDL_PollEvent(&e));
    }
    if (!done) done = box->Draw(answer);
  }
  // The keyboard goes back to the game window where the box had it (without a window manager
  // nobody else would give it back).
  const bool hadFocus = box->Focused();
  box.reset();
  if (parent) {
    if (hadFocus && parent->IsAlive()) SDL_SetWindowInputFocus(parent->Handle());
    parent->LeaveModal(wasModal);
  }
  return answer;
}

}  // namespace platform::sdl
