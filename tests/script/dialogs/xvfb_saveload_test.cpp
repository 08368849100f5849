// Real-window test: the save dialog drawn by the SDL dialog host over the last frame under a
// private Xvfb; a comment typed with xdotool is saved into slot 3, and the load dialog opened
// again shows that slot's thumbnail and comment, read back with ImageMagick's import; after a
// delete answered いいえ, the first click on a row selects it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "memorystore.h"
#include "platform/menu.h"
#include "platform/sdl/sdl_backend.h"
#include "script/dialogs/dialogs.h"
#include "script/dialogs/templates.h"
#include "tests/desktop/xvfb.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using xvfbtest::Near;

constexpr int kW = 800, kH = 600;

struct XvfbSaveDialog : xvfbtest::Desktop {
  void TearDown() override {
    SetDialogServices(DialogServices{});
    g_LastSaveSlot = -1;
    b.reset();
  }
  xvfbtest::LeakCheckOff leakCheckOff;
};

// The host's procedure calls seen from outside: the selection of every selection change, and
// each control that took the focus.
class RecordingHost : public platform::DialogHost {
 public:
  explicit RecordingHost(platform::DialogHost& inner) : m_Inner(inner) {}
  int32_t RunModal(const platform::DialogTemplate& dialog, const platform::DialogProcedure& procedure) override {
    return m_Inner.RunModal(dialog, [&](platform::DialogControls& d, const platform::DialogEvent& e) {
      if (e.type == platform::DialogEventType::SelChange) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Selections.push_back(d.GetSelection(e.control));
      }
      if (e.type == platform::DialogEventType::FocusIn) focus.Add(std::to_string(e.control));
      return procedure(d, e);
    });
  }
  std::vector<int32_t> Selections() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Selections;
  }
  xvfbtest::Seen focus;

 private:
  platform::DialogHost& m_Inner;
  std::mutex m_Lock;
  std::vector<int32_t> m_Selections;
};

platform::Rect ControlRect(const platform::DialogTemplate& t, uint32_t id) {
  for (const platform::ControlTemplate& c : t.controls)
    if (c.id == id) return c.rect;
  return {};
}

bool Dark(xvfbtest::Rgb c) {
  return c.r < 110 && c.g < 110 && c.b < 110;
}

TEST_F(XvfbSaveDialog, ACommentTypedIntoSlot3ComesBackWithItsThumbnail) {
  platform::Window& w = *b->window;
  ASSERT_TRUE(w.Create(platform::WindowDesc{u"varn-xvfb-save", kW, kH, true}));
  platform::Menu menu(
      {platform::MenuItem::Popup(u"シナリオ", {platform::MenuItem::Command(40010, u"セーブする(&S)")})});
  w.SetMenu(&menu);
  w.Show();
  // Every caption and control text of the dialogs can be drawn.
  for (const platform::DialogTemplate* d :
       {&SaveLoadTemplate(), &SystemSettingsTemplate(), &SoundSettingsTemplate(), &PlayerNameTemplate(),
        &FlagTemplate(), &DebugWindowTemplate(), &ListTemplate()}) {
    std::u16string texts = d->caption + u"ロードシーン再生フラグ一覧";
    for (const platform::ControlTemplate& c : d->controls) texts += c.text;
    for (char16_t ch : texts)
      if (ch > u' ' && ch != u'&') {
        EXPECT_TRUE(platform::sdl::UiFontHasGlyph(w, ch)) << "U+" << std::hex << int(ch);
      }
  }
  // The game's last frame: dark blue, which stays visible around the dialog.
  std::vector<uint8_t> frame(size_t(kW) * kH * 4);
  for (size_t i = 0; i < frame.size(); i += 4) frame[i] = 0x90;
  w.GetPresenter().Present(platform::ImageView{frame.data(), kW, kH, kW * 4}, platform::Rect{0, 0, kW, kH});
  w.GetPresenter().Flush();
  const unsigned long id = x.FindWindow("varn-xvfb-save");
  ASSERT_NE(id, 0u);
  x.Tool("windowfocus --sync " + std::to_string(id));
  std::vector<platform::Event> events;
  xvfbtest::PumpUntil(w, events, [&] { return w.IsActive(); });

  std::string geometry;
  int winW = 0, winH = 0;
  ASSERT_TRUE(x.WindowSize(id, winW, winH, &geometry)) << geometry;
  const int strip = winH - kH;

  dialogtest::MemorySlotStore store;
  store.Put(1, "first");
  RecordingHost host(*b->dialogs);
  SetDialogServices(DialogServices{&host, &store, nullptr});
  g_LastSaveSlot = 2;  // the dialog offers slot 3

  const platform::DialogTemplate& t = SaveLoadTemplate();
  const int title = strip;  // the dialog's title bar is as high as the menu bar
  const int left = kW / 2 - t.width / 2, top = strip + kH / 2 - (t.height + title) / 2;
  const auto at = [&](int cx, int cy) { return std::to_string(left + cx) + " " + std::to_string(top + title + cy); };
  const std::string move = "mousemove --window " + std::to_string(id) + " ";
  const auto rectOf = [&](uint32_t cid) {
    for (const platform::ControlTemplate& c : t.controls)
      if (c.id == cid) return c.rect;
    return platform::Rect{};
  };
  const platform::Rect edit = rectOf(IDC_COMMENT), cancel = rectOf(platform::kIdCancel),
                       picture = rectOf(IDC_THUMBNAIL);
  // A point inside the thumbnail, as captured.
  const int px = left + picture.left + 70, py = top + title + picture.top + 50;

  // The save: type into the comment and press the save button.
  std::atomic<bool> ended{false};
  std::vector<uint8_t> saveShot;
  std::string stuck;
  std::thread user([&] {
    // Each input once the one before has taken effect: a focus the procedure was told of, or for
    // typing a frame drawn after it, seen as a button lit under a pointer moved there after the
    // letters (the server hands the dialog its events in order).
    const auto step = [&](const std::string& input, auto done, const char* what) {
      if (!stuck.empty()) return;
      x.Tool(input);
      if (!done()) stuck = std::string(what) + " never came; focus: " + host.focus.Text();
    };
    const auto lit = [&](uint32_t button) {
      const platform::Rect r = rectOf(button);
      return xvfbtest::WaitUntil([&] {
        return xvfbtest::CountIn(x.Capture(id, kW, winH), kW, left + r.left + 2, top + title + r.top + 2,
                                 left + r.right - 2, top + title + r.bottom - 2, xvfbtest::HoverBlue) > 40;
      });
    };
    const auto pointTo = [&](uint32_t button) {
      const platform::Rect r = rectOf(button);
      return move + at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    if (!xvfbtest::WaitUntil([&] {
          saveShot = x.Capture(id, kW, winH);
          return !saveShot.empty() && Near(xvfbtest::At(saveShot, kW, px, py), 0x80, 0x80, 0x80);
        }))
      stuck = "the dialog never showed the empty slot's picture";
    // By the keyboard: Tab from the list to the comment, the typing, Enter for the default button.
    const std::string comment = std::to_string(IDC_COMMENT);
    size_t seen = host.focus.Count();
    step(
        "key Tab", [&] { return host.focus.WaitFor(comment, seen); }, "Tab's move to the comment");
    step(
        "type --delay 30 'by the lake'", [] { return true; }, "");
    step(
        pointTo(platform::kIdCancel), [&] { return lit(platform::kIdCancel); }, "a frame after the typing");
    // Tab on to the delete button, where typing goes nowhere, and back.
    seen = host.focus.Count();
    step(
        "key Tab", [&] { return host.focus.WaitForCount(seen + 1); }, "Tab's move on from the comment");
    step(
        "type --delay 30 'zz'", [] { return true; }, "");
    step(
        pointTo(platform::kIdOk), [&] { return lit(platform::kIdOk); }, "a frame after the typing on the button");
    // Shift held, as a player holds it, until Tab has taken the focus back.
    seen = host.focus.Count();
    step(
        "keydown shift key Tab", [&] { return host.focus.WaitFor(comment, seen); },
        "Shift+Tab's move back to the comment");
    x.Tool("keyup shift key Return");
    xvfbtest::WaitUntil([&] { return ended.load(); });
    if (!ended) x.Tool("key Escape");
  });
  const int32_t saved = SaveLoadDialog(SAVELOAD_SAVE);
  ended = true;
  user.join();
  xvfbtest::Dump("save-dialog", saveShot, kW, winH);
  EXPECT_EQ(stuck, "");
  ASSERT_EQ(saved, 2) << "Enter saved the offered slot";
  ASSERT_EQ(store.savedComments.size(), 1u);
  EXPECT_EQ(store.savedComments[0], "by the lake");
  ASSERT_FALSE(saveShot.empty());
  EXPECT_TRUE(Near(xvfbtest::At(saveShot, kW, px, py), 0x80, 0x80, 0x80)) << "an empty slot shows the grey picture";
  const xvfbtest::Rgb under = xvfbtest::At(saveShot, kW, 10, winH - 10);
  EXPECT_TRUE(under.b > 110 && under.r < 60 && under.g < 60) << "the last frame stays visible under the dialog";

  // Opened again: the slot's thumbnail, and its comment in the edit.
  const uint32_t colour = store.saveColour;
  ended = false;
  std::vector<uint8_t> loadShot;
  std::thread viewer([&] {
    xvfbtest::WaitUntil([&] {
      loadShot = x.Capture(id, kW, winH);
      return !loadShot.empty() &&
             Near(xvfbtest::At(loadShot, kW, px, py), int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF));
    });
    // By the mouse: the cancel button.
    x.Tool(move + at((cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2) + " click 1");
    xvfbtest::WaitUntil([&] { return ended.load(); });
    if (!ended) x.Tool("key Escape");
  });
  const int32_t loaded = SaveLoadDialog(SAVELOAD_LOAD);
  ended = true;
  viewer.join();
  xvfbtest::Dump("load-dialog", loadShot, kW, winH);
  EXPECT_EQ(loaded, -1) << "the cancel button closes the load dialog without loading";
  ASSERT_FALSE(loadShot.empty());
  EXPECT_TRUE(Near(xvfbtest::At(loadShot, kW, px, py), int(colour >> 16), int(colour >> 8 & 0xFF), int(colour & 0xFF)))
      << "the saved slot's thumbnail";
  const auto textIn = [&](const std::vector<uint8_t>& shot) {
    int dark = 0;
    for (int yy = edit.top + 4; yy < edit.bottom - 4; ++yy)
      for (int xx = edit.left + 2; xx < edit.left + 120; ++xx)
        dark += Dark(xvfbtest::At(shot, kW, left + xx, top + title + yy)) ? 1 : 0;
    return dark;
  };
  EXPECT_GT(textIn(loadShot), textIn(saveShot) + 20) << "the comment is drawn in the edit";
}

}  // namespace

namespace {

// A row is chosen, 削除 is answered いいえ in the message box with the mouse, and the first click
// on another row selects it; a click on the first row again selects that row, so the list stood
// where it was.
TEST_F(XvfbSaveDialog, AfterADeleteAnsweredNoTheFirstClickOnARowSelectsIt) {
  platform::Window& w = *b->window;
  ASSERT_TRUE(w.Create(platform::WindowDesc{u"varn-xvfb-delete", kW, kH, true}));
  platform::Menu menu({platform::MenuItem::Popup(u"シナリオ", {platform::MenuItem::Command(40011, u"ロード")})});
  w.SetMenu(&menu);
  w.Show();
  const unsigned long id = x.FindWindow("varn-xvfb-delete");
  ASSERT_NE(id, 0u);
  x.Tool("windowfocus --sync " + std::to_string(id));
  std::vector<platform::Event> events;
  xvfbtest::PumpUntil(w, events, [&] { return w.IsActive(); });
  int winW = 0, winH = 0;
  ASSERT_TRUE(x.WindowSize(id, winW, winH));
  const int strip = winH - kH;  // the menu bar, as high as the dialog's title bar

  dialogtest::MemorySlotStore store;
  constexpr uint32_t kColour = 0x204080;
  for (int32_t slot = 1; slot <= 60; ++slot) store.Put(slot, "saved", kColour);
  RecordingHost host(*b->dialogs);
  SetDialogServices(DialogServices{&host, &store, nullptr});
  g_LastSaveSlot = 30;  // the list opens scrolled to the middle of the saved slots

  const platform::DialogTemplate& t = SaveLoadTemplate();
  const int left = kW / 2 - t.width / 2, top = strip + kH / 2 - (t.height + strip) / 2 + strip;
  const platform::Rect list = ControlRect(t, IDC_SLOTLIST), del = ControlRect(t, IDC_DELETE),
                       picture = ControlRect(t, IDC_THUMBNAIL);
  const auto click = [&](int cx, int cy) {
    x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string(left + cx) + " " +
           std::to_string(top + cy) + " click 1");
  };
  // Each step waits for the effect of the one before, and the first that never comes is named.
  std::atomic<bool> ended{false};
  std::string stuck;
  const auto selected = [&](size_t count) {
    return xvfbtest::WaitUntil([&] { return host.Selections().size() >= count; });
  };
  std::thread user([&] {
    const auto fail = [&](const char* why) {
      stuck = why;
      while (!ended) {
        x.Tool("key Escape");
        xvfbtest::WaitUntil([&] { return ended.load(); }, 1s);
      }
    };
    if (!xvfbtest::WaitUntil([&] {
          const std::vector<uint8_t> shot = x.Capture(id, kW, winH);
          return !shot.empty() &&
                 Near(xvfbtest::At(shot, kW, left + picture.left + 70, top + picture.top + 50), 0x20, 0x40, 0x80);
        }))
      return fail("the dialog never showed the slot's picture");
    const int rowX = list.left + 100, firstY = list.top + 60, secondY = list.top + 120;
    click(rowX, firstY);
    if (!selected(1)) return fail("the click on a row selected nothing");
    click((del.left + del.right) / 2, (del.top + del.bottom) / 2);
    unsigned long box = 0;
    if (!xvfbtest::WaitUntil([&] { return (box = x.FindWindowNow("削除")) != 0; }))
      return fail("the delete question never showed");
    std::string info;
    xvfbtest::Run("xwininfo -display " + x.Display() + " -id " + std::to_string(box), &info);
    const auto field = [&](const char* name) {
      const size_t at = info.find(name);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + std::strlen(name));
    };
    // The box's two buttons stand side by side at its bottom, はい left of the middle, いいえ right.
    const int bx = field("Absolute upper-left X:"), by = field("Absolute upper-left Y:");
    const int bw = field("Width:"), bh = field("Height:");
    const int noX = bw / 2 + 30, noY = bh - 25;
    // A click counts once the box has drawn itself (its first frame lays the buttons out): its
    // light ground, and いいえ's face standing out from it.
    if (!xvfbtest::WaitUntil([&] {
          const std::vector<uint8_t> shot = x.Capture(box, bw, bh);
          return !shot.empty() && Near(xvfbtest::At(shot, bw, 2, 2), 240, 240, 240, 8) &&
                 !Near(xvfbtest::At(shot, bw, noX, noY), 240, 240, 240, 8);
        }))
      return fail("the delete question never drew its buttons");
    x.Tool("mousemove " + std::to_string(bx + noX) + " " + std::to_string(by + noY) + " click 1");
    if (!xvfbtest::WaitUntil([&] { return x.FindWindowNow("削除") != box; }))
      return fail("いいえ did not close the delete question");
    // The box gives the keyboard back to the game window as it goes: the dialog runs again.
    if (!xvfbtest::WaitUntil([&] { return x.FocusedWindow() == id; }))
      return fail("the keyboard never came back to the dialog");
    click(rowX, secondY);  // the first click after the box
    if (!selected(2)) return fail("the first click after the box selected nothing");
    click(rowX, firstY);
    if (!selected(3)) return fail("the second click after the box selected nothing");
    while (!ended) {
      x.Tool("key Escape");
      xvfbtest::WaitUntil([&] { return ended.load(); }, 1s);
    }
  });
  const int32_t result = SaveLoadDialog(SAVELOAD_LOAD);
  ended = true;
  user.join();
  const std::vector<int32_t> seen = host.Selections();
  std::string text;
  for (int32_t s : seen) text += std::to_string(s) + " ";
  EXPECT_EQ(result, -1);
  ASSERT_EQ(stuck, "") << text;
  EXPECT_EQ(store.slots.size(), 60u) << "いいえ deletes nothing";
  ASSERT_EQ(seen.size(), 3u) << "every click on a row selects it: " << text;
  EXPECT_GT(seen[1], seen[0]) << "the first click after the box selects the row under it: " << text;
  EXPECT_EQ(seen[2], seen[0]) << "the list did not move: " << text;
}

}  // namespace
