// The real-window harness itself: an X server a test starts ends with the test program, however
// that program ends (a normal end, a failed assertion, exit from Xlib's handler of an X error, a
// termination, an interrupt, an abort, a fault, or a kill), seen by running this program as a
// child that starts a server and ends as it is told.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "xvfb.h"

// Makes the X error of a request about a window already destroyed, under Xlib's own handler,
// which ends the program; false when it could not.
bool EndWithAnXError(const std::string& display);

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The child's part, run only by the test below (the suite's name keeps it out of ctest's list):
// starts a server, prints its process id, and ends as VARN_XVFB_END says.
TEST(XvfbChildProgram, EndsAsTold) {
  const char* how = std::getenv("VARN_XVFB_END");
  if (!how) GTEST_SKIP() << "run by XvfbHarness only";
  xvfbtest::Server x;
  if (!x.Ok()) {
    std::printf("%s %s\n", x.Missing() ? "xvfb-missing" : "xvfb-none", x.Error().c_str());
    std::fflush(stdout);
    return;
  }
  std::printf("xvfb-pid %d\n", int(x.Pid()));
  std::fflush(stdout);
  const std::string end = how;
  if (end == "assertion") FAIL() << "as told";
  if (end == "xerror" && !EndWithAnXError(x.Display())) FAIL() << "no X error ended the program";
  if (end == "abort") std::abort();
  if (end == "fault") std::raise(SIGSEGV);
  if (end == "wait") {
    // Until the test's signal comes; bounded, should it never come.
    const auto until = Clock::now() + 60s;
    while (Clock::now() < until) std::this_thread::sleep_for(10ms);
  }
}

// Whether the process has ended: gone, or a zombie nobody has reaped yet.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(XvfbHarness, EveryXServerEndsWithItsTestProgram) {
  struct Case {
    const char* end;  // what the child does once its server runs
    int signal;       // sent by this test, or 0
    bool signalled;   // the child dies of a signal rather than exiting
    bool reaped;      // the program itself ends the server before it has gone
  };
  const Case cases[] = {
      {"normal", 0, false, true},    {"assertion", 0, false, true},  {"xerror", 0, false, true},
      {"wait", SIGTERM, true, true}, {"wait", SIGINT, true, true},   {"abort", 0, true, true},
      {"fault", 0, true, true},      {"wait", SIGKILL, true, false},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.end) + (c.signal ? " " + std::to_string(c.signal) : "");
    SCOPED_TRACE(name);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      close(out[1]);
      setenv("VARN_XVFB_END", c.end, 1);
      execl("/proc/self/exe", "desktop_tests", "--gtest_filter=XvfbChildProgram.EndsAsTold",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The child's output until it names its server (bounded: a starved server starts slowly).
    std::string text;
    const auto until = Clock::now() + 60s;
    size_t at = std::string::npos;
    while (Clock::now() < until && (at = text.find("xvfb-")) == std::string::npos) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
    if (at == std::string::npos) at = text.find("xvfb-");
    pid_t server = 0;
    if (at != std::string::npos) server = std::atoi(text.c_str() + at + 9);
    if (c.signal && server > 0) kill(child, c.signal);
    int status = 0;
    const auto reapUntil = Clock::now() + 60s;
    while (waitpid(child, &status, WNOHANG) == 0 && Clock::now() < reapUntil) std::this_thread::sleep_for(10ms);
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the child did not end";
    }
    // The rest of what the child said (Xlib's report of the error, for one).
    for (char buf[512]; Clock::now() < until;) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) break;
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
    close(out[0]);
    if (text.find("xvfb-missing") != std::string::npos) GTEST_SKIP() << "real-window test skipped: " << text;
    ASSERT_GT(server, 0) << "the child named no server: " << text;

    const std::string end = c.end;
    if (end == "xerror") {
      EXPECT_NE(text.find("BadWindow"), std::string::npos) << "Xlib's handler ended the program: " << text;
    }
    if (c.signalled) {
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
          << "the signal still ends the program (a sanitizer reports a fault and exits): status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0) == (end == "normal")) << "status " << status;
    }
    if (c.signal && c.signal != SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    }

    if (c.reaped) {
      // Ended and reaped by the program before it went.
      EXPECT_TRUE(Ended(server)) << "the X server " << server << " outlived its program";
    } else {
      // Killed outright, the program can do nothing: the server is ended with it, soon.
      const auto goneUntil = Clock::now() + 20s;
      while (!Ended(server) && Clock::now() < goneUntil) std::this_thread::sleep_for(20ms);
      EXPECT_TRUE(Ended(server)) << "the X server " << server << " outlived its killed program";
    }
    if (!Ended(server)) kill(server, SIGKILL);
  }
}

}  // namespace
