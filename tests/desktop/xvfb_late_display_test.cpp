// Real-window test of the backend's start on a display that does not answer yet, as a plain X
// server refuses connections while it resets (whenever its last client goes): the backend waits
// for it and opens its window there, and never runs on in SDL's driver that draws into memory,
// where the game would go on with its window on no screen.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/sdl/sdl_backend.h"
#include "tests/envscope.h"
#include "xvfb.h"

namespace {

using namespace std::chrono_literals;

// A display number no server holds now.
int FreeDisplay() {
  for (int n = 600 + getpid() % 100;; ++n)
    if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
        !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
      return n;
}

TEST(XvfbLateDisplay, TheWindowWaitsForItsDisplayAndNeverRunsUnseen) {
  if (!xvfbtest::HaveTool("Xvfb")) GTEST_SKIP() << "real-window test skipped: no Xvfb";
  xvfbtest::LeakCheckOff leakCheckOff;
  const std::string display = ":" + std::to_string(FreeDisplay());
  EnvScope named("DISPLAY", display.c_str());
  EnvScope driver("SDL_VIDEODRIVER", nullptr);  // chosen by SDL, as on a player's desktop
  EnvScope wayland("WAYLAND_DISPLAY", nullptr);
  pid_t server = -1;
  std::thread late([&] {
    std::this_thread::sleep_for(1s);
    server = fork();
    if (server == 0) {
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (server > 0) xvfbtest::ServerRegistry::Add(server);
  });
  platform::sdl::Options options;
  options.audioSampleRate = 0;
  std::unique_ptr<platform::Backend> b = platform::sdl::CreateBackend(options);
  late.join();
  ASSERT_NE(b, nullptr) << "no backend on the display that came a second late";
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  b.reset();
  if (server > 0) {
    xvfbtest::ServerRegistry::Remove(server);
    xvfbtest::ServerRegistry::End(server);
  }

  // With no display named at all, a backend that shows nothing is none.
  EnvScope none("DISPLAY", nullptr);
  b = platform::sdl::CreateBackend(options);
  const char* chosen = b ? SDL_GetCurrentVideoDriver() : nullptr;
  EXPECT_TRUE(!b || (std::string(chosen ? chosen : "") != "offscreen" && std::string(chosen ? chosen : "") != "dummy"))
      << "the backend started on SDL's " << chosen << " driver";
}

}  // namespace
