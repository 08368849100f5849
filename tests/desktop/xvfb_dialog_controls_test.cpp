// Real-window test: a dialog's list box answers Home, End and Page Down; a click in a trackbar's
// channel moves it by its page toward the click and gives it the focus, so that its keys and Tab
// work; a combo box with the focus answers a typed first letter and the arrows; a press on the
// thumb of a bar without the focus drags it, and one click opens a combo box without the focus.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "xvfb.h"

using namespace platform;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

using XvfbDialogControls = xvfbtest::Desktop;

TEST_F(XvfbDialogControls, ListKeysTrackbarClicksAndComboLetters) {
  constexpr int kW = 800, kH = 600;
  Window& w = *b->window;
  ASSERT_TRUE(w.Create(WindowDesc{u"varn-xvfb-controls", kW, kH, false}));
  w.Show();
  const unsigned long id = x.FindWindow("varn-xvfb-controls");
  ASSERT_NE(id, 0u);
  x.Tool("windowfocus --sync " + std::to_string(id));
  std::vector<Event> events;
  ASSERT_TRUE(xvfbtest::PumpUntil(w, events, [&] { return w.IsActive(); }));

  constexpr uint32_t kList = 1000, kBar = 1001, kCombo = 1002;
  DialogTemplate t;
  t.caption = u"controls";
  t.width = 400;
  t.height = 300;
  const auto add = [&](uint32_t cid, ControlType type, Rect r) {
    ControlTemplate c;
    c.id = cid;
    c.type = type;
    c.rect = r;
    t.controls.push_back(c);
  };
  add(kList, ControlType::ListBox, Rect{10, 10, 390, 110});
  add(kBar, ControlType::TrackbarH, Rect{10, 130, 390, 160});
  add(kCombo, ControlType::ComboBox, Rect{10, 180, 200, 204});
  add(kIdCancel, ControlType::Button, Rect{300, 260, 390, 290});
  const int left = kW / 2 - t.width / 2, top = kH / 2 - (t.height + 22) / 2 + 22;  // below a title of about 22

  std::vector<std::string> seen;
  std::atomic<bool> ended{false};
  std::thread user([&] {
    std::this_thread::sleep_for(700ms);
    for (const char* key : {"End", "Home", "Next"}) {
      x.Tool(std::string("key ") + key);
      std::this_thread::sleep_for(150ms);
    }
    // The channel to the right of the thumb (at 0), then End and Tab on to the combo box.
    x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string(left + 300) + " " +
           std::to_string(top + 145) + " click 1");
    std::this_thread::sleep_for(200ms);
    x.Tool("key End");
    std::this_thread::sleep_for(150ms);
    x.Tool("key Tab");
    std::this_thread::sleep_for(200ms);
    x.Tool("type g");
    std::this_thread::sleep_for(150ms);
    x.Tool("key Up");
    std::this_thread::sleep_for(150ms);
    // The combo box has the focus: the bar's thumb (at 100, the right end) dragged to the middle
    // by a press that gives the bar the focus back.
    const std::string move = "mousemove --window " + std::to_string(id) + " ";
    x.Tool(move + std::to_string(left + 385) + " " + std::to_string(top + 145) + " mousedown 1");
    std::this_thread::sleep_for(150ms);
    x.Tool(move + std::to_string(left + 200) + " " + std::to_string(top + 145));
    std::this_thread::sleep_for(150ms);
    x.Tool("mouseup 1");
    std::this_thread::sleep_for(150ms);
    // One click opens the combo box, which the bar's focus left, and one chooses its third line.
    x.Tool(move + std::to_string(left + 100) + " " + std::to_string(top + 192) + " click 1");
    std::this_thread::sleep_for(200ms);
    x.Tool(move + std::to_string(left + 60) + " " + std::to_string(top + 250) + " click 1");
    std::this_thread::sleep_for(200ms);
    const auto end = Steady::now() + 5s;
    while (!ended && Steady::now() < end) {
      x.Tool("key Escape");
      std::this_thread::sleep_for(300ms);
    }
  });
  b->dialogs->RunModal(t, [&](DialogControls& d, const DialogEvent& e) {
    switch (e.type) {
      case DialogEventType::Init:
        for (int i = 0; i < 20; ++i) d.AddLine(kList, u"line " + std::u16string(1, char16_t(u'A' + i)));
        d.SelectLine(kList, 0);
        d.SetRange(kBar, 0, 100);
        d.SetPageSize(kBar, 10);
        for (const char16_t* f : {u"Alpha", u"Beta", u"Gamma"}) d.AddLine(kCombo, f);
        d.SelectLine(kCombo, 0);
        d.SetFocus(kList);
        break;
      case DialogEventType::SelChange:
        seen.push_back((e.control == kList ? "list " : "combo ") + std::to_string(e.position));
        break;
      case DialogEventType::Scroll:
        if (e.scroll != ScrollCode::EndScroll) seen.push_back("bar " + std::to_string(e.position));
        break;
      case DialogEventType::Command:
        if (e.control == kIdCancel) d.End(-1);
        break;
      default:
        break;
    }
    return true;
  });
  ended = true;
  user.join();
  std::string all;
  for (const std::string& s : seen) all += s + "; ";
  ASSERT_GE(seen.size(), 3u) << all;
  EXPECT_EQ(seen[0], "list 19") << all;
  EXPECT_EQ(seen[1], "list 0") << all;
  EXPECT_EQ(seen[2].substr(0, 5), "list ") << "Page Down moves the list by a page: " << all;
  EXPECT_NE(seen[2], "list 1") << all;
  const std::vector<std::string> rest(seen.begin() + std::min<size_t>(3, seen.size()), seen.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"bar 10", "bar 100", "combo 2", "combo 1", "bar 50", "bar 50", "combo 2"}))
      << all;
  w.Destroy();
}
