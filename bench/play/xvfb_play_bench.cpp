// Figures of build/bin/varn played under a private Xvfb: from exec to its first frame, the peak
// resident size at the title, after ten pages and over a whole play-through, the processor use and
// wake-ups while a page waits (with sound and under -S), the time from a click on a waiting page to
// the text area's change and to the next page's first character, and the fades a click starts.
// The probe is the window's presented picture, read straight from the X server a few hundred
// times a second; the clicks go through one xdotool on a pipe. Run it without arguments.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/varn_process.h"
#include "bench/play/measure.h"
#include "bench/play/route.h"
#include "tests/desktop/xvfb.h"

// Last: its macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using xvfbbench::VarnProcess;

constexpr int kStarts = 20;
constexpr int kClicks = 20;
constexpr int kMaxSessions = 4;
constexpr int kMaxPagesASession = 80;
constexpr auto kCpuWindow = 10s;

using playroute::Median;
using playroute::Ms;

int IgnoreXErrors(Display*, XErrorEvent*) {
  return 0;
}

// A part of the window's picture: 0x00RRGGBB pixels, row by row.
struct Picture {
  platform::Rect rect{};
  std::vector<uint32_t> px;
  bool Empty() const { return px.empty(); }
  uint32_t At(int32_t x, int32_t y) const {
    return px[size_t(y - rect.top) * size_t(rect.right - rect.left) + size_t(x - rect.left)];
  }
};

bool Light(uint32_t c) {
  return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200;
}

bool Differs(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 40) return true;
  return false;
}

// The X server's side of the game's window: found by its name, read through shared memory.
// A read of the text area by XGetImage sends 440 KB down the socket, which holds the X server for
// a third of a millisecond and, on a loaded machine, for several as the two processes take turns
// with the socket's buffer; the game's next picture waited behind it and the probe saw it late.
// Through shared memory the same read takes the server some 20 microseconds.
class WindowReader {
 public:
  WindowReader() : m_Display(XOpenDisplay(nullptr)) {
    XSetErrorHandler(IgnoreXErrors);
    if (!m_Display) return;
    m_NetName = XInternAtom(m_Display, "_NET_WM_NAME", False);
    if (!XShmQueryExtension(m_Display)) return;
    m_Shm.shmid = shmget(IPC_PRIVATE, kShmBytes, IPC_CREAT | 0600);
    if (m_Shm.shmid < 0) return;
    void* at = shmat(m_Shm.shmid, nullptr, 0);
    if (at != reinterpret_cast<void*>(-1)) {
      m_Shm.shmaddr = static_cast<char*>(at);
      m_Shm.readOnly = False;
      if (!XShmAttach(m_Display, &m_Shm)) {
        shmdt(at);
        m_Shm.shmaddr = nullptr;
      }
      XSync(m_Display, False);
    }
    // Gone once both sides have let go of it, even when the benchmark is killed.
    shmctl(m_Shm.shmid, IPC_RMID, nullptr);
  }
  ~WindowReader() {
    if (!m_Display) return;
    if (m_Shm.shmaddr) {
      XShmDetach(m_Display, &m_Shm);
      XSync(m_Display, False);
      shmdt(m_Shm.shmaddr);
    }
    XCloseDisplay(m_Display);
  }
  WindowReader(const WindowReader&) = delete;
  WindowReader& operator=(const WindowReader&) = delete;
  bool Ok() const { return m_Display != nullptr; }

  // The shown window whose name holds `name`; 0 when there is none yet.
  Window Find(const char* name) { return FindUnder(DefaultRootWindow(m_Display), name); }

  // The pointer on the screen.
  platform::Point Pointer() {
    Window root, child;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    XQueryPointer(m_Display, DefaultRootWindow(m_Display), &root, &child, &x, &y, &wx, &wy, &mask);
    return platform::Point{x, y};
  }

  // The height of the strip above the 800x600 picture; -1 until the window has its size.
  int Strip(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_Display, w, &a) || a.map_state != IsViewable || a.width < 800 || a.height <= 600)
      return -1;
    return a.height - 600;
  }

  // The rectangle of the picture (window coordinates); empty when it cannot be read.
  Picture Read(Window w, const platform::Rect& r) {
    Picture p;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return p;
    XImage* image = nullptr;
    bool shared = false;
    if (m_Shm.shmaddr && size_t(width) * size_t(height) * 4 <= kShmBytes) {
      image = XShmCreateImage(m_Display, DefaultVisual(m_Display, DefaultScreen(m_Display)),
                              unsigned(DefaultDepth(m_Display, DefaultScreen(m_Display))), ZPixmap, m_Shm.shmaddr,
                              &m_Shm, unsigned(width), unsigned(height));
      if (image && size_t(image->bytes_per_line) * size_t(height) <= kShmBytes &&
          XShmGetImage(m_Display, w, image, r.left, r.top, AllPlanes)) {
        shared = true;
      } else if (image) {
        image->data = nullptr;  // the segment is not the image's to free
        XDestroyImage(image);
        image = nullptr;
      }
    }
    if (!image) image = XGetImage(m_Display, w, r.left, r.top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return p;
    if (image->bits_per_pixel == 32) {
      p.rect = r;
      p.px.resize(size_t(width) * size_t(height));
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(&p.px[size_t(y) * size_t(width)], image->data + size_t(y) * size_t(image->bytes_per_line),
                    size_t(width) * 4);
      for (uint32_t& c : p.px) c &= 0xFFFFFF;
    }
    if (shared) image->data = nullptr;
    XDestroyImage(image);
    return p;
  }

 private:
  Window FindUnder(Window parent, const char* name) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_Display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      if (Named(children[i], name)) found = children[i];
      if (!found) found = FindUnder(children[i], name);
    }
    if (children) XFree(children);
    return found;
  }
  bool Named(Window w, const char* name) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(m_Display, w, m_NetName, 0, 256, False, AnyPropertyType, &type, &format, &items, &after,
                           &value) != Success ||
        !value)
      return false;
    const bool match = std::strstr(reinterpret_cast<const char*>(value), name) != nullptr;
    XFree(value);
    return match;
  }

  // Room for the whole 800x600 picture.
  static constexpr size_t kShmBytes = size_t(800) * 600 * 4;
  Display* m_Display;
  Atom m_NetName = 0;
  XShmSegmentInfo m_Shm{};
};

// One game under the probe: its window, the strip above its picture, and clicks at picture places.
struct Session {
  VarnProcess game;
  WindowReader reader;
  xvfbbench::ClickPipe xdotool;
  Window id = 0;
  int strip = -1;

  explicit Session(const std::string& tag, const std::vector<std::string>& args = {}) : game(tag, args) {}

  // Until the first frame: the window shown at its size with the menu bar drawn in its strip.
  // The time it came, or nothing.
  std::optional<Clock::time_point> FirstFrame() {
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && game.Running()) {
      if (!id) id = reader.Find("Lanternfall");
      if (id && strip < 0) strip = reader.Strip(id);
      if (strip > 0) {
        const Picture p = reader.Read(id, platform::Rect{600, strip / 2, 601, strip / 2 + 1});
        if (!p.Empty() && Light(p.px[0])) return Clock::now();
      }
      std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }
  // A rectangle of the 800x600 picture.
  Picture Read(const platform::Rect& r) {
    Picture p = reader.Read(id, platform::Rect{r.left, r.top + strip, r.right, r.bottom + strip});
    p.rect = r;
    return p;
  }
  // The pointer a pixel aside and back, so that what lies under it (a choice) sees it arrive.
  void Nudge(platform::Point p) {
    MoveTo(platform::Point{p.x + 1, p.y});
    MoveTo(p);
  }
  void MoveTo(platform::Point p) {
    xdotool.Send("mousemove --window " + std::to_string(id) + " " + std::to_string(p.x) + " " +
                 std::to_string(p.y + strip));
  }
};

// The title's start button as it waits: the picture there stays the same for half a second.
platform::Rect StartButton() {
  const platform::Point& m = playroute::kTitleMenu;
  return platform::Rect{m.x, m.y + 48 * playroute::kStartRow, m.x + 248, m.y + 48 * playroute::kStartRow + 40};
}

bool Same(const Picture& a, const Picture& b) {
  if (a.px.size() != b.px.size()) return false;
  for (size_t i = 0; i < a.px.size(); ++i)
    if (Differs(a.px[i], b.px[i])) return false;
  return true;
}

bool HasInk(const Picture& p) {
  return std::any_of(p.px.begin(), p.px.end(), Light);
}

// Waits until the rectangle shows the picture it showed before.
bool WaitFor(Session& s, const platform::Rect& r, const Picture& shown, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && s.game.Running()) {
    if (Same(s.Read(r), shown)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool NotBlack(const Picture& p) {
  return std::any_of(p.px.begin(), p.px.end(), [](uint32_t c) { return Differs(c, 0); });
}

// Waits until the rectangle shows something and stays as it is for `still`.
Picture WaitStill(Session& s, const platform::Rect& r, Clock::duration still, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  Picture last = s.Read(r);
  auto since = Clock::now();
  while (Clock::now() < deadline && s.game.Running()) {
    std::this_thread::sleep_for(20ms);
    Picture now = s.Read(r);
    if (!NotBlack(now) || !Same(now, last)) {
      last = std::move(now);
      since = Clock::now();
      continue;
    }
    if (Clock::now() - since >= still) return now;
  }
  return Picture{};
}

// A page that has written its text and waits: the text area changes no more, but for the
// waiting mark's animation. The picture then, and the box the mark moves in.
struct WaitingPage {
  Picture picture;
  platform::Rect mark{0, 0, 0, 0};
};

std::optional<WaitingPage> WaitForPage(Session& s, Clock::duration limit) {
  const platform::Rect& area = playroute::kTextArea;
  const auto deadline = Clock::now() + limit;
  Picture last = s.Read(area);
  platform::Rect box{0, 0, 0, 0};
  auto since = Clock::now();
  while (Clock::now() < deadline && s.game.Running()) {
    std::this_thread::sleep_for(20ms);
    Picture now = s.Read(area);
    if (now.Empty() || last.Empty()) {
      last = std::move(now);
      continue;
    }
    // The changes since the last look, added to the box of this still spell.
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x) {
        if (!Differs(now.At(x, y), last.At(x, y))) continue;
        if (box.right == 0) box = platform::Rect{x, y, x + 1, y + 1};
        box = platform::Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                             std::max(box.bottom, y + 1)};
      }
    last = std::move(now);
    if (!HasInk(last) || box.right - box.left > 48 || box.bottom - box.top > 48) {
      box = platform::Rect{0, 0, 0, 0};
      since = Clock::now();
      continue;
    }
    if (Clock::now() - since >= 600ms) {
      const int pad = 4;
      if (box.right != 0) box = platform::Rect{box.left - pad, box.top - pad, box.right + pad, box.bottom + pad};
      return WaitingPage{last, box};
    }
  }
  return std::nullopt;
}

bool Inside(const platform::Rect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// What followed a click on a waiting page, each in milliseconds from the click.
struct AfterClick {
  std::optional<double> textChange;      // the text area no longer the waiting page's (the mark aside)
  std::optional<double> firstCharacter;  // then the first ink of the next page's text
  // The scene above the message window changed while the page still stood: the next page
  // begins with a picture (a character's fade), not with its text.
  std::optional<double> sceneBeforeText;
  // The scene changed after the page was cleared and before the next text: a fade. Its first
  // and last changed pictures.
  std::optional<double> sceneFirst, sceneLast;
};

// The scene above the message window, where the fades show.
constexpr platform::Rect kScene{0, 0, 800, 400};
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr auto kSceneLook = 4ms;

bool Identical(const Picture& a, const Picture& b) {
  return !a.Empty() && a.px == b.px;
}

// Clicks and follows the picture: the text area read as fast as it comes, the scene every few
// milliseconds. Ends at the next page's first character, or after four seconds (a choice, a
// roll), long enough for the slowest fade.
AfterClick Click(Session& s, const WaitingPage& page) {
  const platform::Rect& area = playroute::kTextArea;
  AfterClick after;
  Picture scene = s.Read(kScene);
  const auto start = Clock::now();
  Clock::time_point lastLook = start;
  s.xdotool.Send("click 1");
  while (Clock::now() - start < 4s) {
    if (Clock::now() - lastLook >= kSceneLook) {
      lastLook = Clock::now();
      Picture now = s.Read(kScene);
      if (!now.Empty() && !Identical(now, scene)) {
        const double at = Ms(lastLook - start);
        if (!after.textChange) {
          if (!after.sceneBeforeText) after.sceneBeforeText = at;
        } else {
          if (!after.sceneFirst) after.sceneFirst = at;
          after.sceneLast = at;
        }
        scene = std::move(now);
      }
    }
    const Picture now = s.Read(area);
    if (now.Empty()) continue;
    if (!after.textChange) {
      for (int32_t y = area.top; y < area.bottom && !after.textChange; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
          if (!Inside(page.mark, x, y) && Differs(now.At(x, y), page.picture.At(x, y))) {
            after.textChange = Ms(Clock::now() - start);
            break;
          }
      continue;
    }
    if (HasInk(now)) {
      after.firstCharacter = Ms(Clock::now() - start);
      break;
    }
  }
  return after;
}

// The processor's share and the wake-ups of the game over a window of time.
struct Idle {
  double cpuPercent = -1;
  double wakeupsPerSecond = -1;
};

Idle MeasureIdle(const VarnProcess& game, Clock::duration window) {
  const long before = game.CpuTicks();
  const long switches = game.ContextSwitches();
  const auto start = Clock::now();
  std::this_thread::sleep_for(window);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Idle idle;
  idle.cpuPercent = 100.0 * double(game.CpuTicks() - before) / double(sysconf(_SC_CLK_TCK)) / seconds;
  idle.wakeupsPerSecond = double(game.ContextSwitches() - switches) / seconds;
  return idle;
}

// The machine's share of time in which some runnable task waited for a processor, from a mark
// taken before (Linux's pressure stall information); -1 where the kernel keeps none. The click
// figures follow it: each click wakes xdotool, the X server, the game and the probe in turn.
class CpuPressure {
 public:
  CpuPressure() : m_Start(Clock::now()), m_Waited(WaitedUs()) {}
  double Percent() const {
    const double waited = WaitedUs();
    if (waited < 0 || m_Waited < 0) return -1;
    return 100.0 * (waited - m_Waited) / (Ms(Clock::now() - m_Start) * 1000.0);
  }

 private:
  static double WaitedUs() {
    FILE* f = std::fopen("/proc/pressure/cpu", "r");
    if (!f) return -1;
    double total = -1;
    if (std::fscanf(f, "some avg10=%*f avg60=%*f avg300=%*f total=%lf", &total) != 1) total = -1;
    std::fclose(f);
    return total;
  }
  Clock::time_point m_Start;
  double m_Waited;
};

// Past the brand logo and the title's start button to the first page as it waits; null when the
// game did not get there.
std::optional<WaitingPage> StartToFirstPage(Session& s, Picture* title) {
  if (!s.xdotool.Ok() || !s.FirstFrame()) return std::nullopt;
  const Picture shown = WaitStill(s, StartButton(), 500ms, 30s);
  if (shown.Empty()) return std::nullopt;
  if (title) *title = shown;
  const platform::Rect b = StartButton();
  s.MoveTo(platform::Point{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  std::this_thread::sleep_for(200ms);
  s.xdotool.Send("click 1");
  std::this_thread::sleep_for(200ms);
  s.MoveTo(playroute::kAdvance);
  s.Nudge(playroute::kAdvance);
  return WaitForPage(s, 20s);
}

void BM_ExecToFirstFrame(benchmark::State& state) {
  std::vector<double> starts;
  int n = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Session s("-start" + std::to_string(n++));
    const auto first = s.FirstFrame();
    if (!first) {
      state.SkipWithError("the game's first frame never came");
      return;
    }
    starts.push_back(Ms(*first - start));
  }
  state.counters["median_ms"] = Median(starts);
  state.counters["goal_ms"] = 120;
  state.counters["min_ms"] = *std::min_element(starts.begin(), starts.end());
  state.counters["max_ms"] = *std::max_element(starts.begin(), starts.end());
}
BENCHMARK(BM_ExecToFirstFrame)->Iterations(kStarts)->Unit(benchmark::kMillisecond);

// The probe's own share of a click's time: from telling xdotool to move the pointer to the X
// server having moved it (a click takes the same way in).
void BM_ClickPipeLatency(benchmark::State& state) {
  WindowReader reader;
  xvfbbench::ClickPipe xdotool;
  std::vector<double> moves;
  for (auto _ : state) {
    for (int i = 0; i < kClicks; ++i) {
      const platform::Point to{100 + 10 * i, 100 + 5 * i};
      const auto start = Clock::now();
      xdotool.Send("mousemove " + std::to_string(to.x) + " " + std::to_string(to.y));
      while (Clock::now() - start < 2s) {
        const platform::Point at = reader.Pointer();
        if (at.x == to.x && at.y == to.y) {
          moves.push_back(Ms(Clock::now() - start));
          break;
        }
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  state.counters["median_ms"] = Median(moves);
}
BENCHMARK(BM_ClickPipeLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// New games read to their end, clicking each waiting page (and the first choice), until twenty
// clicks on pages that begin with text are timed; the first game also gives the resident sizes
// and the waiting page's processor use and wake-ups. A click that a fade follows gives the fade's
// length: its first frame shows the picture it starts from, so the first change seen is its
// second frame.
void BM_PlayThrough(benchmark::State& state) {
  std::vector<double> changes, characters, crossFades, blackFades, crossEnds, blackEnds;
  int pictureFirst = 0;
  double rssTitle = 0, rssTen = 0, rssWhole = 0, rssAnon = 0, rssFile = 0, pagesRead = 0;
  Idle idle;
  const CpuPressure pressure;
  for (auto _ : state) {
    for (int session = 0; session < kMaxSessions && int(characters.size()) < kClicks; ++session) {
      Session s("-play" + std::to_string(session));
      Picture title;
      if (!StartToFirstPage(s, &title) && title.Empty()) {
        state.SkipWithError("the game never reached its title");
        return;
      }
      if (session == 0) rssTitle = double(s.game.PeakRssKb());
      int pages = 0, quiet = 0;
      bool ended = false, turned = true;
      while (pages < kMaxPagesASession && !ended) {
        s.Nudge(playroute::kAdvance);
        const std::optional<WaitingPage> page = WaitForPage(s, 4s);
        // The title again: the run has ended (its buttons' labels reach into the text area).
        ended = Same(s.Read(StartButton()), title);
        if (ended) break;
        if (!page || !turned) {
          // No page waits, or a click left the text as it was: a choice (the first is under the
          // pointer; the turn selection stands over the last page's text), a long fade or roll.
          turned = true;
          if (++quiet >= 15) break;
          s.Nudge(quiet % 2 ? playroute::kTurnChoice : playroute::kAdvance);
          s.xdotool.Send("click 1");
          continue;
        }
        if (session == 0 && idle.cpuPercent < 0) idle = MeasureIdle(s.game, kCpuWindow);
        const AfterClick after = Click(s, *page);
        turned = after.textChange.has_value();
        if (!turned) continue;
        quiet = 0;
        // A page that begins with a picture (a character's fade before the text) is timed in
        // none of the figures.
        if (after.sceneBeforeText) ++pictureFirst;
        if (!after.sceneBeforeText) {
          changes.push_back(*after.textChange);
          if (after.firstCharacter && !after.sceneFirst) characters.push_back(*after.firstCharacter);
          if (after.sceneFirst && after.firstCharacter) {
            const double frames = (*after.sceneLast - *after.sceneFirst) / kFrameMs + 2;
            (frames < 60 ? crossFades : blackFades).push_back(frames);
            (frames < 60 ? crossEnds : blackEnds).push_back(*after.sceneLast);
          }
        }
        ++pages;
        if (session == 0 && pages == 10) rssTen = double(s.game.PeakRssKb());
      }
      if (session == 0) {
        pagesRead = pages;
        // The last page, an ending roll or the way back to the title: a minute at most.
        rssWhole = ended || WaitFor(s, StartButton(), title, 60s) ? double(s.game.PeakRssKb()) : 0;
        rssAnon = double(s.game.StatusKb("RssAnon"));
        rssFile = double(s.game.StatusKb("RssFile"));
      }
    }
  }
  state.counters["click_to_text_change_ms"] = Median(changes);
  state.counters["click_to_first_character_ms"] = Median(characters);
  state.counters["text_change_goal_ms"] = 6;
  state.counters["first_character_goal_ms"] = 8;
  state.counters["clicks_timed"] = double(changes.size());
  state.counters["clicks_on_pages_that_begin_with_a_picture"] = double(pictureFirst);
  state.counters["first_characters_timed"] = double(characters.size());
  state.counters["cross_fade_frames"] = Median(crossFades);
  state.counters["cross_fades_seen"] = double(crossFades.size());
  state.counters["cross_fade_click_to_end_ms"] = Median(crossEnds);
  state.counters["black_fade_frames"] = Median(blackFades);
  state.counters["black_fades_seen"] = double(blackFades.size());
  state.counters["black_fade_click_to_end_ms"] = Median(blackEnds);
  state.counters["waiting_page_cpu_percent"] = idle.cpuPercent;
  state.counters["waiting_page_wakeups_per_s"] = idle.wakeupsPerSecond;
  state.counters["cpu_goal_percent"] = 1;
  state.counters["peak_rss_kB_at_title"] = rssTitle;
  state.counters["peak_rss_kB_after_ten_pages"] = rssTen;
  state.counters["peak_rss_kB_whole_play"] = rssWhole;
  state.counters["rss_goal_kB"] = 45 * 1024;
  state.counters["rss_anon_kB_at_end"] = rssAnon;
  state.counters["rss_file_kB_at_end"] = rssFile;
  state.counters["pages_in_first_play"] = pagesRead;
  state.counters["machine_cpu_pressure_percent"] = pressure.Percent();
}
BENCHMARK(BM_PlayThrough)->Iterations(1)->Unit(benchmark::kSecond);

// The first page as it waits in a game started with -S (no sound): processor use and wake-ups.
void BM_WaitingPageSilent(benchmark::State& state) {
  Idle idle;
  for (auto _ : state) {
    Session s("-silent", {"-S"});
    if (!StartToFirstPage(s, nullptr)) {
      state.SkipWithError("the first page never waited");
      return;
    }
    idle = MeasureIdle(s.game, kCpuWindow);
  }
  state.counters["waiting_page_cpu_percent"] = idle.cpuPercent;
  state.counters["waiting_page_wakeups_per_s"] = idle.wakeupsPerSecond;
}
BENCHMARK(BM_WaitingPageSilent)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  xvfbtest::Server x;
  if (!x.Ok()) {
    std::fprintf(stderr, "real-window benchmark skipped: %s\n", x.Error().c_str());
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
