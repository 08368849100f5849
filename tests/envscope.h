// An environment variable set (or unset) for a scope, with what stood before put back at its end,
// so that a test leaves the process's environment as it found it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class EnvScope {
 public:
  // Sets name to value, or unsets it where value is null.
  EnvScope(const char* name, const char* value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvScope() {
    if (m_Old)
      ::setenv(m_Name, m_Old->c_str(), 1);
    else
      ::unsetenv(m_Name);
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* m_Name;
  std::optional<std::string> m_Old;
};
