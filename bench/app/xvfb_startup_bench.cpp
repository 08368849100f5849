// The game's executable under a private Xvfb: from exec to its first presented frame (the window
// found with its menu bar drawn), from the brand logo's last frame to the title's first, its peak
// resident size and its processor use while the title waits for input (10 s). Run it without
// arguments; it starts and ends its own X server.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

using Game = xvfbbench::VarnProcess;

bool Light(xvfbtest::Rgb c) {
  return c.r > 150 && c.g > 150 && c.b > 150;
}

xvfbtest::Server* g_X = nullptr;

xvfbbench::XProbe* g_Probe = nullptr;

// Waits for the game's window and its first frame: the menu bar drawn in its strip. The window
// and its pixel are read straight from the X server every millisecond, and its size again with
// every look, as the window takes its final size once shown.
bool FirstFrame(const Game&) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  Window id = 0;
  while (Clock::now() < deadline) {
    if (!id) id = g_Probe->FindMapped("Lanternfall");
    int w = 0, h = 0;
    if (id && g_Probe->Size(id, w, h) && w > 200 && h > 600) {
      const long pixel = g_Probe->Pixel(id, w - 200, (h - 600) / 2);
      if (pixel >= 0 && Light(xvfbtest::Rgb{int(pixel >> 16) & 0xFF, int(pixel >> 8) & 0xFF, int(pixel) & 0xFF}))
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// False, with the benchmark skipped, when there is no X server to run the game on.
bool XReady(benchmark::State& state) {
  if (g_X->Ok() && g_Probe->Ok()) return true;
  state.SkipWithError(("no Xvfb: " + g_X->Error()).c_str());
  return false;
}

// Starts the game once per iteration and times each start with `measure`: its seconds, or nothing
// (with `error` set) when what it waits for never came. The median goes to the counters: on a
// machine shared with other work a few slow starts pull the mean up.
template <typename Measure>
void TimeStarts(benchmark::State& state, const std::string& tag, Measure measure) {
  if (!XReady(state)) return;
  int n = 0;
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    Game game(tag + std::to_string(n++));
    std::string error = "the game's first frame never came";
    const std::optional<double> seconds = FirstFrame(game) ? measure(start, error) : std::nullopt;
    if (!seconds) {
      state.SkipWithError(error.c_str());
      return;
    }
    times.push_back(*seconds);
    state.SetIterationTime(std::max(*seconds, 0.0));
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_ms"] = 1000.0 * times[times.size() / 2];
}

void BM_ExecToFirstFrame(benchmark::State& state) {
  TimeStarts(state, "-", [](Clock::time_point start, std::string&) {
    return std::optional<double>(std::chrono::duration<double>(Clock::now() - start).count());
  });
}
BENCHMARK(BM_ExecToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Waits until the band across the picture through the brand's lantern is lit (or dark, with
// `lit` false); the time it was seen so, or nothing when it never was within `limit`.
std::optional<Clock::time_point> WaitBand(Window id, int strip, bool lit, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (g_Probe->AnyLit(id, 0, strip + 248, 800, 4) == lit) return Clock::now();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::nullopt;
}

// The logo fades out to a black frame, its last; the title's fade-in starts with a black frame
// too, and its second frame is the first with the title to see. So the logo's end to the title's
// first frame is from the picture going black to its lighting up again, less one frame.
void BM_LogoEndToTitle(benchmark::State& state) {
  TimeStarts(state, "-logo", [](Clock::time_point, std::string& error) -> std::optional<double> {
    const Window id = g_Probe->FindMapped("Lanternfall");
    int w = 0, h = 0;
    g_Probe->Size(id, w, h);
    const int strip = h - 600;
    const auto logo = WaitBand(id, strip, true, std::chrono::seconds(20));
    const auto logoEnd = logo ? WaitBand(id, strip, false, std::chrono::seconds(20)) : std::nullopt;
    const auto title = logoEnd ? WaitBand(id, strip, true, std::chrono::seconds(20)) : std::nullopt;
    if (!title) {
      error = "the logo or the title never showed";
      return std::nullopt;
    }
    return std::chrono::duration<double>(*title - *logoEnd).count() - 1.0 / 60.0;
  });
}
BENCHMARK(BM_LogoEndToTitle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TitleIdle(benchmark::State& state) {
  if (!XReady(state)) return;
  for (auto _ : state) {
    Game game("-idle");
    if (!FirstFrame(game)) {
      state.SkipWithError("the game's first frame never came");
      return;
    }
    // The brand logo takes about seven seconds; the title is up after it.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long before = game.CpuTicks();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double ticks = double(game.CpuTicks() - before);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_percent_of_a_core"] = 100.0 * ticks / double(sysconf(_SC_CLK_TCK)) / seconds;
    state.counters["peak_rss_kB_at_title"] = double(game.PeakRssKb());
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_TitleIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  xvfbtest::Server x;
  g_X = &x;
  xvfbbench::XProbe probe(x.Ok() ? x.Display() : std::string());
  g_Probe = &probe;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
