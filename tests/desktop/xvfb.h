// A private X server for real-window tests: Xvfb on a display it picks free, the X tools run against
// it, screen read-back through ImageMagick's import, and the fixture that starts the server and
// the SDL backend on it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_backend.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARN_TEST_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VARN_TEST_LSAN 1
#endif
#ifdef VARN_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace xvfbtest {

// The X and D-Bus client libraries keep allocations for the life of the process; a real-window
// test holds one of these from before its backend starts until after it has gone, and the leak
// check is left to the headless tests, which run the same engine code.
struct LeakCheckOff {
#ifdef VARN_TEST_LSAN
  LeakCheckOff() {
    __lsan_disable();
  }
  ~LeakCheckOff() {
    __lsan_enable();
  }
#else
  LeakCheckOff() {}
  ~LeakCheckOff() {}
#endif
};

// The limit of a wait for something the test has set going (a window to show, an input to take
// effect): long enough for a starved machine, and reached only when the thing never comes.
constexpr std::chrono::seconds kPatience{30};

inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its standard output, and whether it exited with 0.
inline bool Run(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  std::string text;
  std::array<char, 512> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
  const int status = pclose(p);
  if (out) *out = text;
  return status == 0;
}

// The X servers this program has running, so that none outlives it however it ends: the
// destructor of their Server on a normal end or a failed assertion; an exit handler when the
// program calls exit (Xlib's default handler does so on an X error) with the Server never
// destroyed; a handler of the signals that end a program (termination, interrupt, abort, a
// fault), which ends the servers and then lets the signal take its course; and for a program
// killed outright, the server's own request to the kernel to be ended with its parent. The
// handlers do only what a signal handler may: kill, waitpid and nanosleep over a fixed table.
class ServerRegistry {
 public:
  static void Add(pid_t server) {
    InstallOnce();
    for (auto& slot : Slots()) {
      pid_t none = 0;
      if (slot.compare_exchange_strong(none, server)) return;
    }
  }
  static void Remove(pid_t server) {
    for (auto& slot : Slots()) {
      pid_t expected = server;
      if (slot.compare_exchange_strong(expected, 0)) return;
    }
  }
  // Ends the server: a termination, then a kill if it has not gone within two seconds; reaped.
  static void End(pid_t server) {
    kill(server, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(server, nullptr, WNOHANG) != 0) return;  // reaped, or not ours to reap
      const timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  }
  // Ends every server still running, in the process that started them (a forked child that
  // ends inherits the handlers, and must leave its parent's servers alone).
  static void EndAll() {
    if (getpid() != Owner()) return;
    for (auto& slot : Slots()) {
      const pid_t server = slot.exchange(0);
      if (server > 0) End(server);
    }
  }

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  static std::array<std::atomic<pid_t>, 16>& Slots() {
    static std::array<std::atomic<pid_t>, 16> slots{};
    return slots;
  }
  static pid_t& Owner() {
    static pid_t owner = 0;
    return owner;
  }
  static std::array<struct sigaction, std::size(kSignals)>& Previous() {
    static std::array<struct sigaction, std::size(kSignals)> previous{};
    return previous;
  }
  static void OnSignal(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    EndAll();
    errno = saved;
    // Then the signal as it was handled before: the earlier handler (a sanitizer's report), or
    // the default action once this handler returns.
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      if (kSignals[i] != sig) continue;
      const struct sigaction& before = Previous()[i];
      sigaction(sig, &before, nullptr);
      if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
      } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
      } else {
        raise(sig);
      }
      return;
    }
  }
  static void InstallOnce() {
    static const bool installed = [] {
      Owner() = getpid();
      std::atexit(&EndAll);
      for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_sigaction = &OnSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i], nullptr, &Previous()[i]);
        // A signal the program ignores stays ignored.
        if (!(Previous()[i].sa_flags & SA_SIGINFO) && Previous()[i].sa_handler == SIG_IGN) continue;
        sigaction(kSignals[i], &action, nullptr);
      }
      return true;
    }();
    (void)installed;
  }
};

class Server {
 public:
  // Starts Xvfb; on failure Error() says why and the test skips. With `resets`, the server resets
  // when its last client goes, as a plain Xvfb does (a benchmark's start that meets such a reset).
  explicit Server(bool resets = false) {
    // ctest runs every test without the xserver label with VARN_TEST_XSERVER=0, and fails the
    // one that prints this line: a real-window test must be named so that it gets the label
    // (see varn_test in cmake/varn.cmake), or its X server's races would fail CI with no retry.
    if (const char* label = std::getenv("VARN_TEST_XSERVER"); label && std::string(label) == "0")
      std::fprintf(stderr,
                   "xvfbtest: this test started an X server without the xserver label; begin its suite's "
                   "name with Xvfb\n");
    for (const char* tool : {"Xvfb", "xdotool", "import", "xdpyinfo"}) {
      if (!HaveTool(tool)) {
        m_Error = std::string(tool) + " is not installed";
        m_Missing = true;
        return;
      }
    }
    // Xvfb picks a free display itself and writes its number to a pipe once it listens: tests
    // started at once cannot take the same number (a number chosen here could be taken between
    // the look and the server's start, and the check would then reach the other test's server).
    int number[2];
    if (pipe(number) != 0) {
      m_Error = "no pipe for Xvfb's display number";
      return;
    }
    const std::string fd = std::to_string(number[1]);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // Ended with the thread that started it, should this program be killed outright. The
      // servers are started on the test's main thread, which lives as long as the program.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      close(number[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      // -noreset: an X server resets when its last client goes, and the check below is its first
      // client; a connection made while the server resets (the test's, a moment later, on a busy
      // machine) is refused.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac",
             resets ? static_cast<char*>(nullptr) : "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(number[1]);
    if (pid > 0) {
      ServerRegistry::Add(pid);
      // The number, then xdpyinfo's answer; waited for as long as a starved server may take.
      std::string text;
      const auto until = std::chrono::steady_clock::now() + kPatience;
      while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{number[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        const ssize_t n = read(number[0], buf, sizeof buf);
        if (n <= 0) break;  // the server ended without a number
        text.append(buf, size_t(n));
      }
      if (text.find('\n') != std::string::npos) {
        m_Display = ":" + std::to_string(std::atoi(text.c_str()));
        if (Run("timeout " + std::to_string(kPatience.count()) + " xdpyinfo -display " + m_Display +
                " >/dev/null 2>&1"))
          m_Pid = pid;
      }
      if (m_Pid <= 0) {
        ServerRegistry::Remove(pid);
        ServerRegistry::End(pid);
      }
    }
    close(number[0]);
    if (m_Pid <= 0) {
      m_Error = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", m_Display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL's own software renderer: the same pixels on every machine, and no GL driver that
    // is loaded and unloaded behind the test's back.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  }

  ~Server() {
    if (m_Pid > 0) {
      ServerRegistry::Remove(m_Pid);
      ServerRegistry::End(m_Pid);
    }
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  const std::string& Error() const { return m_Error; }
  // The machine lacks a tool the real-window tests need: they are skipped. A server that could
  // have started and did not is a failure (and the test's second run), never a skip that hides it.
  bool Missing() const { return m_Missing; }
  bool Ok() const { return m_Pid > 0; }
  const std::string& Display() const { return m_Display; }
  pid_t Pid() const { return m_Pid; }

  // xdotool against this display.
  bool Tool(const std::string& args, std::string* out = nullptr) const {
    return Run("timeout 10 xdotool " + args + " 2>/dev/null", out);
  }

  // The window that has the keyboard; 0 when it cannot be read.
  unsigned long FocusedWindow() const {
    std::string out;
    if (!Tool("getwindowfocus -f", &out)) return 0;
    return std::strtoul(out.c_str(), nullptr, 10);
  }

  // The window with this name, waited for with --sync (bounded by timeout); 0 when none.
  unsigned long FindWindow(const std::string& name) const {
    std::string out;
    if (!Run(
            "timeout " + std::to_string(kPatience.count()) + " xdotool search --sync --name '" + name + "' 2>/dev/null",
            &out))
      return 0;
    return std::strtoul(out.c_str(), nullptr, 10);
  }

  // The window with exactly this name as xwininfo sees it right now (SDL's own message box
  // windows are not found by xdotool's search); 0 when there is none.
  unsigned long FindWindowNow(const std::string& name) const {
    std::string out;
    if (!Run("xwininfo -display " + m_Display + " -name '" + name + "' 2>/dev/null", &out)) return 0;
    const size_t at = out.find("Window id: ");
    return at == std::string::npos ? 0 : std::strtoul(out.c_str() + at + 11, nullptr, 16);
  }

  // The window's width and height as xdotool reads them (a menu strip included); false when they
  // cannot be read. The tool's own text goes to *text, for a failure message.
  bool WindowSize(unsigned long window, int& width, int& height, std::string* text = nullptr) const {
    std::string out;
    const bool ran = Tool("getwindowgeometry " + std::to_string(window), &out);
    if (text) *text = out;
    const size_t at = out.find("Geometry: ");
    return ran && at != std::string::npos && std::sscanf(out.c_str() + at, "Geometry: %dx%d", &width, &height) == 2;
  }

  // The window's pixels as rows of R, G, B; empty on failure.
  std::vector<uint8_t> Capture(unsigned long window, int width, int height) const {
    char path[] = "/tmp/varn-xvfb-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    std::vector<uint8_t> pixels;
    if (Run("timeout 10 import -display " + m_Display + " -window " + std::to_string(window) + " -depth 8 rgb:" + path +
            " 2>/dev/null")) {
      std::ifstream in(path, std::ios::binary);
      pixels.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::remove(path);
    if (pixels.size() != size_t(width) * size_t(height) * 3) pixels.clear();
    return pixels;
  }

 private:
  std::string m_Display;
  std::string m_Error;
  bool m_Missing = false;
  pid_t m_Pid = -1;
};

// With VARN_XVFB_DUMP set to a folder, captures are kept there as PPM files for a look.
inline void Dump(const std::string& name, const std::vector<uint8_t>& pixels, int width, int height) {
  const char* dir = std::getenv("VARN_XVFB_DUMP");
  if (!dir || pixels.empty()) return;
  std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
}

struct Rgb {
  int r, g, b;
};

inline Rgb At(const std::vector<uint8_t>& pixels, int width, int x, int y) {
  const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
  return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
}

inline bool Near(Rgb c, int r, int g, int b, int tol = 24) {
  return std::abs(c.r - r) < tol && std::abs(c.g - g) < tol && std::abs(c.b - b) < tol;
}

// Polls `done` until it holds or the limit passes; whether it held.
template <typename Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit = kPatience) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return true;
}

// Waits until the window is shown and drawn: its picture holds more than one colour (a message
// box its face, text and buttons). A box's window has its name from its creation, before the box
// has placed, sized and shown it; drawn, its wait for an answer has begun.
inline bool WaitDrawn(const Server& x, unsigned long window, std::chrono::milliseconds limit = kPatience) {
  return WaitUntil(
      [&] {
        int width = 0, height = 0;
        if (!x.WindowSize(window, width, height) || width <= 0 || height <= 0) return false;
        const std::vector<uint8_t> shot = x.Capture(window, width, height);
        return shot.size() >= 3 && std::any_of(shot.begin(), shot.end(), [&](uint8_t c) { return c != shot[0]; });
      },
      limit);
}

// What a dialog procedure or window saw, shared with the thread that plays the user: that thread
// waits on it for the effect of each input before it sends the next, instead of guessing a time.
class Seen {
 public:
  void Add(std::string what) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Items.push_back(std::move(what));
  }
  std::vector<std::string> Items() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Items;
  }
  size_t Count() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Items.size();
  }
  // Whether an item equal to `what` came after the first `from` (bounded wait).
  bool WaitFor(const std::string& what, size_t from = 0, std::chrono::milliseconds limit = kPatience) const {
    return WaitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(m_Lock);
          for (size_t i = from; i < m_Items.size(); ++i)
            if (m_Items[i] == what) return true;
          return false;
        },
        limit);
  }
  // Whether there are `count` items at least (bounded wait).
  bool WaitForCount(size_t count, std::chrono::milliseconds limit = kPatience) const {
    return WaitUntil([&] { return Count() >= count; }, limit);
  }
  std::string Text() const {
    std::string all;
    for (const std::string& s : Items()) all += s + "; ";
    return all;
  }

 private:
  mutable std::mutex m_Lock;
  std::vector<std::string> m_Items;
};

// ImGui's light style marks the menu item or button under the pointer with a strong blue ground.
inline bool HoverBlue(Rgb c) {
  return c.b > 200 && c.b > c.r + 80;
}

// How many pixels of the rectangle [x0, x1) x [y0, y1) of a capture `width` wide hold `pred`.
template <typename Pred>
int CountIn(const std::vector<uint8_t>& shot, int width, int x0, int y0, int x1, int y1, Pred pred) {
  int n = 0;
  if (shot.empty()) return 0;
  const int height = int(shot.size() / (size_t(width) * 3));
  for (int y = std::max(0, y0); y < std::min(y1, height); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, width); ++x) n += pred(At(shot, width, x, y)) ? 1 : 0;
  return n;
}

// Pumps the window until `done` holds or the time is up; collects every event.
template <typename Pred>
bool PumpUntil(platform::Window& w, std::vector<platform::Event>& events, Pred done,
               int ms = int(std::chrono::milliseconds(kPatience).count())) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    platform::Event e;
    while (w.PollEvent(e)) events.push_back(e);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Pumps the window until a pointer move over its picture, sent now, has come through: the server
// hands a window its events in order, so all it sent before (a new size or place, a close box)
// has been read as well. (cx, cy) is a point of the window over the picture.
inline bool PumpPastServer(const Server& x, platform::Window& w, unsigned long id, std::vector<platform::Event>& events,
                           int cx, int cy) {
  // Two points, so that the pointer moves even if it stood on one of them already.
  const size_t from = events.size();
  const std::string window = "mousemove --window " + std::to_string(id) + " ";
  if (!x.Tool(window + std::to_string(cx + 5) + " " + std::to_string(cy) + " " + window + std::to_string(cx) + " " +
              std::to_string(cy)))
    return false;
  return PumpUntil(w, events, [&] {
    for (size_t i = from; i < events.size(); ++i)
      if (events[i].type == platform::EventType::MouseMove) return true;
    return false;
  });
}

// In a real-window test or its SetUp: skips where the machine lacks the tools (Missing), and fails
// where the X server could have started and did not.
#define VARN_REQUIRE_XSERVER(server)                                                            \
  do {                                                                                          \
    if (!(server).Ok()) {                                                                       \
      if ((server).Missing()) GTEST_SKIP() << "real-window test skipped: " << (server).Error(); \
      FAIL() << (server).Error();                                                               \
    }                                                                                           \
  } while (0)

// A real-window test: a private Xvfb (x) and the SDL backend on it, installed (b), without
// audio. The test is skipped with the reason where the server cannot start (no Xvfb here), and
// fails where SDL cannot open the server that started.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    VARN_REQUIRE_XSERVER(x);
    platform::sdl::Options options;
    options.audioSampleRate = 0;
    b = platform::sdl::CreateBackend(options);
    if (!b) FAIL() << "SDL could not open the X server that started (the backend logged why)";
    b->Install();
  }

  Server x;
  std::unique_ptr<platform::Backend> b;  // goes before the server
};

}  // namespace xvfbtest
