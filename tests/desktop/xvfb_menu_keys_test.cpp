// Real-window test of the menus as a desktop's: Escape closes the open menu (a submenu first) and
// the game sees no key; with a menu open, a click on another title opens that one and a click on
// the open menu's own title closes it; an open menu closes when a dialog or a box opens; a click
// on the picture is the game's, and opens no menu when the pointer then reaches a title; in full
// screen a click that comes with the move that brings up the bar opens the title's menu.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "control.h"
#include "platform/input.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/utf.h"
#include "xvfb.h"

using namespace platform;
using xvfbtest::PumpUntil;
using xvfbtest::Rgb;

namespace {

using namespace std::chrono_literals;

constexpr int kW = 800, kH = 600;
// The titles' middles on the bar.
constexpr int kSystemX = 24, kScenarioX = 110;

bool Light(Rgb c) {
  return c.r > 200 && c.g > 200 && c.b > 200;
}

class XvfbMenuKeys : public xvfbtest::Desktop {
 protected:
  // The window over a blue picture with the game's two menus, shown and focused; false when it
  // never appeared.
  bool Open(const std::string& name) {
    if (!b->window->Create(WindowDesc{Utf8ToWide(name), kW, kH, true})) return false;
    b->window->SetMenu(&menu);
    b->window->Show();
    std::vector<uint8_t> blue(size_t(kW) * kH * 4);
    for (size_t i = 0; i < blue.size(); i += 4) blue[i] = 0xC0;
    b->window->GetPresenter().Present(ImageView{blue.data(), kW, kH, kW * 4}, Rect{0, 0, kW, kH});
    id = x.FindWindow(name);
    if (!id) return false;
    x.Tool("windowfocus --sync " + std::to_string(id));
    if (!PumpUntil(*b->window, events, [&] { return b->window->IsActive(); })) return false;
    int w = 0;
    if (!x.WindowSize(id, w, height)) return false;
    strip = height - kH;
    return strip > 10;
  }

  std::string Move(int px, int wy) const {
    return "mousemove --window " + std::to_string(id) + " " + std::to_string(px) + " " + std::to_string(wy);
  }
  // Draws and captures the window until `ok` holds for a capture (bounded).
  template <typename Pred>
  bool Until(Pred ok, int ms = 5000) {
    return PumpUntil(
        *b->window, events,
        [&] {
          b->window->GetPresenter().Flush();
          shot = x.Capture(id, kW, height);
          return !shot.empty() && ok();
        },
        ms);
  }
  // The row just below the bar, inside the top of an open menu.
  int MenuRow() const { return strip + 4; }
  bool LightAt(int px, int wy) const { return !shot.empty() && Light(xvfbtest::At(shot, kW, px, wy)); }
  // The first column at or right of px in the menus' top row that is not a menu's face.
  int FaceEnd(int px) const {
    while (px < kW && LightAt(px, MenuRow())) ++px;
    return px;
  }
  bool SystemOpen() const { return LightAt(kSystemX, MenuRow()); }
  bool ScenarioOpen() const { return LightAt(kScenarioX + 90, MenuRow()); }
  // A press and a release the window has taken both of, then a frame drawn after them.
  void ClickTaken(const std::string& move) {
    ASSERT_TRUE(x.Tool(move + " mousedown 1"));
    ASSERT_TRUE(
        PumpUntil(*b->window, events, [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; }));
    ASSERT_TRUE(x.Tool("mouseup 1"));
    ASSERT_TRUE(
        PumpUntil(*b->window, events, [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0; }));
  }
  bool GameSawEscape() const {
    return std::any_of(events.begin(), events.end(),
                       [](const Event& e) { return e.type == EventType::KeyDown && e.key == DIK_ESCAPE; });
  }

  Menu menu{{MenuItem::Popup(
                 u"システム",
                 {MenuItem::Popup(u"描画速度", {MenuItem::Radio(40004, u"通常"), MenuItem::Radio(40005, u"２倍速")}),
                  MenuItem::Command(40027, u"サウンド設定"), MenuItem::Command(40000, u"終了(&X)")}),
             MenuItem::Popup(u"シナリオ", {MenuItem::Command(40003, u"タイトルに戻る(&X)"),
                                           MenuItem::Command(40010, u"セーブする(&S)")})}};
  unsigned long id = 0;
  int height = 0, strip = 0;
  std::vector<Event> events;
  std::vector<uint8_t> shot;
};

TEST_F(XvfbMenuKeys, EscapeClosesTheMenuAndItsSubmenuAndTheGameSeesNoKey) {
  ASSERT_TRUE(Open("varn-xvfb-menu-esc"));
  ASSERT_TRUE(x.Tool(Move(kSystemX, strip / 2) + " click 1"));
  ASSERT_TRUE(Until([&] { return SystemOpen(); })) << "the menu did not open";
  const int right = FaceEnd(kSystemX);
  // The pointer on the first item opens its submenu right of the menu.
  ASSERT_TRUE(x.Tool(Move(40, strip + 16)));
  ASSERT_TRUE(Until([&] { return LightAt(right + 12, MenuRow()); })) << "the submenu did not open";

  // Held down, the Escape closes both, and the game's keyboard shows it up.
  events.clear();
  ASSERT_TRUE(x.Tool("keydown Escape"));
  ASSERT_TRUE(Until([&] { return !SystemOpen() && !LightAt(right + 12, MenuRow()); })) << "Escape left a menu open";
  uint8_t keys[256] = {};
  ASSERT_TRUE(b->input->ReadKeyboard(keys));
  EXPECT_EQ(keys[DIK_ESCAPE], 0) << "the Escape that closed the menu is held for the game";
  ASSERT_TRUE(x.Tool("keyup Escape"));
  ASSERT_TRUE(PumpUntil(*b->window, events, [] { return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] == 0; }));
  Presses presses;
  b->input->TakePresses(presses);
  EXPECT_EQ(presses.keys[DIK_ESCAPE], 0) << "the game took the Escape for a press";
  EXPECT_FALSE(GameSawEscape()) << "the game had the Escape's key event";

  // With no menu open, Escape is the game's again.
  ASSERT_TRUE(x.Tool("key Escape"));
  EXPECT_TRUE(PumpUntil(*b->window, events, [&] { return GameSawEscape(); })) << "the game never had its Escape";
  b->window->Destroy();
}

TEST_F(XvfbMenuKeys, WithAMenuOpenAClickOnAnotherTitleOpensThatOne) {
  ASSERT_TRUE(Open("varn-xvfb-menu-switch"));
  struct Case {
    const char* how;
    bool hoverFirst;  // the pointer rests on the title (its menu comes up) before the press
  };
  for (const Case c : {Case{"moved there, then clicked", true}, Case{"moved and clicked at once", false}}) {
    SCOPED_TRACE(c.how);
    ASSERT_TRUE(x.Tool(Move(kSystemX, strip / 2) + " click 1"));
    ASSERT_TRUE(Until([&] { return SystemOpen() && !ScenarioOpen(); })) << "the first menu did not open";
    if (c.hoverFirst) {
      ASSERT_TRUE(x.Tool(Move(kScenarioX, strip / 2)));
      ASSERT_TRUE(Until([&] { return ScenarioOpen(); })) << "passing over the title did not bring up its menu";
      ClickTaken("");
    } else {
      ClickTaken(Move(kScenarioX, strip / 2));
    }
    ASSERT_TRUE(Until([&] { return !SystemOpen(); }));
    EXPECT_TRUE(ScenarioOpen()) << "the click on the second title left its menu closed";
    // The open menu's own title closes it.
    ClickTaken(Move(kScenarioX, strip / 2));
    EXPECT_TRUE(Until([&] { return !ScenarioOpen() && !SystemOpen(); })) << "a click on the open menu's title";
  }
  b->window->Destroy();
}

TEST_F(XvfbMenuKeys, AClickOnThePictureOpensNoMenuWhenThePointerThenReachesATitle) {
  ASSERT_TRUE(Open("varn-xvfb-menu-late"));
  // Over the picture the window draws no frame of the UI: the press and its release come and go
  // between two of them, and the next is drawn only when the pointer reaches the bar.
  ASSERT_TRUE(x.Tool(Move(400, strip + 300)));
  ASSERT_TRUE(Until([] { return true; }));
  ClickTaken(Move(400, strip + 300));
  ASSERT_TRUE(x.Tool(Move(kSystemX, strip / 2)));
  EXPECT_FALSE(Until([&] { return SystemOpen(); }, 800)) << "the click on the picture opened the menu";
  // A click on the title itself does.
  ClickTaken("");
  EXPECT_TRUE(Until([&] { return SystemOpen(); })) << "the click on the title";
  b->window->Destroy();
}

TEST_F(XvfbMenuKeys, InFullScreenAClickWithTheMoveThatBringsUpTheBarOpensTheMenu) {
  ASSERT_TRUE(Open("varn-xvfb-menu-full"));
  Window& w = *b->window;
  ASSERT_TRUE(w.SetFullScreen(true));
  w.SetMenuShown(false);
  // The game's frame: the bar stands while the pointer is on the top two rows.
  const auto pump = [&](auto done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      Event e;
      while (w.PollEvent(e))
        if (e.type == EventType::MouseMove) w.SetMenuShown(e.pos.y < 2);
      w.GetPresenter().Flush();
      if (done() || std::chrono::steady_clock::now() >= end) return done();
      std::this_thread::sleep_for(10ms);
    }
  };
  int fw = 0, fh = 0;
  ASSERT_TRUE(pump([&] { return x.WindowSize(id, fw, fh) && fw == 1024 && fh == 768; }, 5000));
  ASSERT_TRUE(x.Tool(Move(512, 400)));
  const auto open = [&] {
    shot = x.Capture(id, fw, fh);
    return !shot.empty() && Light(xvfbtest::At(shot, fw, kSystemX, strip + 4));
  };
  ASSERT_FALSE(pump(open, 300));
  // One move from the picture to the title on the top row, and the click at once.
  ASSERT_TRUE(x.Tool(Move(kSystemX, 0) + " click 1"));
  EXPECT_TRUE(pump(open, 3000)) << "the click with the move that brought up the bar was lost";
  ASSERT_TRUE(w.SetFullScreen(false));
  w.Destroy();
}

TEST_F(XvfbMenuKeys, AnOpenMenuClosesWhenADialogOrABoxOpens) {
  ASSERT_TRUE(Open("varn-xvfb-menu-modal"));
  const auto openMenu = [&] {
    ASSERT_TRUE(x.Tool(Move(kSystemX, strip / 2) + " click 1"));
    ASSERT_TRUE(Until([&] { return SystemOpen(); })) << "the menu did not open";
  };

  // A dialog over the window: the menu is gone from the frame it is drawn over.
  openMenu();
  DialogTemplate t;
  t.caption = u"サウンド設定";
  t.width = 300;
  t.height = 160;
  t.controls.push_back(xvfbtest::Control(kIdOk, ControlType::DefaultButton, Rect{20, 100, 120, 130}, u"OK"));
  std::atomic<bool> ended{false};
  bool underDialog = true, dialogSeen = false;
  std::thread user([&] {
    for (auto end = std::chrono::steady_clock::now() + 15s; !ended && std::chrono::steady_clock::now() < end;) {
      const std::vector<uint8_t> s = x.Capture(id, kW, height);
      if (!s.empty() && Light(xvfbtest::At(s, kW, kW / 2, strip + kH / 2))) {
        dialogSeen = true;
        underDialog = Light(xvfbtest::At(s, kW, kSystemX, strip + 4));
        break;
      }
      std::this_thread::sleep_for(30ms);
    }
    while (!ended) {
      x.Tool("key Escape");
      std::this_thread::sleep_for(100ms);
    }
  });
  b->dialogs->RunModal(t, [](DialogControls&, const DialogEvent&) { return false; });
  ended = true;
  user.join();
  ASSERT_TRUE(dialogSeen) << "the dialog was never drawn";
  EXPECT_FALSE(underDialog) << "the menu stays painted under the dialog";

  // A box, a window of its own over the window's last frame: that frame shows no menu.
  openMenu();
  const MessageBoxRequest request{u"終了してもよろしいですか？", u"varn-menu-box", MsgButtons::YesNo, MsgIcon::Question,
                                  1};
  std::atomic<bool> returned{false};
  bool boxSeen = false, underBox = true;
  std::thread answer([&] {
    unsigned long box = 0;
    for (auto end = std::chrono::steady_clock::now() + 15s; !box && !returned && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms))
      box = x.FindWindowNow("varn-menu-box");
    if (!box) return;
    boxSeen = true;
    const std::vector<uint8_t> s = x.Capture(id, kW, height);
    underBox = s.empty() || Light(xvfbtest::At(s, kW, kSystemX, strip + 4));
    while (!returned) {
      x.Tool("windowfocus " + std::to_string(box) + " key Return");
      std::this_thread::sleep_for(150ms);
    }
  });
  const MsgResult result = b->messageBoxes->Show(request);
  returned = true;
  answer.join();
  ASSERT_TRUE(boxSeen) << "the box never appeared";
  EXPECT_EQ(result, MsgResult::No);
  EXPECT_FALSE(underBox) << "the menu stays painted beside the box";
  b->window->Destroy();
}

}  // namespace
