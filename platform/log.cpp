// The log sink: debugger text goes to stderr as UTF-8 unless a sink is installed.
#include "platform/log.h"

#include <atomic>
#include <cstdio>

#include "platform/utf.h"

namespace platform {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

LogSink& CurrentSink() {
  static LogSink sink;
  return sink;
}

// The innermost live QuietScope on this thread. Each scope keeps the one it replaced in m_Outer,
// so scopes form a stack and must end in the reverse order of their creation.
thread_local QuietScope* t_Quiet = nullptr;
std::atomic<bool> g_Shown{true};

// The installed sink receives every text, whatever the shown switch and the always flag; only the
// stderr path honours them. The sink runs while SinkMutex is held, and that mutex is not
// recursive, so a sink must not itself call DebugOutput, ErrorOutput or SetLogSink.
void Write(std::u16string_view text, bool always) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (CurrentSink()) {
    CurrentSink()(text);
    return;
  }
  if (!always && !g_Shown) return;
  const std::string utf8 = WideToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

}  // namespace

QuietScope::QuietScope() : m_Outer(t_Quiet) {
  t_Quiet = this;
}

QuietScope::~QuietScope() {
  t_Quiet = m_Outer;
  if (m_Noted && m_Outer) m_Outer->m_Noted = true;  // the outer work reported through this one
}

// Only the innermost scope is marked here; its destructor passes the mark outward, so an outer
// scope also learns of reports made inside nested ones.
bool QuietScope::Hold() {
  if (!t_Quiet) return false;
  t_Quiet->m_Noted = true;
  return true;
}

void DebugOutput(std::u16string_view text) {
  if (QuietScope::Hold()) return;
  Write(text, false);
}

void ErrorOutput(std::u16string_view text) {
  if (QuietScope::Hold()) return;
  Write(text, true);
}

// The previous value is returned so that a caller can restore it afterwards.
bool SetDebugOutputShown(bool shown) {
  return g_Shown.exchange(shown);
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  LogSink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

// The lambda captures this, and lines may arrive from any thread, hence the mutex. The destructor
// reinstates the previous sink, so the lambda is never called after this object is gone.
LogCapture::LogCapture() {
  m_Previous = SetLogSink([this](std::u16string_view text) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.emplace_back(text);
  });
}

LogCapture::~LogCapture() {
  SetLogSink(std::move(m_Previous));
}

std::vector<std::u16string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Lines;
}

std::u16string LogCapture::Text() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::u16string all;
  for (const auto& line : m_Lines) all += line;
  return all;
}

bool LogCapture::Contains(std::u16string_view needle) const {
  return Text().find(needle) != std::u16string::npos;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Lines.clear();
}

}  // namespace platform
