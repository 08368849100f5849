// The quit that closes two boxes in a row, on a busy machine: build/bin/varn under a private Xvfb
// beside ten busy loops, started with はじめから; at the first page Ctrl+Z is answered いいえ, then
// the close box はい (both by a click on the button). Each run's exit status, the X error the game
// printed if any, and what save.dat holds after it (the read-page flags set, and whether the album
// holds H01, the first page's picture) are printed; the counters give the runs that ended with 0
// and those whose global data was written. VARN_SOAK_RUNS (20) and VARN_SOAK_BUSY (10) change
// the number of runs and of busy loops.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/app/quit_run.h"
#include "bench/app/soak.h"

bool SendCloseBox(const std::string& display, unsigned long window);

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using soak::BusyLoops;
using soak::FromEnvironment;

// The game with a home of its own and its error output kept in `log`.
pid_t Launch(const fs::path& home, const fs::path& log) {
  return soak::Launch(std::string(VARN_BINARY_DIR) + "/bin/varn", home, log);
}

// The X error the log names, with the request that failed, or empty.
std::string XErrorLine(const fs::path& log) {
  std::ifstream in(log);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.find("X Error") != std::string::npos) out = line;
    if (!out.empty() && line.find("Major opcode") != std::string::npos) return out + ";" + line;
  }
  return out;
}

struct Run {
  std::string reached;  // the last step reached, where the run stopped early
  std::string status = "-";
  std::string xerror;
  int readFlags = -1;
  bool h01 = false;
  bool exited0 = false;
};

Run OneRun(int n) {
  Run run;
  xvfbtest::Server x;
  if (!x.Ok()) {
    run.reached = "no Xvfb: " + x.Error();
    return run;
  }
  const fs::path home =
      fs::temp_directory_path() / ("varn-quit-soak-" + std::to_string(getpid()) + "-" + std::to_string(n));
  fs::remove_all(home);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  const fs::path log = home / "varn.log";
  pid_t pid = Launch(home, log);
  quitrun::Route route(x);
  const auto step = [&] {
    if (!route.FindGame()) return std::string("no game window");
    if (!route.StartToFirstPage()) return std::string("no first page");
    route.Keys("ctrl+z");
    const unsigned long back = route.WaitForBox("確認");
    if (!back) return std::string("no box for Ctrl+Z");
    if (!route.ClickBox("確認", back, false)) return std::string("the Ctrl+Z box stayed");
    std::this_thread::sleep_for(100ms);
    unsigned long close = 0;
    for (int i = 0; i < 50 && !close; ++i) {
      SendCloseBox(x.Display(), route.Window().id);
      close = route.WaitForBox("終了", 200ms);
    }
    if (!close) return std::string("no close box");
    return route.ClickBox("終了", close, true) ? std::string() : std::string("the close box stayed");
  };
  run.reached = step();
  if (const auto status = quitrun::WaitExit(pid, 15s)) {
    run.status = quitrun::DescribeStatus(*status);
    run.exited0 = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    pid = -1;
  } else {
    run.status = "still running";
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  run.xerror = XErrorLine(log);
  if (const auto save = quitrun::ReadSave(home / "Documents" / "quillbrook" / "varn_trial" / "save.dat")) {
    run.readFlags = save->readFlags;
    run.h01 = save->HasAlbum("H01");
  }
  fs::remove_all(home);
  return run;
}

void BM_QuitUnderLoad(benchmark::State& state) {
  const int runs = FromEnvironment("VARN_SOAK_RUNS", 20);
  int exited0 = 0, written = 0;
  for (auto _ : state) {
    BusyLoops busy(FromEnvironment("VARN_SOAK_BUSY", 10));
    std::printf("%4s  %-14s %10s  %-4s  %s\n", "run", "status", "read flags", "H01", "notes");
    for (int n = 1; n <= runs; ++n) {
      const Run r = OneRun(n);
      exited0 += r.exited0;
      written += r.readFlags > 0 && r.h01;
      std::printf("%4d  %-14s %10s  %-4s  %s%s%s\n", n, r.status.c_str(),
                  r.readFlags < 0 ? "no data" : std::to_string(r.readFlags).c_str(), r.h01 ? "yes" : "no",
                  r.reached.c_str(), r.reached.empty() || r.xerror.empty() ? "" : "; ", r.xerror.c_str());
      std::fflush(stdout);
    }
  }
  state.counters["runs"] = runs;
  state.counters["exit_0"] = exited0;
  state.counters["data_written"] = written;
}

BENCHMARK(BM_QuitUnderLoad)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
