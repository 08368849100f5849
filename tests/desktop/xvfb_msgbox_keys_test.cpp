// Real-window test: the letter each button of a message box names, (Y), (N), (A), (R) or (I),
// takes that button; a letter no button names, and Alt+Enter, answer nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "box_user.h"
#include "platform/utf.h"
#include "xvfb.h"

using namespace platform;
using namespace std::chrono_literals;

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
      // Alt+Enter is the game window's full-screen key: it answers no box, whichever button
      // Enter would take.
      {MsgButtons::YesNo, "alt+Return", MsgResult::None},
      {MsgButtons::Ok, "alt+KP_Enter", MsgResult::None},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string caption = "varn-box-key-" + std::to_string(++n);
    SCOPED_TRACE(caption + ", key " + c.key);
    // A key the box does not take is given a second before the box is closed.
    const xvfbtest::BoxUse use = xvfbtest::UseBox(
        x, MessageBoxRequest{u"どれにしますか？", Utf8ToWide(caption), c.buttons, MsgIcon::Question, 0}, c.key,
        c.expected == MsgResult::None ? 1000ms : 5000ms);
    ASSERT_TRUE(use.found) << "no box";
    if (c.expected == MsgResult::None) {
      EXPECT_FALSE(use.endedInTime) << "a key no button names answered the box with " << int(use.answer);
    } else {
      EXPECT_TRUE(use.endedInTime) << "the key never closed the box";
      EXPECT_EQ(int(use.answer), int(c.expected));
    }
  }
  b->window->Destroy();
}
