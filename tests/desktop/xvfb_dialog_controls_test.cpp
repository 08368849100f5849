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

#include "control.h"
#include "platform/dialog.h"
#include "xvfb.h"

using namespace platform;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kW = 800, kH = 600;

class XvfbDialogControls : public xvfbtest::Desktop {
 protected:
  // The window, shown and focused; its id, or 0 when it never appeared.
  unsigned long Open(const std::string& name) {
    Window& w = *b->window;
    if (!w.Create(WindowDesc{std::u16string(name.begin(), name.end()), kW, kH, false})) return 0;
    w.Show();
    const unsigned long id = x.FindWindow(name);
    if (!id) return 0;
    x.Tool("windowfocus --sync " + std::to_string(id));
    std::vector<Event> events;
    return xvfbtest::PumpUntil(w, events, [&] { return w.IsActive(); }) ? id : 0;
  }
};

}  // namespace

TEST_F(XvfbDialogControls, ListKeysTrackbarClicksAndComboLetters) {
  Window& w = *b->window;
  const unsigned long id = Open("varn-xvfb-controls");
  ASSERT_NE(id, 0u) << "the window never appeared";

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

  // What the procedure saw (selections and positions), and the focus moves apart: the user's
  // thread sends each input once the one before has taken effect.
  xvfbtest::Seen seen, focus;
  std::atomic<bool> ended{false};
  std::string stuck;
  const auto shot = [&] { return x.Capture(id, kW, kH); };
  std::thread user([&] {
    const std::string move = "mousemove --window " + std::to_string(id) + " ";
    const auto at = [&](int cx, int cy) { return std::to_string(left + cx) + " " + std::to_string(top + cy); };
    const auto step = [&](const std::string& input, auto done, const char* what) {
      if (!stuck.empty()) return;
      x.Tool(input);
      if (!done()) stuck = std::string(what) + " never came; seen: " + seen.Text();
    };
    const auto count = [&](size_t n) { return [&seen, n] { return seen.WaitForCount(n); }; };
    // The dialog drawn: its light face between the list and the bar.
    if (!xvfbtest::WaitUntil([&] {
          const std::vector<uint8_t> s = shot();
          return !s.empty() && xvfbtest::Near(xvfbtest::At(s, kW, left + 200, top + 120), 240, 240, 240, 20);
        }))
      stuck = "the dialog was never drawn";
    step("key End", count(1), "the list's End");
    step("key Home", count(2), "the list's Home");
    step("key Next", count(3), "the list's Page Down");
    // The channel to the right of the thumb (at 0), then End and Tab on to the combo box.
    step(move + at(300, 145) + " click 1", count(4), "the click in the bar's channel");
    step("key End", count(5), "the bar's End");
    step(
        "key Tab", [&] { return focus.WaitFor("in 1002"); }, "Tab's move to the combo box");
    step("type g", count(6), "the combo box's letter");
    step("key Up", count(7), "the combo box's Up");
    // The combo box has the focus: the bar's thumb (at 100, the right end) dragged to the middle
    // by a press that gives the bar the focus back.
    const size_t focusBefore = focus.Count();
    step(
        move + at(385, 145) + " mousedown 1", [&] { return focus.WaitForCount(focusBefore + 1); },
        "the press on the bar's thumb");
    step(move + at(200, 145), count(8), "the thumb's drag");
    step("mouseup 1", count(9), "the thumb's release");
    // One click opens the combo box, which the bar's focus left, and one chooses its third line
    // once the open list is drawn below it.
    const std::vector<uint8_t> closed = shot();
    step(
        move + at(100, 192) + " click 1",
        [&] {
          return xvfbtest::WaitUntil([&] {
            const std::vector<uint8_t> s = shot();
            int changed = 0;
            for (int py = top + 210; py < top + 270 && !s.empty() && !closed.empty(); ++py)
              for (int px = left + 12; px < left + 190; ++px) {
                const xvfbtest::Rgb a = xvfbtest::At(s, kW, px, py), c = xvfbtest::At(closed, kW, px, py);
                changed += !xvfbtest::Near(a, c.r, c.g, c.b, 40);
              }
            return changed > 100;
          });
        },
        "the combo box's open list");
    step(move + at(60, 250) + " click 1", count(10), "the choice of the open list's third line");
    while (!ended) {
      x.Tool("key Escape");
      xvfbtest::WaitUntil([&] { return ended.load(); }, 1s);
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
        seen.Add((e.control == kList ? "list " : "combo ") + std::to_string(e.position));
        break;
      case DialogEventType::Scroll:
        if (e.scroll != ScrollCode::EndScroll) seen.Add("bar " + std::to_string(e.position));
        break;
      case DialogEventType::FocusIn:
        focus.Add("in " + std::to_string(e.control));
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
  EXPECT_EQ(stuck, "");
  const std::vector<std::string> seenAll = seen.Items();
  const std::string all = seen.Text();
  ASSERT_GE(seenAll.size(), 3u) << all;
  EXPECT_EQ(seenAll[0], "list 19") << all;
  EXPECT_EQ(seenAll[1], "list 0") << all;
  EXPECT_EQ(seenAll[2].substr(0, 5), "list ") << "Page Down moves the list by a page: " << all;
  EXPECT_NE(seenAll[2], "list 1") << all;
  const std::vector<std::string> rest(seenAll.begin() + std::min<size_t>(3, seenAll.size()), seenAll.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"bar 10", "bar 100", "combo 2", "combo 1", "bar 50", "bar 50", "combo 2"}))
      << all;
  w.Destroy();
}

// The list a click on a combo box opens takes the keys: the arrows, Page Up and Down, Home and End
// move its highlight, Enter chooses the highlighted line and closes the list alone, and Escape
// closes the list alone, choosing nothing; with the list closed, Enter is the dialog's OK again.
// Alt+Enter chooses no line of the open list and presses OK neither from the combo box nor from
// an edit field.
TEST_F(XvfbDialogControls, TheOpenListOfAComboBoxTakesTheKeys) {
  Window& w = *b->window;
  const unsigned long id = Open("varn-xvfb-combo-list");
  ASSERT_NE(id, 0u) << "the window never appeared";

  constexpr uint32_t kCombo = 1000, kRed = 1001, kEdit = 1002;
  DialogTemplate t;
  t.caption = u"システム設定";
  t.width = 360;
  t.height = 280;
  // Red under the place where the list drops down: the list covers it while it is open.
  t.controls = {xvfbtest::Control(kCombo, ControlType::ComboBox, Rect{20, 20, 220, 44}),
                xvfbtest::Control(kRed, ControlType::Picture, Rect{20, 50, 220, 250}),
                xvfbtest::Control(kEdit, ControlType::Edit, Rect{250, 20, 340, 44}),
                xvfbtest::Control(kIdOk, ControlType::DefaultButton, Rect{250, 230, 340, 260}, u"OK")};
  const int left = kW / 2 - t.width / 2, top = kH / 2 - (t.height + 22) / 2 + 22;  // below a title of about 22
  const auto redShown = [&] {
    const std::vector<uint8_t> s = x.Capture(id, kW, kH);
    return !s.empty() && xvfbtest::Near(xvfbtest::At(s, kW, left + 80, top + 70), 255, 0, 0);
  };
  const auto waitFor = [](auto ok, Steady::duration limit = 10s) {
    for (const auto end = Steady::now() + limit; Steady::now() < end; std::this_thread::sleep_for(20ms))
      if (ok()) return true;
    return false;
  };

  std::atomic<int> selection{-1}, changes{0};
  struct Case {
    const char* keys;
    int32_t expected;  // the selection after them
  };
  // From line 3 of twelve, eight of them shown.
  const Case cases[] = {{"Down Down Return", 5}, {"End Return", 11},           {"Home Return", 0},
                        {"Next Return", 7},      {"Prior Return", 0},          {"Down Down Down Up Return", 2},
                        {"Down Escape", 2},      {"Down alt+Return Escape", 2}};
  std::vector<std::string> faults;
  std::atomic<bool> ended{false};
  std::thread user([&] {
    if (!waitFor(redShown)) faults.push_back("the dialog was never drawn");
    for (const Case& c : cases) {
      if (!faults.empty() || ended) break;
      const int before = changes;
      const bool chooses = c.expected != selection;
      x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string(left + 100) + " " +
             std::to_string(top + 32) + " click 1");
      if (!waitFor([&] { return !redShown(); })) {
        faults.push_back(std::string(c.keys) + ": the click did not open the list");
        break;
      }
      x.Tool(std::string("key --delay 60 ") + c.keys);
      if (!waitFor(redShown)) faults.push_back(std::string(c.keys) + ": the list stayed open");
      if (chooses && !waitFor([&] { return changes > before; }))
        faults.push_back(std::string(c.keys) + ": nothing was chosen");
      if (selection != c.expected || (!chooses && changes != before))
        faults.push_back(std::string(c.keys) + ": line " + std::to_string(selection) + " chosen, not " +
                         std::to_string(c.expected));
    }
    // Alt+Enter presses no default button, with the combo box or the edit field focused.
    const auto altEnter = [&](const char* where) {
      x.Tool("key alt+Return");
      if (waitFor([&] { return ended.load(); }, 800ms))
        faults.push_back(std::string("Alt+Enter in ") + where + " ended the dialog");
    };
    altEnter("the combo box");
    x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string(left + 290) + " " +
           std::to_string(top + 32) + " click 1");
    std::this_thread::sleep_for(300ms);
    altEnter("the edit field");
    // The list closed, Enter presses OK (from the edit field too); should the dialog stay open,
    // Escape ends the test.
    x.Tool("key Return");
    for (const auto end = Steady::now() + 5s; !ended && Steady::now() < end;) std::this_thread::sleep_for(20ms);
    while (!ended) {
      x.Tool("key Escape");
      std::this_thread::sleep_for(300ms);
    }
  });
  const int32_t result = b->dialogs->RunModal(t, [&](DialogControls& d, const DialogEvent& e) {
    switch (e.type) {
      case DialogEventType::Init: {
        for (int i = 0; i < 12; ++i) d.AddLine(kCombo, u"Font " + std::u16string(1, char16_t(u'A' + i)));
        d.SelectLine(kCombo, 3);
        selection = 3;
        std::vector<uint8_t> red(200 * 200 * 3);
        for (size_t i = 0; i < red.size(); i += 3) red[i + 2] = 0xFF;
        d.SetPicture(kRed, red.data(), 200, 200, 200 * 3);
        break;
      }
      case DialogEventType::SelChange:
        selection = e.position;
        ++changes;
        break;
      case DialogEventType::Command:
        if (e.control == kIdOk) d.End(1);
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
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << all;
  EXPECT_EQ(result, 1) << "Enter and Escape at the open list closed the dialog, or Enter at the closed one did not";
  w.Destroy();
}
