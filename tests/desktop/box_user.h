// A message box's user in the real-window tests: a second thread that finds the box's window by
// its caption, looks at it or acts on it, types a key on it until it goes, and closes a box that
// stays, so that a failure shows as a wrong answer and not as a test that never ends.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/msgbox.h"
#include "platform/utf.h"
#include "xvfb.h"

bool SendCloseBox(const std::string& display, unsigned long window);

namespace xvfbtest {

struct BoxUse {
  platform::MsgResult answer = platform::MsgResult::None;
  bool found = false;       // the box's window was seen
  bool endedInTime = true;  // false: the box stood through `patience` and `giveUp` ended it
};

// Shows the box while its user waits for its window (within the harness's patience), hands the window to `look`,
// then types `key` on it (none where empty) while it stands, until the box has returned or
// `patience` is over; a box that has not returned then is ended by `giveUp` (by default, its
// close box).
inline BoxUse UseBox(const Server& x, const platform::MessageBoxRequest& request, const std::string& key,
                     std::chrono::milliseconds patience, const std::function<void(unsigned long)>& look = {},
                     const std::function<void(unsigned long)>& giveUp = {}) {
  using namespace std::chrono_literals;
  const std::string caption = platform::WideToUtf8(request.caption);
  BoxUse use;
  std::atomic<bool> returned{false};
  std::thread user([&] {
    unsigned long id = 0;
    WaitUntil([&] { return returned || (id = x.FindWindowNow(caption)) != 0; });
    if (!id) return;
    use.found = true;
    if (look) look(id);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      if (!key.empty() && x.FindWindowNow(caption) == id) x.Tool("windowfocus " + std::to_string(id) + " key " + key);
      WaitUntil([&] { return returned.load(); }, 150ms);
    }
    if (returned) return;
    use.endedInTime = false;
    if (giveUp)
      giveUp(id);
    else
      SendCloseBox(x.Display(), id);
  });
  use.answer = platform::ShowMessageBox(request);
  returned = true;
  user.join();
  return use;
}

}  // namespace xvfbtest
