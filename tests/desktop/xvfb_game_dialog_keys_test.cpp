// Real-window test of build/bin/varn under a private Xvfb: a dialog opened from the menu over a
// waiting page and closed with a held Escape or Enter leaves the page as it was: the message
// window stays shown and the page does not turn. Alt+Enter, the window's full-screen key, answers
// no question and saves and loads nothing from the dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/quit_run.h"
#include "bench/app/varn_process.h"
#include "bench/play/route.h"
#include "tests/sanitizer.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool Light(xvfbtest::Rgb c) {
  return c.r > 150 && c.g > 150 && c.b > 150;
}

bool Differs(xvfbtest::Rgb a, xvfbtest::Rgb b) {
  return std::abs(a.r - b.r) > 40 || std::abs(a.g - b.g) > 40 || std::abs(a.b - b.b) > 40;
}

bool Inside(const platform::Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

class XvfbGameDialogKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    VARN_REQUIRE_XSERVER(x);
    if (varntest::kSanitized) GTEST_SKIP() << "the whole game under the sanitizer is too slow for the key timing";
    game.emplace("-dialog-keys");
  }

  // The window's capture as RGB rows; empty when it cannot be read.
  std::vector<uint8_t> Shot() const { return x.Capture(id, 800, height); }
  // A pixel of the 800x600 picture in a capture.
  xvfbtest::Rgb At(const std::vector<uint8_t>& shot, int px, int py) const {
    return xvfbtest::At(shot, 800, px, py + strip);
  }
  // Pixels of the picture's rectangle that differ between two captures, outside `skip`.
  int Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const platform::Rect& r,
              const platform::Rect& skip, platform::Rect* box = nullptr) const {
    int n = 0;
    for (int py = r.top; py < r.bottom; ++py)
      for (int px = r.left; px < r.right; ++px) {
        if (Inside(skip, px, py) || !Differs(At(a, px, py), At(b, px, py))) continue;
        ++n;
        if (box)
          *box = box->right == 0 ? platform::Rect{px, py, px + 1, py + 1}
                                 : platform::Rect{std::min(box->left, px), std::min(box->top, py),
                                                  std::max(box->right, px + 1), std::max(box->bottom, py + 1)};
      }
    return n;
  }
  bool HasText(const std::vector<uint8_t>& shot) const {
    const platform::Rect& r = playroute::kTextArea;
    int light = 0;
    for (int py = r.top; py < r.bottom; py += 2)
      for (int px = r.left; px < r.right; px += 2) light += Light(At(shot, px, py));
    return light > 20;
  }
  // Polls captures until the rectangle stays the same (but for a box of 48 pixels at most, the
  // waiting mark) for `still`, with `ok` holding; the last capture and the box, or nothing.
  struct Still {
    std::vector<uint8_t> shot;
    platform::Rect mark{0, 0, 0, 0};
  };
  template <typename Ok>
  std::optional<Still> WaitStill(const platform::Rect& r, Ok ok, Clock::duration still, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    std::vector<uint8_t> last = Shot();
    platform::Rect box{0, 0, 0, 0};
    auto since = Clock::now();
    while (Clock::now() < deadline && game->Running()) {
      std::this_thread::sleep_for(30ms);
      std::vector<uint8_t> now = Shot();
      if (now.empty() || last.empty()) {
        last = std::move(now);
        since = Clock::now();
        continue;
      }
      Changed(last, now, r, platform::Rect{0, 0, 0, 0}, &box);
      last = std::move(now);
      if (!ok(last) || box.right - box.left > 48 || box.bottom - box.top > 48) {
        box = platform::Rect{0, 0, 0, 0};
        since = Clock::now();
        continue;
      }
      if (Clock::now() - since >= still) {
        if (box.right != 0) box = platform::Rect{box.left - 4, box.top - 4, box.right + 4, box.bottom + 4};
        return Still{last, box};
      }
    }
    return std::nullopt;
  }
  // The dialog's near-white face covers much of the middle of the picture.
  bool DialogShown(const std::vector<uint8_t>& shot) const {
    if (shot.empty()) return false;
    int face = 0, all = 0;
    for (int py = 150; py < 450; py += 3)
      for (int px = 200; px < 600; px += 3, ++all) face += xvfbtest::Near(At(shot, px, py), 250, 250, 250, 7);
    return face * 4 > all;
  }
  template <typename Ok>
  bool CaptureUntil(Ok ok, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    do {
      if (ok(Shot())) return true;
      std::this_thread::sleep_for(30ms);
    } while (Clock::now() < deadline && game->Running());
    return false;
  }
  bool Click(int px, int py) {
    return x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string(px) + " " +
                  std::to_string(py + strip) + " click 1");
  }
  // The pointer moved onto a menu item of the bar or a popup (window coordinates) and, once ImGui
  // shows the item lit under it, the click: a press that came with the move, before ImGui has
  // seen the pointer there, is not one a player makes.
  bool ClickMenuItem(int wx, int wy, int x0, int y0, int x1, int y1) {
    if (!x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string(wx) + " " + std::to_string(wy)))
      return false;
    if (!CaptureUntil(
            [&](const std::vector<uint8_t>& s) {
              return xvfbtest::CountIn(s, 800, x0, y0, x1, y1, xvfbtest::HoverBlue) > 40;
            },
            xvfbtest::kPatience))
      return false;
    return x.Tool("click 1");
  }
  // An item of a menu of the bar: the title at `titleX` clicked, and the popup's item `item` of
  // `rows` rows (a separator's row counted as one) clicked once it lights under the pointer.
  // `marginX` lies in the popup's right margin, clear of its labels.
  bool OpenMenuItem(int titleX, int marginX, int rows, int item) {
    if (!ClickMenuItem(titleX, strip / 2, titleX - 20, 0, titleX + 50, strip)) {
      ADD_FAILURE() << "the bar's item did not light under the pointer";
      return false;
    }
    // The popup's margin, light from its top down to its bottom.
    std::vector<uint8_t> menu;
    const bool opened = CaptureUntil(
        [&](const std::vector<uint8_t>& s) {
          menu = s;
          return !s.empty() && Light(xvfbtest::At(s, 800, marginX, strip + 20));
        },
        xvfbtest::kPatience);
    xvfbtest::Dump("game-dialog-keys-menu-" + std::to_string(titleX), menu, 800, height);
    if (!opened) return false;
    int top = strip, bottom = strip + 20;
    while (top < height && !Light(xvfbtest::At(menu, 800, marginX, top))) ++top;
    while (bottom + 1 < height && Light(xvfbtest::At(menu, 800, marginX, bottom + 1))) ++bottom;
    const int row = (bottom - top) / rows;
    // Inside the popup's padding of 8, one row each: counted from the top, or (negative, -1 the
    // last) from the bottom, since a separator's row is thinner than an item's.
    const int itemY = item >= 0 ? top + 8 + row * item + row / 2 : bottom - 8 - row * (-item - 1) - row / 2;
    if (row <= 8 ||
        !ClickMenuItem(titleX + 16, itemY, titleX - 14, itemY - row / 2 + 2, titleX + 96, itemY + row / 2 - 2)) {
      ADD_FAILURE() << "the menu's item did not light under the pointer";
      return false;
    }
    return true;
  }
  // "システム" opened from the bar, and "システム設定" chosen in it: a dialog over the page. Eight
  // rows, the separator's counted as one; the fourth is the dialog's.
  bool OpenDialog() { return OpenMenuItem(24, 133, 8, 3); }

  xvfbtest::Server x;
  xvfbtest::LeakCheckOff leakCheckOff;
  std::optional<xvfbbench::VarnProcess> game;  // started once the test is to run
  unsigned long id = 0;
  int height = 0, strip = 0;
};

TEST_F(XvfbGameDialogKeys, TheKeyThatClosesAMenuDialogLeavesThePageWaiting) {
  id = x.FindWindow("Lanternfall");
  ASSERT_NE(id, 0u) << "no game window";
  std::string geometry;
  ASSERT_TRUE(x.Tool("getwindowgeometry " + std::to_string(id), &geometry));
  int w = 0;
  const size_t g = geometry.find("Geometry: ");
  ASSERT_NE(g, std::string::npos) << geometry;
  ASSERT_EQ(std::sscanf(geometry.c_str() + g, "Geometry: %dx%d", &w, &height), 2);
  strip = height - 600;
  ASSERT_GT(strip, 10) << "no menu strip above the picture";
  x.Tool("windowfocus --sync " + std::to_string(id));

  // The title waits; its start button starts a new game.
  const platform::Point& m = playroute::kTitleMenu;
  const platform::Rect start{m.x, m.y + 48 * playroute::kStartRow, m.x + 248, m.y + 48 * playroute::kStartRow + 40};
  const std::optional<Still> title = WaitStill(
      start,
      [&](const std::vector<uint8_t>& s) {
        int light = 0;
        for (int py = start.top; py < start.bottom; ++py)
          for (int px = start.left; px < start.right; ++px) light += Light(At(s, px, py));
        return light > 20;  // the button's label
      },
      500ms, 30s);
  ASSERT_TRUE(title) << "the title never waited";
  // The button is lit under the pointer first, then clicked; the pointer leaves once the title
  // has gone, so that the press is taken where the game's frame reads the pointer.
  x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string((start.left + start.right) / 2) + " " +
         std::to_string(strip + (start.top + start.bottom) / 2));
  const platform::Rect none{0, 0, 0, 0};
  ASSERT_TRUE(CaptureUntil(
      [&](const std::vector<uint8_t>& s) { return !s.empty() && Changed(title->shot, s, start, none) > 50; },
      xvfbtest::kPatience))
      << "the start button did not light under the pointer";
  ASSERT_TRUE(x.Tool("click 1"));
  ASSERT_TRUE(CaptureUntil(
      [&](const std::vector<uint8_t>& s) { return !s.empty() && Changed(title->shot, s, start, none) > 500; },
      xvfbtest::kPatience))
      << "the click did not start the game";
  x.Tool("mousemove --window " + std::to_string(id) + " 400 " + std::to_string(strip + 100));

  // A page that has written its text and waits, the title gone (its buttons reach into the
  // text area).
  const platform::Rect& area = playroute::kTextArea;
  const std::optional<Still> page = WaitStill(
      area, [&](const std::vector<uint8_t>& s) { return HasText(s) && Changed(title->shot, s, start, none) > 500; },
      800ms, 30s);
  ASSERT_TRUE(page) << "no page came to wait";
  xvfbtest::Dump("game-dialog-keys-page", page->shot, 800, height);

  for (const char* key : {"Escape", "Return"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(OpenDialog()) << "the menu did not open";
    std::vector<uint8_t> dialog;
    const bool shown = CaptureUntil(
        [&](const std::vector<uint8_t>& s) {
          dialog = s;
          return DialogShown(s);
        },
        xvfbtest::kPatience);
    xvfbtest::Dump(std::string("game-dialog-keys-dialog-") + key, dialog, 800, height);
    ASSERT_TRUE(shown) << "no dialog opened from the menu";
    // The key goes down, closes the dialog and stays down while the game runs its frames, as
    // long as a player's press lasts.
    ASSERT_TRUE(x.Tool(std::string("keydown ") + key));
    const bool closed =
        CaptureUntil([&](const std::vector<uint8_t>& s) { return !s.empty() && !DialogShown(s); }, xvfbtest::kPatience);
    constexpr auto kHeld = 400ms;
    std::this_thread::sleep_for(kHeld);
    ASSERT_TRUE(x.Tool(std::string("keyup ") + key));
    ASSERT_TRUE(closed) << "the key did not close the dialog";
    // What the game makes of it, once its picture has settled.
    const std::optional<Still> after = WaitStill(
        area, [](const std::vector<uint8_t>&) { return true; }, 800ms, xvfbtest::kPatience);
    ASSERT_TRUE(after) << "the picture never settled after the dialog closed";
    xvfbtest::Dump(std::string("game-dialog-keys-after-") + key, after->shot, 800, height);
    const int changed = Changed(page->shot, after->shot, area, page->mark);
    EXPECT_LT(changed, 20) << "the page changed: the message window was hidden or the page turned";
    if (changed >= 20) {
      // A hidden message window comes back with a click, so that the next key starts from the
      // waiting page too.
      Click(400, 100);
      WaitStill(
          area, [&](const std::vector<uint8_t>& s) { return Changed(page->shot, s, area, page->mark) < 20; }, 800ms,
          xvfbtest::kPatience);
    }
  }
  EXPECT_TRUE(game->Running());
}

}  // namespace

namespace {

// The slots save.dat holds; -1 when it cannot be read.
int SavedSlots(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return 0;
  sqlite3* db = nullptr;
  int n = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM entry;", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    else
      n = 0;  // no slot table yet
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

}  // namespace

// Alt+Enter is the window's full-screen key: on the first page it answers no Ctrl+Z question
// (はい focused), saves nothing from the save dialog (an empty slot chosen, the list or the comment
// field focused) and loads nothing from the load dialog (a saved slot chosen).
TEST_F(XvfbGameDialogKeys, AltEnterAnswersNoQuestionAndSavesAndLoadsNothing) {
  quitrun::Route route(x);
  ASSERT_TRUE(route.FindGame()) << "no game window";
  id = route.Window().id;
  height = route.Window().height;
  strip = route.Window().strip;
  ASSERT_TRUE(route.StartToFirstPage()) << "no first page came to wait";
  const std::vector<uint8_t> page = Shot();
  const std::filesystem::path save = game->home / "Documents" / "quillbrook" / "varn_trial" / "save.dat";

  route.Keys("ctrl+z");
  const unsigned long box = route.WaitForBox("確認");
  ASSERT_NE(box, 0u) << "Ctrl+Z asked nothing";
  ASSERT_TRUE(xvfbtest::WaitDrawn(x, box)) << "the box was never drawn";
  for (int i = 0; i < 4; ++i) {
    x.Tool("windowfocus " + std::to_string(box) + " key alt+Return");
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(x.FindWindowNow("確認"), box) << "Alt+Enter answered the question";
  ASSERT_TRUE(route.AnswerBox("確認", box, "n")) << "the box stayed";

  // The dialogs of "シナリオ": three items and the separator's row; "セーブする" and "ロードする"
  // the last two.
  constexpr int kScenarioX = 110, kScenarioMargin = 250;
  const platform::Rect middle{100, 150, 700, 450}, none{0, 0, 0, 0};
  const auto dialogShown = [&](const std::vector<uint8_t>& s) {
    return !s.empty() && Changed(page, s, middle, none) > 20000;
  };
  const auto stays = [&](const char* what) {
    std::this_thread::sleep_for(1s);
    std::vector<uint8_t> s = Shot();
    xvfbtest::Dump(std::string("game-dialog-keys-alt-") + what, s, 800, height);
    return dialogShown(s);
  };
  ASSERT_TRUE(OpenMenuItem(kScenarioX, kScenarioMargin, 4, -2));
  ASSERT_TRUE(CaptureUntil(dialogShown, xvfbtest::kPatience)) << "the save dialog did not open";
  // Slot 01, the list's first line, chosen.
  Click(150, 300 - 200 + 49);
  std::this_thread::sleep_for(300ms);
  route.Keys("alt+Return");
  EXPECT_TRUE(stays("save-list")) << "Alt+Enter closed the save dialog";
  EXPECT_EQ(SavedSlots(save), 0) << "Alt+Enter saved from the list";
  // The comment field, below the list.
  Click(400 - 336 + 200, 300 - 200 + 340);
  route.Keys("c alt+Return");
  EXPECT_TRUE(stays("save-comment")) << "Alt+Enter closed the save dialog from the comment field";
  const std::vector<uint8_t> typed = Shot();
  int ink = 0;
  for (int py = 430; py < 448; ++py)
    for (int px = 182; px < 260; ++px) ink += !Light(At(typed, px, py));
  EXPECT_GT(ink, 5) << "the comment field did not take the typing";
  EXPECT_EQ(SavedSlots(save), 0) << "Alt+Enter saved from the comment field";
  // Enter alone saves into the chosen slot, and the load dialog chooses it.
  route.Keys("Return");
  ASSERT_TRUE(
      CaptureUntil([&](const std::vector<uint8_t>& s) { return !s.empty() && !dialogShown(s); }, xvfbtest::kPatience))
      << "Enter did not save";
  EXPECT_TRUE(xvfbtest::WaitUntil([&] { return SavedSlots(save) == 1; })) << "Enter saved nothing";
  std::this_thread::sleep_for(2500ms);  // the notice that the game was saved goes

  ASSERT_TRUE(OpenMenuItem(kScenarioX, kScenarioMargin, 4, -1));
  ASSERT_TRUE(CaptureUntil(dialogShown, xvfbtest::kPatience)) << "the load dialog did not open";
  route.Keys("alt+Return");
  EXPECT_TRUE(stays("load")) << "Alt+Enter loaded the chosen slot";
  route.Keys("Escape");
  EXPECT_TRUE(
      CaptureUntil([&](const std::vector<uint8_t>& s) { return !s.empty() && !dialogShown(s); }, xvfbtest::kPatience))
      << "Escape did not close the load dialog";
  EXPECT_TRUE(game->Running());
}
