// Real-window test of how dialogs and menus look over the game: their faces are opaque (nothing
// of the picture shows through them), and a trackbar's channel is a visible sunken groove.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "xvfb.h"

using namespace platform;
using namespace std::chrono_literals;
using xvfbtest::At;
using xvfbtest::Control;
using xvfbtest::Rgb;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kW = 800, kH = 600;

bool Same(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}
int Grey(Rgb c) {
  return (c.r + c.g + c.b) / 3;
}

class XvfbDialogLook : public xvfbtest::Desktop {
 protected:
  // The window, with a menu when given, over a picture of black and bright stripes 10 pixels
  // wide, shown and focused; false when it never appeared.
  bool Open(const std::string& name, Menu* menu) {
    if (!b->window->Create(WindowDesc{std::u16string(name.begin(), name.end()), kW, kH, menu != nullptr})) return false;
    if (menu) b->window->SetMenu(menu);
    b->window->Show();
    std::vector<uint8_t> stripes(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
      for (int x0 = 0; x0 < kW; ++x0)
        if ((x0 / 10) % 2) std::fill_n(stripes.begin() + (size_t(y) * kW + size_t(x0)) * 4, 3, uint8_t(0xFF));
    b->window->GetPresenter().Present(ImageView{stripes.data(), kW, kH, kW * 4}, Rect{0, 0, kW, kH});
    id = x.FindWindow(name);
    if (!id) return false;
    x.Tool("windowfocus --sync " + std::to_string(id));
    std::vector<Event> events;
    if (!xvfbtest::PumpUntil(*b->window, events, [&] { return b->window->IsActive(); })) return false;
    int w = 0;
    return x.WindowSize(id, w, height);
  }

  // Runs the dialog while a second thread captures the window once `drawn` holds for a capture
  // (bounded), then closes the dialog with Escape; the capture, empty when it never held.
  std::vector<uint8_t> CaptureDialog(const DialogTemplate& t, const DialogProcedure& procedure,
                                     const std::function<bool(const std::vector<uint8_t>&)>& drawn) {
    std::vector<uint8_t> shot;
    std::atomic<bool> ended{false};
    std::thread user([&] {
      for (const auto end = Steady::now() + 15s; !ended && Steady::now() < end; std::this_thread::sleep_for(30ms)) {
        std::vector<uint8_t> s = x.Capture(id, kW, height);
        if (!s.empty() && drawn(s)) {
          shot = std::move(s);
          break;
        }
      }
      while (!ended) {
        x.Tool("key Escape");
        std::this_thread::sleep_for(100ms);
      }
    });
    b->dialogs->RunModal(t, procedure);
    ended = true;
    user.join();
    return shot;
  }

  unsigned long id = 0;
  int height = 0;
};

DialogTemplate Dialog(std::vector<ControlTemplate> controls) {
  DialogTemplate t;
  t.caption = u"デバッグウィンドウ";
  t.width = 360;
  t.height = 240;
  t.controls = std::move(controls);
  return t;
}

}  // namespace

TEST_F(XvfbDialogLook, DialogAndMenuFacesHideThePictureUnderThem) {
  Menu menu({MenuItem::Popup(u"システム",
                             {MenuItem::Command(40027, u"サウンド設定"), MenuItem::Command(40000, u"終了(&X)")})});
  ASSERT_TRUE(Open("varn-xvfb-opaque", &menu));
  const int strip = height - kH;

  // A row of the dialog's face clear of its controls, over black and bright stripes alike.
  const DialogTemplate t = Dialog({Control(kIdOk, ControlType::DefaultButton, Rect{260, 200, 350, 230}, u"OK")});
  const int left = kW / 2 - t.width / 2, top = strip + kH / 2 - (t.height + strip) / 2 + strip;
  const int row = top + 60;
  const std::vector<uint8_t> shot = CaptureDialog(
      t, [](DialogControls&, const DialogEvent&) { return false; },
      [&](const std::vector<uint8_t>& s) { return Grey(At(s, kW, kW / 2, row)) > 200; });
  ASSERT_FALSE(shot.empty()) << "the dialog was never drawn";
  xvfbtest::Dump("look-opaque-dialog", shot, kW, height);
  int differ = 0;
  const Rgb face = At(shot, kW, left + 20, row);
  for (int px = left + 20; px < left + t.width - 20; ++px) differ += !Same(At(shot, kW, px, row), face);
  EXPECT_EQ(differ, 0) << "pixels of the dialog's face show the stripes under it (face " << face.r << "," << face.g
                       << "," << face.b << ")";

  // The menu's face: the row at the top of the open menu, left of where its labels end.
  std::vector<Event> events;
  ASSERT_TRUE(x.Tool("mousemove --window " + std::to_string(id) + " 24 " + std::to_string(strip / 2) + " click 1"));
  std::vector<uint8_t> menuShot;
  const int menuRow = strip + 4;
  ASSERT_TRUE(xvfbtest::PumpUntil(*b->window, events, [&] {
    b->window->GetPresenter().Flush();
    menuShot = x.Capture(id, kW, height);
    return !menuShot.empty() && Grey(At(menuShot, kW, 15, menuRow)) > 200 && Grey(At(menuShot, kW, 25, menuRow)) > 200;
  })) << "the menu did not open";
  xvfbtest::Dump("look-opaque-menu", menuShot, kW, height);
  differ = 0;
  const Rgb menuFace = At(menuShot, kW, 10, menuRow);
  for (int px = 10; px < 90; ++px) differ += !Same(At(menuShot, kW, px, menuRow), menuFace);
  EXPECT_EQ(differ, 0) << "pixels of the menu's face show the stripes under it";
  x.Tool("key Escape");
  b->window->Destroy();
}

TEST_F(XvfbDialogLook, ATrackbarsChannelIsASunkenGroove) {
  ASSERT_TRUE(Open("varn-xvfb-groove", nullptr));
  // The thumbs stand at the bars' far ends (left, top); the channels are looked at across their
  // middles.
  const Rect across{20, 40, 300, 68}, down{320, 20, 344, 220};
  const DialogTemplate t =
      Dialog({Control(100, ControlType::TrackbarH, across), Control(101, ControlType::TrackbarV, down),
              Control(kIdOk, ControlType::DefaultButton, Rect{260, 200, 310, 230}, u"OK")});
  const int left = kW / 2 - t.width / 2, top = kH / 2 - (t.height + 22) / 2 + 22;  // below a title of about 22
  const std::vector<uint8_t> shot = CaptureDialog(
      t,
      [](DialogControls& d, const DialogEvent& e) {
        if (e.type != DialogEventType::Init) return false;
        for (uint32_t bar : {100u, 101u}) {
          d.SetRange(bar, 0, 100);
          d.SetPosition(bar, 0);
        }
        d.SetFocus(kIdOk);
        return true;
      },
      [&](const std::vector<uint8_t>& s) { return Grey(At(s, kW, left + 200, top + 100)) > 200; });
  ASSERT_FALSE(shot.empty()) << "the dialog was never drawn";
  xvfbtest::Dump("look-groove", shot, kW, kH);
  const Rgb face = At(shot, kW, left + 200, top + 100);

  // Along a line across the channel: its first and last pixels that differ from the face.
  struct Profile {
    int first = -1, last = -1;
    std::vector<int> grey;
  };
  const auto profile = [&](int x0, int y0, int dx, int dy, int n) {
    Profile p;
    for (int i = 0; i < n; ++i) {
      const Rgb c = At(shot, kW, x0 + dx * i, y0 + dy * i);
      p.grey.push_back(Grey(c));
      if (!Same(c, face)) {
        if (p.first < 0) p.first = i;
        p.last = i;
      }
    }
    return p;
  };
  struct Case {
    const char* bar;
    Profile p;
  };
  const Case cases[] = {
      {"horizontal", profile(left + (across.left + across.right) / 2, top + across.top, 0, 1, across.Height())},
      {"vertical", profile(left + down.left, top + (down.top + down.bottom) / 2, 1, 0, down.Width())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar);
    ASSERT_GE(c.p.first, 0) << "no channel is drawn: it is the face's colour";
    const int width = c.p.last - c.p.first + 1;
    EXPECT_GE(width, 3) << "the channel is a groove some pixels wide";
    EXPECT_LE(c.p.grey[size_t(c.p.first)], Grey(face) - 80) << "its top or left side is shaded";
    const int inside = c.p.grey[size_t(c.p.first + 1)];
    EXPECT_LE(inside, Grey(face) - 20) << "its inside is darker than the face";
    EXPECT_GT(c.p.grey[size_t(c.p.last + 1)], inside) << "its bottom or right side is lit";
  }
  b->window->Destroy();
}
