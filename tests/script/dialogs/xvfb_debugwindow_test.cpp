// Real-window test: the debug window on the SDL dialog host under a private Xvfb opens each of its
// two lists and closes it with OK, with the close box and with Esc; the debug window is drawn and
// answers again every time, closes with its own button, and the game's window shows frames after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lib/error.h"
#include "platform/menu.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/utf.h"
#include "script/dialogs/dialogs.h"
#include "script/dialogs/templates.h"
#include "script/executor.h"
#include "script/scenario.h"
#include "tests/desktop/xvfb.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kW = 800, kH = 600;

// Passes every dialog on to the SDL host and counts how many are open.
class CountingHost : public platform::DialogHost {
 public:
  explicit CountingHost(platform::DialogHost& inner) : m_Inner(inner) {}
  int32_t RunModal(const platform::DialogTemplate& dialog, const platform::DialogProcedure& procedure) override {
    ++open;
    ++opened;
    const int32_t result = m_Inner.RunModal(dialog, procedure);
    --open;
    return result;
  }
  std::atomic<int> open{0}, opened{0};

 private:
  platform::DialogHost& m_Inner;
};

platform::Rect RectOf(const platform::DialogTemplate& t, uint32_t id) {
  for (const platform::ControlTemplate& c : t.controls)
    if (c.id == id) return c.rect;
  return platform::Rect{};
}

struct XvfbDebugWindow : xvfbtest::Desktop {
  void TearDown() override {
    SetDialogServices(DialogServices{});
    g_pCurrentGroup = nullptr;
    b.reset();
  }
  xvfbtest::LeakCheckOff leakCheckOff;
};

TEST_F(XvfbDebugWindow, EachListClosesBackToTheDebugWindow) {
  platform::Window& w = *b->window;
  ASSERT_TRUE(w.Create(platform::WindowDesc{u"varn-xvfb-debug", kW, kH, true}));
  platform::Menu menu({platform::MenuItem::Popup(u"デバッグ", {platform::MenuItem::Command(40020, u"デバッグ")})});
  w.SetMenu(&menu);
  w.Show();
  // The game's last frame: dark blue around the dialogs.
  std::vector<uint8_t> frame(size_t(kW) * kH * 4);
  for (size_t i = 0; i < frame.size(); i += 4) frame[i] = 0x90;
  w.GetPresenter().Present(platform::ImageView{frame.data(), kW, kH, kW * 4}, platform::Rect{0, 0, kW, kH});
  w.GetPresenter().Flush();
  const unsigned long id = x.FindWindow("varn-xvfb-debug");
  ASSERT_NE(id, 0u);
  x.Tool("windowfocus --sync " + std::to_string(id));
  std::vector<platform::Event> events;
  xvfbtest::PumpUntil(w, events, [&] { return w.IsActive(); });
  int winW = 0, winH = 0;
  std::string geometry;
  ASSERT_TRUE(x.WindowSize(id, winW, winH, &geometry)) << geometry;
  const int strip = winH - kH, title = strip;  // a dialog's title bar is as high as the menu bar

  AppCommandTable table;
  ScriptStateGroup_App group(table);
  group.m_RecordedNames = {u"SCENE_A"};
  g_pCurrentGroup = &group;
  CountingHost host(*b->dialogs);
  std::atomic<bool> giveUp{false};
  b->dialogs->SetOutsideEnd([&] { return giveUp.load(); });
  SetDialogServices(DialogServices{&host, nullptr, nullptr});

  // A dialog's place on the screen: centred on the picture below its title bar.
  const auto at = [&](const platform::DialogTemplate& t, int cx, int cy) {
    const int left = kW / 2 - t.width / 2, top = strip + kH / 2 - (t.height + title) / 2;
    return std::to_string(left + cx) + " " + std::to_string(top + title + cy);
  };
  const auto clickIn = [&](const platform::DialogTemplate& t, const platform::Rect& r) {
    return x.Tool("mousemove --window " + std::to_string(id) + " " +
                  at(t, (r.left + r.right) / 2, (r.top + r.bottom) / 2) + " click 1");
  };
  const platform::DialogTemplate& debug = DebugWindowTemplate();
  const platform::DialogTemplate& list = ListTemplate();
  // A point of the debug window's face that the list does not cover.
  const int faceX = kW / 2 - debug.width / 2 + 40, faceY = strip + kH / 2;
  // The band below the debug window that the taller list covers: the list's light face while the
  // list is on the screen, the game's dark frame once the debug window has drawn itself again.
  const int bandY = strip + kH / 2 + debug.height / 2 + title / 2 + (list.height - debug.height) / 4;
  const auto listShown = [&] {
    const std::vector<uint8_t> shot = x.Capture(id, kW, winH);
    return !shot.empty() && xvfbtest::Near(xvfbtest::At(shot, kW, kW / 2, bandY), 250, 250, 250, 12);
  };
  const auto debugAlone = [&] {
    const std::vector<uint8_t> shot = x.Capture(id, kW, winH);
    return !shot.empty() && xvfbtest::Near(xvfbtest::At(shot, kW, faceX, faceY), 250, 250, 250, 12) &&
           !xvfbtest::Near(xvfbtest::At(shot, kW, kW / 2, bandY), 250, 250, 250, 12);
  };
  const auto waitFor = [&](auto done) { return xvfbtest::WaitUntil(done); };

  std::vector<std::string> failures;
  std::thread user([&] {
    const auto fail = [&](const std::string& what) {
      failures.push_back(what);
      giveUp = true;
    };
    for (const uint32_t button : {IDC_VAR_LIST, IDC_SCENE_FLAGS}) {
      for (const char* way : {"OK", "close box", "Escape"}) {
        const std::string step = std::string(button == IDC_VAR_LIST ? "変数一覧" : "シーン再生フラグ") + " " + way;
        // A click counts in a dialog that has drawn a frame of its own.
        if (!waitFor([&] { return host.open == 1 && debugAlone(); }))
          return fail(step + ": the debug window is not shown to open the list from");
        clickIn(debug, RectOf(debug, button));
        if (!waitFor([&] { return host.open == 2 && listShown(); })) return fail(step + ": the list did not open");
        if (way == std::string("OK")) {
          clickIn(list, RectOf(list, platform::kIdOk));
        } else if (way == std::string("close box")) {
          const int right = kW / 2 + list.width / 2, top = strip + kH / 2 - (list.height + title) / 2;
          x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string(right - 10) + " " +
                 std::to_string(top + title / 2) + " click 1");
        } else {
          x.Tool("key Escape");
        }
        if (!waitFor([&] { return host.open == 1; })) return fail(step + ": the list did not close");
      }
    }
    if (!waitFor([&] { return debugAlone(); })) return fail("the debug window is not shown to close it");
    clickIn(debug, RectOf(debug, platform::kIdCancel));
    if (!waitFor([&] { return host.open == 0; })) fail("the debug window did not close");
  });
  try {
    DebugWindow();
  } catch (const ExceptionHandle& e) {
    ADD_FAILURE() << "the debug window raised " << platform::WideToUtf8(e.m_Message);
  }
  giveUp = true;  // the thread's clicks end here, whatever it waits for
  user.join();
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_EQ(host.opened, 7) << "the debug window and six lists";

  // The game goes on: its window shows the next frame.
  for (size_t i = 0; i < frame.size(); i += 4) frame[i + 1] = 0x90;
  w.GetPresenter().Present(platform::ImageView{frame.data(), kW, kH, kW * 4}, platform::Rect{0, 0, kW, kH});
  w.GetPresenter().Flush();
  const std::vector<uint8_t> after = x.Capture(id, kW, winH);
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(xvfbtest::Near(xvfbtest::At(after, kW, faceX, faceY), 0, 0x90, 0x90)) << "the new frame is shown";
}

}  // namespace
