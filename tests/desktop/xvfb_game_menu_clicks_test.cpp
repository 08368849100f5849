// Real-window test of build/bin/varn under a private Xvfb: a click on the picture, then a click on
// the menu bar's first title, at once, a little later or gliding there, opens the menu every
// time, whatever the game is doing (a page typing its text, a choice waiting); Escape closes it.
// VARN_MENU_TRIES sets the number of tries (tools/menu-clicks.sh runs a long series).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/varn_process.h"
#include "bench/play/route.h"
#include "tests/sanitizer.h"
#include "xvfb.h"

// Last: its macros (None, Status, Bool) would break the headers above.
#include "bench/app/xprobe.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 800, kHeight = 600;
// Where the first title (システム) and its menu lie: the title's middle on the bar, and the
// column of the menu right of its labels and left of its submenu arrows.
constexpr int kTitleX = 24;
constexpr int kMenuColumn = 133;
constexpr int kMenuRows = 150;

struct Rgb {
  int r, g, b;
};
Rgb Split(long p) {
  return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}
bool Light(Rgb c) {
  return c.r > 150 && c.g > 150 && c.b > 150;
}

// The ways a try goes from the picture to the title: the pause between the two clicks, or a
// glide over the picture to the title with no pause.
struct Kind {
  const char* name;
  double pause;  // seconds
  bool glide;
};
constexpr Kind kKinds[] = {
    {"at once", 0.0, false},     {"0.05 s later", 0.05, false}, {"0.2 s later", 0.2, false},
    {"0.3 s later", 0.3, false}, {"gliding", 0.0, true},
};

int Tries() {
  const char* v = std::getenv("VARN_MENU_TRIES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 20;
}

class XvfbGameMenuClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    VARN_REQUIRE_XSERVER(x);
    if (varntest::kSanitized) GTEST_SKIP() << "the whole game under the sanitizer is too slow for the click timing";
  }

  // Starts the game and clicks its title's start button; false with the reason reported.
  bool Start() {
    game.reset();
    game.emplace("-menu-clicks");
    probe.emplace(x.Display());
    id = 0;
    for (auto end = Clock::now() + 30s; !id && Clock::now() < end && game->Running(); std::this_thread::sleep_for(50ms))
      id = probe->FindMapped("Lanternfall");
    if (!id) {
      ADD_FAILURE() << "no game window" << (game->Running() ? "" : " (the game ended)");
      return false;
    }
    int w = 0;
    if (!probe->Size(id, w, height) || height <= kHeight) {
      ADD_FAILURE() << "no menu strip above the picture";
      return false;
    }
    strip = height - kHeight;
    x.Tool("windowfocus --sync " + std::to_string(id));
    // The title waits: its start button's label stays lit for half a second.
    const platform::Point& m = playroute::kTitleMenu;
    const int bx = m.x + 124, by = m.y + 48 * playroute::kStartRow + 20;
    title.clear();
    auto since = Clock::now();
    for (auto end = Clock::now() + 30s; Clock::now() < end && game->Running(); std::this_thread::sleep_for(30ms)) {
      std::vector<long> now = Row(m.x, by, 248);
      if (now != title || !AnyLight(now)) {
        title = now;
        since = Clock::now();
      } else if (Clock::now() - since > 500ms) {
        break;
      }
    }
    if (title.empty() || Clock::now() - since <= 500ms) {
      ADD_FAILURE() << "the title never waited";
      return false;
    }
    if (!x.Tool(Move(bx, by + strip) + " click 1")) return false;
    // The title fades out before the story begins.
    if (!WaitUntil([&] { return Row(m.x, by, 248) != title; }, 10s)) {
      ADD_FAILURE() << "the start button did not start the story";
      return false;
    }
    return true;
  }

  // A row of the picture's pixels.
  std::vector<long> Row(int px, int py, int n) const {
    std::vector<long> out;
    for (int i = 0; i < n; i += 4) out.push_back(probe->Pixel(id, px + i, py + strip));
    return out;
  }
  static bool AnyLight(const std::vector<long>& row) {
    for (long p : row)
      if (p >= 0 && Light(Split(p))) return true;
    return false;
  }
  // The title is back: the story has ended.
  bool TitleAgain() const {
    const platform::Point& m = playroute::kTitleMenu;
    return Row(m.x, m.y + 48 * playroute::kStartRow + 20, 248) == title;
  }

  // xdotool's move to a point of the window (y in window rows).
  std::string Move(int px, int wy) const {
    return "mousemove --window " + std::to_string(id) + " " + std::to_string(px) + " " + std::to_string(wy);
  }

  // The first title's menu is on the screen: its column right of the labels is near-white from
  // the bar down (but for its separator's row), and its first item's label has ink.
  bool MenuOpen() const {
    int face = 0, rows = 0;
    for (int y = strip + 4; y < strip + kMenuRows; y += 3, ++rows) {
      const Rgb c = Split(probe->Pixel(id, kMenuColumn, y));
      face += c.r > 235 && c.g > 235 && c.b > 235;
    }
    if (face < rows - 2) return false;
    int ink = 0;
    for (int y = strip + 8; y < strip + 24; ++y)
      for (int px = 14; px < 60; px += 2) {
        const Rgb c = Split(probe->Pixel(id, px, y));
        ink += c.r < 110 && c.g < 110 && c.b < 110;
      }
    return ink > 4;
  }

  template <typename Pred>
  bool WaitUntil(Pred ok, Clock::duration limit) {
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(5ms))
      if (ok()) return true;
    return ok();
  }

  xvfbtest::Server x;
  xvfbtest::LeakCheckOff leakCheckOff;
  std::optional<xvfbbench::VarnProcess> game;
  std::optional<xvfbbench::XProbe> probe;
  unsigned long id = 0;
  int height = 0, strip = 0;
  std::vector<long> title;
};

TEST_F(XvfbGameMenuClicks, EveryClickOnTheTitleAfterAClickOnThePictureOpensTheMenu) {
  ASSERT_TRUE(Start());
  const int tries = Tries();
  int opened = 0, closedByEscape = 0;
  std::vector<std::string> missed;
  for (int i = 0; i < tries; ++i) {
    if (TitleAgain()) {
      ASSERT_TRUE(Start()) << "the game did not start again after its story ended";
    }
    const Kind& kind = kKinds[i % std::size(kKinds)];
    // The click on the picture turns the page, ends its typing or takes a choice; every other
    // try clicks where the turn selection's first button stands.
    const platform::Point at = i % 2 ? playroute::kTurnChoice : playroute::kAdvance;
    std::string script = Move(at.x, at.y + strip) + " click 1";
    if (kind.glide) {
      for (int step = 1; step <= 8; ++step)
        script += " " + Move(at.x + (kTitleX - at.x) * step / 8, at.y + strip + (strip / 2 - at.y - strip) * step / 8) +
                  " sleep 0.015";
    } else if (kind.pause > 0) {
      script += " sleep " + std::to_string(kind.pause);
    }
    script += " " + Move(kTitleX, strip / 2) + " click 1";
    // Page turns take a moment to start typing: the tries meet the page at different points.
    std::this_thread::sleep_for(std::chrono::milliseconds(40 * (i % 7)));
    ASSERT_TRUE(x.Tool(script));
    ASSERT_TRUE(game->Running()) << "the game ended";
    if (WaitUntil([&] { return MenuOpen(); }, 3s)) {
      ++opened;
    } else {
      missed.push_back(std::string(kind.name) + " (try " + std::to_string(i + 1) + ")");
      xvfbtest::Dump("menu-clicks-missed-" + std::to_string(i + 1), x.Capture(id, kWidth, height), kWidth, height);
      // A menu that did not open is opened now, so that the next try starts from the same state.
      x.Tool(Move(kTitleX, strip / 2) + " click 1");
      WaitUntil([&] { return MenuOpen(); }, 3s);
    }
    x.Tool("key Escape");
    if (WaitUntil([&] { return !MenuOpen(); }, 3s)) {
      ++closedByEscape;
    } else {
      x.Tool(Move(kTitleX, strip / 2) + " click 1");
      WaitUntil([&] { return !MenuOpen(); }, 3s);
    }
  }
  std::printf("menu clicks: %d tried, %d opened, %d closed by Escape\n", tries, opened, closedByEscape);
  RecordProperty("menu_clicks_tried", tries);
  RecordProperty("menu_clicks_opened", opened);
  std::string list;
  for (const std::string& m : missed) list += "\n  " + m;
  EXPECT_EQ(opened, tries) << "clicks on the title that opened nothing:" << list;
  EXPECT_EQ(closedByEscape, tries) << "Escape left the menu open";
}

}  // namespace
