// The game's way from its start to a quit, as the real-window quit test and the quit soak take
// it: build/bin/varn under a private Xvfb, past the title's start button to the first page as it
// waits, its boxes found by caption and answered, its exit status and what save.dat then holds.
#pragma once

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/play/route.h"
#include "tests/desktop/xvfb.h"

namespace quitrun {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The game's window: its X id and the menu strip above the 800x600 picture.
struct GameWindow {
  unsigned long id = 0;
  int height = 0;
  int strip = 0;
};

inline bool Light(xvfbtest::Rgb c) {
  return c.r > 150 && c.g > 150 && c.b > 150;
}

class Route {
 public:
  explicit Route(const xvfbtest::Server& x) : m_X(x) {}

  const GameWindow& Window() const { return m_Window; }

  // The game's window, once it is there.
  bool FindGame() {
    m_Window.id = m_X.FindWindow("Lanternfall");
    int w = 0;
    if (!m_Window.id || !m_X.WindowSize(m_Window.id, w, m_Window.height)) return false;
    m_Window.strip = m_Window.height - 600;
    m_X.Tool("windowfocus --sync " + std::to_string(m_Window.id));
    return m_Window.strip > 0;
  }

  // Past the title's start button to the first page, its text written and waiting.
  bool StartToFirstPage(Clock::duration limit = 40s) {
    const auto deadline = Clock::now() + limit;
    const platform::Point& m = playroute::kTitleMenu;
    const platform::Rect start{m.x, m.y + 48 * playroute::kStartRow, m.x + 248, m.y + 48 * playroute::kStartRow + 40};
    // The title waits once the start button's label stands still. Until it shows, clicks clear
    // of its buttons cut the brand logo's fades and hold short.
    Move(400, 100);
    const auto shown = [&](const Shot& s) {
      const bool ok = Ink(s, start) > 20;
      if (!ok) m_X.Tool("click 1");
      return ok;
    };
    if (!WaitStill(start, shown, deadline)) return false;
    const Shot title = Capture();
    Move((start.left + start.right) / 2, (start.top + start.bottom) / 2);
    std::this_thread::sleep_for(300ms);
    m_X.Tool("click 1");
    std::this_thread::sleep_for(300ms);
    Move(400, 100);
    // The page waits once its text stands still, the title's buttons gone from over it.
    const platform::Rect& area = playroute::kTextArea;
    return WaitStill(
        area, [&](const Shot& s) { return Ink(s, area) > 20 && Differing(title, s, start) > 500; }, deadline);
  }

  // Keys typed into the game's window (xdotool's names).
  bool Keys(const std::string& keys) { return m_X.Tool("windowfocus " + std::to_string(m_Window.id) + " key " + keys); }

  // The box with this caption, waited for; 0 when none came.
  unsigned long WaitForBox(const std::string& caption, Clock::duration limit = 10s) const {
    const auto deadline = Clock::now() + limit;
    unsigned long box = 0;
    while (!box && Clock::now() < deadline) {
      box = m_X.FindWindowNow(caption);
      if (!box) std::this_thread::sleep_for(50ms);
    }
    return box;
  }

  // Answers the box with `keys` until it has gone; true when it went.
  bool AnswerBox(const std::string& caption, unsigned long box, const std::string& keys,
                 Clock::duration limit = 20s) const {
    const auto deadline = Clock::now() + limit;
    while (m_X.FindWindowNow(caption) == box && Clock::now() < deadline) {
      m_X.Tool("windowfocus " + std::to_string(box) + " key " + keys);
      std::this_thread::sleep_for(150ms);
    }
    return m_X.FindWindowNow(caption) != box;
  }

  // Clicks the box's first (left: true) or last button until the box has gone; true when it
  // went. The buttons stand centred at the box's foot, each at least 88 pixels wide, 8 apart.
  // The box's size is read at each try: its window is found as soon as it exists, before the box
  // has sized it to its text.
  bool ClickBox(const std::string& caption, unsigned long box, bool left, Clock::duration limit = 20s) const {
    const auto deadline = Clock::now() + limit;
    while (m_X.FindWindowNow(caption) == box && Clock::now() < deadline) {
      int w = 0, h = 0;
      if (m_X.WindowSize(box, w, h)) {
        const int x = left ? w / 2 - 48 : w / 2 + 48, y = h - 30;
        m_X.Tool("mousemove --window " + std::to_string(box) + " " + std::to_string(x) + " " + std::to_string(y) +
                 " click 1");
      }
      std::this_thread::sleep_for(150ms);
    }
    return m_X.FindWindowNow(caption) != box;
  }

 private:
  using Shot = std::vector<uint8_t>;

  Shot Capture() const { return m_X.Capture(m_Window.id, 800, m_Window.height); }
  xvfbtest::Rgb At(const Shot& s, int x, int y) const { return xvfbtest::At(s, 800, x, y + m_Window.strip); }
  void Move(int x, int y) const {
    m_X.Tool("mousemove --window " + std::to_string(m_Window.id) + " " + std::to_string(x) + " " +
             std::to_string(y + m_Window.strip));
  }
  int Ink(const Shot& s, const platform::Rect& r) const {
    int light = 0;
    for (int y = r.top; y < r.bottom; y += 2)
      for (int x = r.left; x < r.right; x += 2) light += Light(At(s, x, y));
    return light;
  }
  int Differing(const Shot& a, const Shot& b, const platform::Rect& r) const {
    if (a.empty() || b.empty()) return 0;
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const xvfbtest::Rgb p = At(a, x, y), q = At(b, x, y);
        n += std::abs(p.r - q.r) > 40 || std::abs(p.g - q.g) > 40 || std::abs(p.b - q.b) > 40;
      }
    return n;
  }
  // Captures until the rectangle holds still (a blinking mark of 48 pixels aside) for half a
  // second with `ok` holding.
  template <typename Ok>
  bool WaitStill(const platform::Rect& r, Ok ok, Clock::time_point deadline) const {
    Shot last = Capture();
    auto since = Clock::now();
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      Shot now = Capture();
      const bool still = !now.empty() && !last.empty() && Differing(last, now, r) <= 48 * 48 && ok(now);
      last = std::move(now);
      if (!still) {
        since = Clock::now();
        continue;
      }
      if (Clock::now() - since >= 500ms) return true;
    }
    return false;
  }

  const xvfbtest::Server& m_X;
  GameWindow m_Window;
};

// The game's exit, waited for: its wait status, or nothing when it still runs after `limit`.
inline std::optional<int> WaitExit(pid_t pid, Clock::duration limit = 10s) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

inline std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// What save.dat holds of a play: how many read-page flags are set, and the album's names.
struct SaveContents {
  int readFlags = 0;
  std::vector<std::string> album;
  bool HasAlbum(const std::string& name) const { return std::find(album.begin(), album.end(), name) != album.end(); }
};

// The global rows of save.dat; nothing where the file or its rows cannot be read.
inline std::optional<SaveContents> ReadSave(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return std::nullopt;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  std::optional<SaveContents> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, value_bin FROM global;", -1, &st, nullptr) == SQLITE_OK) {
    SaveContents c;
    bool common = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0) ? sqlite3_column_text(st, 0)
                                                                                        : (const unsigned char*)"");
      const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(st, 1));
      const int size = sqlite3_column_bytes(st, 1);
      if (name == "COMMON" && blob && size >= 260 + 2048) {
        common = true;
        for (int i = 260; i < 260 + 2048; ++i)
          for (int bit = 0; bit < 8; ++bit) c.readFlags += (blob[i] >> bit) & 1;
      } else if (name == "ALBUM" && blob) {
        // Names, each ended by a zero byte; an empty name ends the list.
        for (int i = 0; i < size;) {
          int end = i;
          while (end < size && blob[end]) ++end;
          if (end == i) break;
          c.album.emplace_back(reinterpret_cast<const char*>(blob) + i, size_t(end - i));
          i = end + 1;
        }
      }
    }
    if (common) out = c;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

}  // namespace quitrun
