// Starts of the game that are clicked at from their first moment: build/bin/varn under a private
// Xvfb, with a save.dat that holds a slot (made once, in-process on the headless backend) copied
// into its save folder, left clicks back to back from a moment before the start over the place
// where the window's picture comes (clear of the title's buttons), through the brand logo to the
// title, and beside them two harness's looks where the pointer is, again and again; the game
// starts from 0 to 400 ms after them.
// Every other start runs beside busy loops, one per core and two more. A start counts as one
// without a window when, 20 seconds after it, the game still runs and no window of its name is
// viewable on the display; for each such start the game's threads (gdb), the server's window
// tree and SDL's own log of its events are kept in VARN_SOAK_KEEP (default /tmp), with the error
// output of a start that ended by itself. The server is a plain Xvfb, which resets when its last
// client goes (each click and each look is a client of its own), and SDL chooses its video driver
// as on a player's desktop. Counters: the starts, the starts without a window, each split into quiet and
// busy. VARN_SOAK_RUNS (300), VARN_SOAK_JOBS (4, starts run side by side, each on its own
// server) and VARN_SOAK_PROGRAM (another build of the game, beside build/bin/varn so that it finds
// the same data) change the soak.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/soak.h"
#include "bench/play/make_save.h"
#include "tests/desktop/xvfb.h"

bool SendCloseBox(const std::string& display, unsigned long window);

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using soak::BusyLoops;
using soak::FromEnvironment;

// The game on `display`, its error output (SDL's event log with it) kept in `log`.
pid_t Launch(const std::string& display, const fs::path& home, const fs::path& log) {
  const char* other = std::getenv("VARN_SOAK_PROGRAM");
  const std::string program = other && *other ? std::string(other) : std::string(VARN_BINARY_DIR) + "/bin/varn";
  return soak::Launch(program, home, log, [&] {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_EVENT_LOGGING", "1", 1);
    // SDL chooses its video driver as on a player's desktop (the server sets x11 for the tests).
    unsetenv("SDL_VIDEODRIVER");
  });
}

bool Running(pid_t pid) {
  return waitpid(pid, nullptr, WNOHANG) == 0;
}

// Whether a window of the game's name stands viewable on the display.
bool WindowViewable(const std::string& display) {
  std::string out;
  xvfbtest::Run("xwininfo -display " + display + " -name 'Lanternfall　体験版' 2>/dev/null", &out);
  return out.find("IsViewable") != std::string::npos;
}

// A look where the pointer is, on the display DISPLAY names: a client that comes and goes at once.
void Look() {
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execlp("xdotool", "xdotool", "getmouselocation", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) waitpid(pid, nullptr, 0);
}

enum class Outcome { Shown, NoWindow, Ended, NoServer };

Outcome OneStart(int n, const fs::path& saves, const fs::path& keep) {
  // A plain Xvfb, which resets when its last client goes: each click below is a client of its own.
  const xvfbtest::Server x(true);
  if (!x.Ok()) return Outcome::NoServer;
  const fs::path home =
      fs::temp_directory_path() / ("varn-start-soak-" + std::to_string(getpid()) + "-" + std::to_string(n));
  fs::remove_all(home);
  const fs::path saveFolder = home / "Documents" / "quillbrook" / "varn_trial";
  fs::create_directories(saveFolder);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  for (const auto& f : fs::directory_iterator(saves)) fs::copy_file(f.path(), saveFolder / f.path().filename());
  const fs::path log = home / "varn.log";
  // The pointer where the centred window's picture will be, 100 pixels below its top.
  std::string geometry;
  int sw = 1280, sh = 1024;
  if (x.Tool("getdisplaygeometry", &geometry)) std::sscanf(geometry.c_str(), "%d %d", &sw, &sh);
  x.Tool("mousemove " + std::to_string(sw / 2) + " " + std::to_string(sh / 2 - 190));
  // From a moment before the start: clicks back to back through the brand logo's fades and hold,
  // and on at the title for a while; and a look for the game's window, again and again, as a
  // harness waits for it. Each is a client of its own, which resets the server as it goes.
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  clients.emplace_back([&] {
    while (Clock::now() - start < 5s) x.Tool("click 1");
  });
  for (int i = 0; i < 2; ++i)
    clients.emplace_back([&] {
      while (Clock::now() - start < 5s) Look();
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(n * 37 % 400));
  const pid_t pid = Launch(x.Display(), home, log);
  for (std::thread& t : clients) t.join();
  bool shown = false;
  while (Clock::now() - start < 20s && Running(pid) && !(shown = WindowViewable(x.Display())))
    std::this_thread::sleep_for(200ms);
  Outcome outcome = shown ? Outcome::Shown : Running(pid) ? Outcome::NoWindow : Outcome::Ended;
  const std::string stem = (keep / ("varn-start-soak-" + std::to_string(n))).string();
  if (outcome == Outcome::NoWindow) {
    xvfbtest::Run("gdb -p " + std::to_string(pid) +
                  " -batch -ex 'thread apply all bt' -ex 'print ((char*(*)(void))SDL_GetCurrentVideoDriver)()' > " +
                  stem + ".gdb 2>&1");
    xvfbtest::Run("xwininfo -display " + x.Display() + " -root -tree > " + stem + ".tree 2>&1");
  }
  if (outcome != Outcome::Shown) {
    std::error_code ec;
    fs::copy_file(log, stem + ".log", fs::copy_options::overwrite_existing, ec);
  }
  if (Running(pid)) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  fs::remove_all(home);
  return outcome;
}

void BM_StartsClickedAtFromTheFirstMoment(benchmark::State& state) {
  const int runs = FromEnvironment("VARN_SOAK_RUNS", 300);
  const int jobs = FromEnvironment("VARN_SOAK_JOBS", 4);
  const fs::path keep = std::getenv("VARN_SOAK_KEEP") ? fs::path(std::getenv("VARN_SOAK_KEEP")) : fs::path("/tmp");
  const fs::path saves = fs::temp_directory_path() / ("varn-start-soak-saves-" + std::to_string(getpid()));
  // The save is made in a child: the in-process game leaves process-wide state behind.
  const pid_t maker = fork();
  if (maker == 0) _exit(playsave::MakeSave(saves) ? 0 : 1);
  int made = -1;
  waitpid(maker, &made, 0);
  if (!WIFEXITED(made) || WEXITSTATUS(made) != 0) {
    state.SkipWithError("no save was made");
    return;
  }
  const int busyLoops = int(std::thread::hardware_concurrency()) + 2;
  int counts[2][4] = {};  // [busy][outcome]
  for (auto _ : state) {
    // Quiet starts first, then the busy ones, `jobs` at a time. Each job is a process of its own:
    // a server sets DISPLAY for the process that starts it, and the tools read it.
    for (int busy = 0; busy < 2; ++busy) {
      BusyLoops loops(busy ? busyLoops : 0);
      const int share = busy ? runs - runs / 2 : runs / 2;
      int fds[2];
      if (pipe(fds) != 0) break;
      std::vector<pid_t> workers;
      for (int j = 0; j < jobs; ++j) {
        const pid_t w = fork();
        if (w == 0) {
          close(fds[0]);
          for (int i = j; i < share; i += jobs) {
            const int n = busy * runs + i + 1;
            const Outcome o = OneStart(n, saves, keep);
            if (o != Outcome::Shown)
              std::printf("start %d (%s): %s\n", n, busy ? "busy" : "quiet",
                          o == Outcome::NoWindow ? "no window after 20 s"
                          : o == Outcome::Ended  ? "ended"
                                                 : "no Xvfb");
            std::fflush(stdout);
            const char c = char(o);
            if (write(fds[1], &c, 1) != 1) break;
          }
          _exit(0);
        }
        if (w > 0) workers.push_back(w);
      }
      close(fds[1]);
      char c = 0;
      while (read(fds[0], &c, 1) == 1) ++counts[busy][int(c) & 3];
      close(fds[0]);
      for (pid_t w : workers) waitpid(w, nullptr, 0);
    }
  }
  fs::remove_all(saves);
  const auto sum = [&](int o) { return counts[0][o] + counts[1][o]; };
  state.counters["starts"] = sum(0) + sum(1) + sum(2);
  state.counters["starts_quiet"] = counts[0][0] + counts[0][1] + counts[0][2];
  state.counters["starts_busy"] = counts[1][0] + counts[1][1] + counts[1][2];
  state.counters["hangs"] = sum(int(Outcome::NoWindow));
  state.counters["hangs_quiet"] = counts[0][int(Outcome::NoWindow)];
  state.counters["hangs_busy"] = counts[1][int(Outcome::NoWindow)];
  state.counters["ended"] = sum(int(Outcome::Ended));
  state.counters["no_server"] = sum(int(Outcome::NoServer));
}

BENCHMARK(BM_StartsClickedAtFromTheFirstMoment)->Iterations(1)->Unit(benchmark::kSecond);

// Close requests from the window's first moment: the window manager's close (WM_DELETE_WINDOW)
// sent first at a time of its own for each start (from the moment the window exists, before it
// is shown, through the brand logo to the title) and again each second until the 「終了」 box
// stands. Counters: the starts, those whose box came within 15 seconds, and the longest time
// from the first request to its box. VARN_CLOSE_RUNS (20) changes the number of starts.
void BM_CloseRequestsFromTheFirstMoment(benchmark::State& state) {
  const int runs = FromEnvironment("VARN_CLOSE_RUNS", 20);
  int boxes = 0;
  double slowest = 0;
  for (auto _ : state) {
    for (int n = 1; n <= runs; ++n) {
      const xvfbtest::Server x;
      if (!x.Ok()) continue;
      const fs::path home = fs::temp_directory_path() / ("varn-close-soak-" + std::to_string(getpid()));
      fs::remove_all(home);
      fs::create_directories(home / "run");
      fs::permissions(home / "run", fs::perms::owner_all);
      const pid_t pid = Launch(x.Display(), home, home / "varn.log");
      const auto start = Clock::now();
      unsigned long window = 0, box = 0;
      int sent = 0;
      auto lastSend = start - 1s;
      // The first request at a time of its own for each start: at the window's first moment,
      // in the brand logo's fades and hold, at the title.
      const auto first = std::chrono::milliseconds((n - 1) * 700 % 9000);
      while (!box && Clock::now() - start < 15s && Running(pid)) {
        if (!window) window = x.FindWindowNow("Lanternfall　体験版");
        if (window && Clock::now() - start >= first && Clock::now() - lastSend >= 1s) {
          sent += SendCloseBox(x.Display(), window);
          lastSend = Clock::now();
        }
        box = x.FindWindowNow("終了");
        if (!box) std::this_thread::sleep_for(20ms);
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (box) {
        ++boxes;
        slowest = std::max(slowest, seconds - std::chrono::duration<double>(first).count());
      }
      std::printf("start %d: first request at %.1f s, %s after %.1f s, %d close requests\n", n,
                  std::chrono::duration<double>(first).count(), box ? "box" : "no box", seconds, sent);
      std::fflush(stdout);
      if (Running(pid)) kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      fs::remove_all(home);
    }
  }
  state.counters["starts"] = runs;
  state.counters["boxes"] = boxes;
  state.counters["slowest_answer_s"] = slowest;
}

BENCHMARK(BM_CloseRequestsFromTheFirstMoment)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
