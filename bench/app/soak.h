// What the soaks of the game under Xvfb share: their settings from the environment, busy loops
// beside them, and the game started with a home of its own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace soak {

inline int FromEnvironment(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Processes that only spin, ended by their ids when the soak is done.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
        _exit(127);
      }
      if (pid > 0) m_Pids.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : m_Pids) kill(pid, SIGKILL);
    for (pid_t pid : m_Pids) waitpid(pid, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> m_Pids;
};

// `program` (the game) with a home of its own and its error output kept in `log`; `environment`,
// where given, changes the child's environment further before the start.
inline pid_t Launch(const std::string& program, const std::filesystem::path& home, const std::filesystem::path& log,
                    const std::function<void()>& environment = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    unsetenv("VARN_BACKEND");
    if (environment) environment();
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace soak
