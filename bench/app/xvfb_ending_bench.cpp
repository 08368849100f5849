// The game's executable under a private Xvfb, ended by SIGTERM: the time from the signal to the
// process's end with a box standing after the tear-down (a start without game data), with a box
// coming up during the quit (the save file taken away during play), and on a page of the story.
// Each run checks the exit status too. Run it without arguments, and once more beside busy loops
// for the figures under load; it starts and ends its own X server.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/varn_process.h"
#include "tests/desktop/xvfb.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the names in the headers above.
#include "bench/app/xprobe.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

xvfbtest::Server* g_X = nullptr;
xvfbbench::XProbe* g_Probe = nullptr;
// A copy of the game with no data beside it.
std::string g_NoDataGame;

// Polls `ready` every 10 ms until it holds or the time is up.
bool WaitFor(const std::function<bool()>& ready, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

fs::path SaveFile(const xvfbbench::VarnProcess& game) {
  return game.home / "Documents" / "quillbrook" / "varn_trial" / "save.dat";
}

// Sends SIGTERM and waits for the end: the seconds it took, and the exit status (-1 when it did
// not end within 20 s, or not by exit).
double TimeTermination(xvfbbench::VarnProcess& game, int& code) {
  const auto start = Clock::now();
  kill(game.pid, SIGTERM);
  int status = 0;
  code = -1;
  while (Clock::now() - start < 20s) {
    if (waitpid(game.pid, &status, WNOHANG) == game.pid) {
      game.pid = -1;
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the game once per iteration, brings it where `arrange` says (false: it never got there),
// and times its termination, which must end it with `expected`. Median and longest go to the
// counters.
void TimeEndings(benchmark::State& state, const std::string& tag, const std::string& program, int expected,
                 const std::function<bool(xvfbbench::VarnProcess&)>& arrange) {
  if (!g_X->Ok() || !g_Probe->Ok()) {
    state.SkipWithError(("no Xvfb: " + g_X->Error()).c_str());
    return;
  }
  std::vector<double> times;
  int n = 0;
  for (auto _ : state) {
    xvfbbench::VarnProcess game(tag + std::to_string(n++), {}, program);
    if (!arrange(game)) {
      state.SkipWithError("the game never got where the signal was to come");
      return;
    }
    int code = -1;
    const double seconds = TimeTermination(game, code);
    if (code != expected) {
      state.SkipWithError(("the game ended with " + std::to_string(code) + " after " + std::to_string(seconds) +
                           " s instead of " + std::to_string(expected))
                              .c_str());
      return;
    }
    times.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  std::sort(times.begin(), times.end());
  if (times.empty()) return;
  state.counters["median_ms"] = 1000.0 * times[times.size() / 2];
  state.counters["max_ms"] = 1000.0 * times.back();
}

// A start without game data: the signal while its box stands, after the tear-down.
void BM_SignalOverTheMissingDataBox(benchmark::State& state) {
  TimeEndings(state, "-nodata", g_NoDataGame, 1, [](xvfbbench::VarnProcess&) {
    if (!WaitFor([] { return g_Probe->FindMapped("\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC") != 0; }, 20s)) return false;
    std::this_thread::sleep_for(200ms);
    return true;
  });
}
BENCHMARK(BM_SignalOverTheMissingDataBox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The save file replaced by a folder once the run has read it: the signal's quit cannot save, and
// the box that says so comes up during the quit.
void BM_SignalWithAQuitThatCannotSave(benchmark::State& state) {
  TimeEndings(state, "-nosave", std::string(), 1, [](xvfbbench::VarnProcess& game) {
    const fs::path save = SaveFile(game);
    if (!WaitFor([&] { return fs::exists(save); }, 30s)) return false;
    std::this_thread::sleep_for(1s);
    std::error_code error;
    fs::remove(save, error);
    return fs::create_directory(save, error);
  });
}
BENCHMARK(BM_SignalWithAQuitThatCannotSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The first page of the story, reached with a click on the title's new-game button.
void BM_SignalDuringPlay(benchmark::State& state) {
  TimeEndings(state, "-play", std::string(), 0, [](xvfbbench::VarnProcess& game) {
    if (!WaitFor([&] { return fs::exists(SaveFile(game)); }, 30s)) return false;
    Window id = 0;
    if (!WaitFor([&] { return (id = g_Probe->FindMapped("Lanternfall")) != 0; }, 10s)) return false;
    int w = 0, h = 0;
    g_Probe->Size(id, w, h);
    const int strip = h - 600;
    // The message window's blue across the lower picture, which the title does not have.
    const auto onPage = [&] {
      const long p = g_Probe->Pixel(id, 400, strip + 560);
      return p >= 0 && (p & 0xFF) > 150 && (p & 0xFF) > ((p >> 16) & 0xFF) + 60;
    };
    xvfbbench::ClickPipe clicks;
    const std::string button = "mousemove --window " + std::to_string(id) + " 643 " + std::to_string(strip + 329);
    const auto deadline = Clock::now() + 40s;
    while (!onPage() && Clock::now() < deadline) {
      clicks.Send(button);
      std::this_thread::sleep_for(100ms);
      clicks.Send("click 1");
      WaitFor(onPage, 1s);
    }
    if (!onPage()) return false;
    std::this_thread::sleep_for(1s);
    return true;
  });
}
BENCHMARK(BM_SignalDuringPlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  xvfbtest::Server x;
  g_X = &x;
  xvfbbench::XProbe probe(x.Ok() ? x.Display() : std::string());
  g_Probe = &probe;
  const fs::path copy = fs::temp_directory_path() / ("varn-ending-bench-" + std::to_string(getpid()));
  fs::create_directories(copy / "bin");
  fs::copy_file(fs::path(VARN_BINARY_DIR) / "bin" / "varn", copy / "bin" / "varn");
  g_NoDataGame = (copy / "bin" / "varn").string();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(copy);
  return 0;
}
