// The game as a process on the headless backend (VARN_BACKEND=headless): what it writes to
// standard error with and without the debug level.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("varn-process-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
  }
  void TearDown() override { fs::remove_all(home); }

  // Runs program with one option (or none) until it ends by itself, or until the termination
  // signal `endAfter` from its start; its exit status (-1 when it did not exit), its stderr in err.
  int Run(const fs::path& program, const char* option, std::chrono::milliseconds endAfter, std::string& err) {
    const fs::path errFile = home / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      // The instance lock of its own, so that another test's game does not make it a second one.
      setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      setenv("VARN_BACKEND", "headless", 1);
      if (!freopen(errFile.c_str(), "w", stderr)) _exit(126);
      execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    bool ended = false;
    const auto start = std::chrono::steady_clock::now();
    while (!ended && std::chrono::steady_clock::now() - start < endAfter) {
      std::this_thread::sleep_for(20ms);
      ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
      kill(pid, SIGTERM);
      for (int i = 0; i < 500 && !ended; ++i) {
        std::this_thread::sleep_for(20ms);
        ended = waitpid(pid, &status, WNOHANG) == pid;
      }
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    }
    std::ifstream in(errFile);
    err.assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path home;
};

// Debugger text ("DirectX=800" first) reaches stderr only with -D; a termination signal ends the
// game quietly with 0 either way.
TEST_F(Process, StandardErrorStaysQuietWithoutTheDebugLevel) {
  const fs::path game = fs::path(VARN_BINARY_DIR) / "bin" / "varn";
  std::string err;
  EXPECT_EQ(Run(game, nullptr, 1500ms, err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(Run(game, "-D", 1500ms, err), 0);
  EXPECT_NE(err.find("DirectX=800"), std::string::npos) << err;
}

}  // namespace
