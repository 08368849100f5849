// Real-window test: the letter each button of a message box names, (Y), (N), (A), (R) or (I),
// takes that button; a letter no button names answers nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/utf.h"
#include "xvfb.h"

using namespace platform;
using namespace std::chrono_literals;

bool SendCloseBox(const std::string& display, unsigned long window);

using XvfbMessageBoxKeys = xvfbtest::Desktop;

TEST_F(XvfbMessageBoxKeys, EachButtonsLetterTakesIt) {
  ASSERT_TRUE(b->window->Create(WindowDesc{u"varn-xvfb-owner", 800, 600, false}));
  b->window->Show();
  const struct {
    MsgButtons buttons;
    const char* key;
    MsgResult expected;  // None: the key answers nothing
  } cases[] = {
      {MsgButtons::YesNo, "y", MsgResult::Yes},
      {MsgButtons::YesNo, "n", MsgResult::No},
      {MsgButtons::YesNoCancel, "y", MsgResult::Yes},
      {MsgButtons::YesNoCancel, "n", MsgResult::No},
      {MsgButtons::AbortRetryIgnore, "a", MsgResult::Abort},
      {MsgButtons::AbortRetryIgnore, "r", MsgResult::Retry},
      {MsgButtons::AbortRetryIgnore, "i", MsgResult::Ignore},
      {MsgButtons::YesNo, "a", MsgResult::None},
      {MsgButtons::Ok, "y", MsgResult::None},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string caption = "varn-box-key-" + std::to_string(++n);
    // The key is typed until the box goes; one it does not take is given a second, then the box
    // is closed with its close box.
    std::atomic<bool> returned{false};
    bool found = false, byKey = true;
    std::thread user([&] {
      unsigned long id = 0;
      for (int i = 0; i < 100 && !id && !returned; ++i) {
        std::this_thread::sleep_for(50ms);
        id = x.FindWindowNow(caption);
      }
      if (!id) return;
      found = true;
      const auto deadline = std::chrono::steady_clock::now() + (c.expected == MsgResult::None ? 1s : 5s);
      while (!returned && x.FindWindowNow(caption) == id && std::chrono::steady_clock::now() < deadline) {
        x.Tool("windowfocus " + std::to_string(id) + " key " + c.key);
        std::this_thread::sleep_for(150ms);
      }
      if (!returned && x.FindWindowNow(caption) == id) {
        byKey = false;
        SendCloseBox(x.Display(), id);
      }
    });
    const MsgResult answer =
        ShowMessageBox(MessageBoxRequest{u"どれにしますか？", Utf8ToWide(caption), c.buttons, MsgIcon::Question, 0});
    returned = true;
    user.join();
    SCOPED_TRACE(std::string(caption) + ", key " + c.key);
    ASSERT_TRUE(found) << "no box";
    if (c.expected == MsgResult::None) {
      EXPECT_FALSE(byKey) << "a key no button names answered the box with " << int(answer);
    } else {
      EXPECT_TRUE(byKey) << "the key never closed the box";
      EXPECT_EQ(int(answer), int(c.expected));
    }
  }
  b->window->Destroy();
}
