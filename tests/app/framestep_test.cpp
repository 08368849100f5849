// The frame step: the order of a frame, transfers and quitting, the input record, inactivity,
// the automatic frame skip, the waits, the timers and the assertion box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame/misc.h"
#include "dxdraw/dxdisplay.h"
#include "lib/error.h"
#include "stack.h"

namespace {

using varntest::HeadlessStack;
using varntest::TestMainWindow;

// Shared log for RecordLevel and ProbeView. It points at the running fixture's vector only between
// SetUp and TearDown; while it is null, the tasks and views record nothing.
std::vector<std::string>* g_Order = nullptr;

// Appends "L" plus the level kept in m_User on each ACTMSG_RUN, so the log shows the order in
// which the levels ran. Other messages are ignored, and 0 is always returned.
int32_t RecordLevel(ACT* act, uint32_t message, uintptr_t, uintptr_t) {
  if (message == ACTMSG_RUN && g_Order) g_Order->push_back("L" + std::to_string(act->m_User));
  return 0;
}

// A view that records its passes and can make its render slow.
class ProbeView : public DrawView {
 public:
  void Update() override {
    if (g_Order) g_Order->push_back("update");
  }
  // Besides logging, moves the virtual clock on by renderMs, so a render takes measurable time on
  // the frame step's clock.
  void Draw(DxDraw::DrawTarget*) override {
    if (g_Order) g_Order->push_back("draw");
    if (clock) clock->Advance(renderMs);
  }
  platform::VirtualClock* clock = nullptr;
  uint32_t renderMs = 0;
};

class FrameStepTest : public ::testing::Test {
 protected:
  // Every test gets a fresh order vector, so logs never carry over between tests.
  void SetUp() override { g_Order = &order; }
  void TearDown() override { g_Order = nullptr; }
  HeadlessStack stack;
  std::vector<std::string> order;
};

TEST_F(FrameStepTest, FrameRunsItsStepsInOrder) {
  // The levels are added from 15 down to 0, so the order in the log comes from the frame step's
  // own level order and not from insertion order. Each task's m_User is its level, giving "L0" to
  // "L15".
  for (int level = 15; level >= 0; --level) AddACT(level, MakeACT(RecordLevel, uintptr_t(level)));
  auto* probe = new ProbeView();
  stack.root->AddChild(probe);
  RunFrame();
  // Levels 0 and 1 run, then the view tree's update, level 2, the draw, and levels 3 to 15. The
  // stack's own level-15 tasks, the frame counter and the tick, write nothing to the log.
  std::vector<std::string> expected = {"L0", "L1", "update", "L2", "draw"};
  for (int level = 3; level <= 15; ++level) expected.push_back("L" + std::to_string(level));
  EXPECT_EQ(order, expected);
  EXPECT_EQ(GetFrameCount(), 1u);
  EXPECT_EQ(YieldScriptThread(), 1) << "the main thread always runs the frame";
  // WaitFrame runs a frame too, so the count goes from 1 to 2.
  WaitFrame();
  EXPECT_EQ(GetFrameCount(), 2u);
}

// Where nothing catches a transfer (the brand logo, between scenario runs) the frame drops the
// request and the frame goes on.
TEST_F(FrameStepTest, ATransferNothingCatchesIsDropped) {
  AddACT(0, MakeACT(RecordLevel, 0));
  // The flag picks what RunFrame does with a pending transfer: with false it clears the request
  // and runs its levels; with true it throws ScriptException.
  g_TransfersCaught = false;
  g_TransferRequest = 1;
  EXPECT_NO_THROW(RunFrame());
  EXPECT_EQ(g_TransferRequest, 0);
  EXPECT_EQ(order, std::vector<std::string>{"L0"}) << "the frame ran on";
  g_TransfersCaught = true;
  g_TransferRequest = 1;
  EXPECT_THROW(RunFrame(), ScriptException);
}

// A termination signal quits at the next pump, as a confirmed close does.
TEST_F(FrameStepTest, ATerminationRequestQuitsAtThePump) {
  g_TerminateRequested = 1;
  try {
    PumpMessages();
    ADD_FAILURE() << "no quit";
  } catch (const ExceptionHandle& e) {
    EXPECT_TRUE(e.IsQuit());
  }
  // The quit is raised once. The request itself stays set, and the second pump returns normally.
  EXPECT_EQ(g_TerminateRequested, 1) << "the request stays for the boxes and dialogs on the way out";
  EXPECT_NO_THROW(PumpMessages()) << "once";
  g_TerminateRequested = 0;
}

TEST_F(FrameStepTest, TransferRequestIsRaisedAfterThePumpBeforeInput) {
  AddACT(0, MakeACT(RecordLevel, 0));
  // TestMainWindow turns command kRequestBase + n into transfer request n. The exception carries n
  // - 1, so request 3 throws code 2.
  for (int request = 1; request <= 3; ++request) {
    platform::Event e;
    e.type = platform::EventType::Command;
    e.command = TestMainWindow::kRequestBase + request;
    stack.window->PostEvent(e);
    // If the read count is unchanged after the frame, the transfer was thrown before the frame
    // polled the keyboard.
    const uint32_t reads = stack.input->KeyboardReads();
    try {
      RunFrame();
      ADD_FAILURE() << "request " << request << " raised nothing";
    } catch (const ScriptException& x) {
      EXPECT_EQ(x.m_Code, request - 1);
    }
    EXPECT_EQ(stack.input->KeyboardReads(), reads) << "input was polled before the transfer";
    EXPECT_EQ(g_TransferRequest, 0);
  }
  // None of the three frames reached level 0.
  EXPECT_TRUE(order.empty()) << "no task ran in a transferred frame";

  // An accelerator becomes its command, unless the menu has the item greyed.
  platform::Event key;
  key.type = platform::EventType::KeyDown;
  key.key = platform::DIK_Z;
  key.modifiers = platform::kModCtrl;
  stack.window->PostEvent(key);
  // Ctrl+Z is bound to kBackCommand, which sets transfer request 3, so this frame throws.
  EXPECT_THROW(RunFrame(), ScriptException);
  stack.menu.Enable(TestMainWindow::kBackCommand, false);
  stack.window->PostEvent(key);
  // With the item greyed, the accelerator dispatches no command, and the frame runs without a
  // transfer.
  EXPECT_NO_THROW(RunFrame());
  EXPECT_EQ(stack.main.commands.back(), TestMainWindow::kBackCommand);
  // Four commands: the three requests and the one Ctrl+Z that went through. The greyed press added
  // none.
  EXPECT_EQ(stack.main.commands.size(), 4u);
}

TEST_F(FrameStepTest, CloseAndF12RaiseQuit) {
  platform::Event close;
  close.type = platform::EventType::CloseRequest;
  platform::Event command;
  command.type = platform::EventType::Command;
  command.command = TestMainWindow::kBackCommand + 1;
  stack.window->PostEvent(close);
  // The close sets g_QuitFlag in TestMainWindow. The command is queued behind it, so its dispatch
  // shows whether the quit waits for the rest of the queue.
  stack.window->PostEvent(command);
  try {
    RunFrame();
    ADD_FAILURE() << "no quit";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.m_Type, 1);
    EXPECT_EQ(e.m_Line, 295);
    EXPECT_EQ(std::u16string(e.m_Message), u"Quit");
  }
  EXPECT_TRUE(stack.main.commands.empty()) << "a message after the close was dispatched before the quit";
  // The next frame consumes no quit and dispatches the command that was left queued.
  EXPECT_NO_THROW(RunFrame()) << "the quit flag is consumed";
  EXPECT_EQ(stack.main.commands, std::vector<uint32_t>{TestMainWindow::kBackCommand + 1});
  // Holding F12 raises a quit by itself, from a different source than the close.
  stack.input->SetKey(platform::DIK_F12, true);
  try {
    RunFrame();
    ADD_FAILURE() << "no quit";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.m_Type, 1);
    EXPECT_EQ(e.m_Line, 329);
    EXPECT_EQ(std::u16string(e.m_Source), u"main");
  }
}

// Arrow keys and their numpad twins share bits, and so do the shift keys with numpad 7 and 9.
// DIK_A maps to 0, so an unmapped key sets no bit. For each key the bit is pressed for one frame
// only, stays held while the key is down, and shows as released on the frame the key goes up.
TEST_F(FrameStepTest, KeyMapSetsHeldPressedAndReleasedBits) {
  const struct {
    uint8_t key;
    uint32_t bit;
  } keys[] = {
      {platform::DIK_UP, 0x1},           {platform::DIK_NUMPAD8, 0x1},      {platform::DIK_DOWN, 0x2},
      {platform::DIK_NUMPAD2, 0x2},      {platform::DIK_LEFT, 0x4},         {platform::DIK_NUMPAD4, 0x4},
      {platform::DIK_RIGHT, 0x8},        {platform::DIK_NUMPAD6, 0x8},      {platform::DIK_RETURN, 0x10},
      {platform::DIK_NUMPADENTER, 0x10}, {platform::DIK_ESCAPE, 0x20},      {platform::DIK_NUMPAD0, 0x20},
      {platform::DIK_NUMPAD1, 0x40},     {platform::DIK_NUMPAD3, 0x80},     {platform::DIK_NUMPAD7, 0x10000},
      {platform::DIK_LSHIFT, 0x10000},   {platform::DIK_NUMPAD9, 0x20000},  {platform::DIK_RSHIFT, 0x20000},
      {platform::DIK_LCONTROL, 0x40000}, {platform::DIK_RCONTROL, 0x80000}, {platform::DIK_A, 0},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << int(k.key));
    stack.input->SetKey(k.key, true);
    RunFrame();
    EXPECT_EQ(g_Input.held, k.bit);
    EXPECT_EQ(g_Input.pressed, k.bit);
    RunFrame();
    EXPECT_EQ(g_Input.pressed, 0u);
    stack.input->SetKey(k.key, false);
    RunFrame();
    EXPECT_EQ(g_Input.held, 0u);
    EXPECT_EQ(g_Input.released, k.bit);
  }
  // Mouse buttons 0, 1 and 2 map to 0x1000, 0x2000 and 0x4000.
  const uint32_t buttons[] = {0x1000, 0x2000, 0x4000};
  for (int b = 0; b < 3; ++b) {
    stack.input->SetButton(b, true);
    RunFrame();
    EXPECT_EQ(g_Input.pressed, buttons[b]);
    stack.input->SetButton(b, false);
    RunFrame();
  }
}

// The main key of an accelerator (the Enter of Alt+Enter) is the accelerator's: the frame input
// sees it neither held nor pressed until it is released, held a while or tapped within a frame;
// the modifier still reaches the game, and a later press of the key is the game's again.
TEST_F(FrameStepTest, AnAcceleratorsKeyStaysOutOfTheInputUntilReleased) {
  constexpr uint32_t kCommand = TestMainWindow::kRequestBase;  // sets no transfer
  stack.accelerators.Add(platform::Accelerator{platform::DIK_RETURN, platform::kModAlt, kCommand});
  stack.accelerators.Add(platform::Accelerator{platform::DIK_RETURN, platform::kModCtrl, kCommand});
  platform::Event key;
  key.type = platform::EventType::KeyDown;
  key.key = platform::DIK_RETURN;
  // Both ways are run: the key held down across frames, and the key going down and up within one
  // frame.
  for (const bool tapped : {false, true}) {
    SCOPED_TRACE(tapped ? "tapped within a frame" : "held over frames");
    stack.main.commands.clear();
    stack.input->SetKey(platform::DIK_LCONTROL, true);
    key.modifiers = platform::kModCtrl;
    stack.window->PostEvent(key);
    if (tapped)
      stack.input->TapKey(platform::DIK_RETURN);
    else
      stack.input->SetKey(platform::DIK_RETURN, true);
    RunFrame();
    EXPECT_EQ(stack.main.commands, std::vector<uint32_t>{kCommand});
    // 0x40000 is the left Ctrl bit from the key map.
    EXPECT_EQ(g_Input.held, 0x40000u) << "Ctrl reaches the game, Enter does not";
    EXPECT_EQ(g_Input.pressed, 0x40000u);
    RunFrame();
    EXPECT_EQ(g_Input.held, 0x40000u);
    EXPECT_EQ(g_Input.pressed, 0u);
    stack.input->SetKey(platform::DIK_RETURN, false);
    stack.input->SetKey(platform::DIK_LCONTROL, false);
    RunFrame();
    // The frame never reported Enter as pressed, so its release is not reported either.
    EXPECT_EQ(g_Input.released & 0x10, 0u);
    stack.input->SetKey(platform::DIK_RETURN, true);
    RunFrame();
    // 0x10 is Enter's bit.
    EXPECT_EQ(g_Input.pressed, 0x10u) << "a press of the key alone is the game's";
    stack.input->SetKey(platform::DIK_RETURN, false);
    RunFrame();
  }
}

// The fixture's cursor starts at (400,300) inside the 800x600 client area.
TEST_F(FrameStepTest, MouseOutsideTheWindowCountsNeitherHeldNorPressed) {
  stack.input->SetButton(0, true);
  RunFrame();
  EXPECT_EQ(g_Input.held, 0x1000u);
  EXPECT_EQ(g_Input.x, 400);
  // x = 800 is one past the last column, so the cursor is outside.
  stack.window->SetCursor(platform::Point{800, 10});
  RunFrame();
  EXPECT_EQ(g_Input.held, 0u);
  EXPECT_EQ(g_Input.x, 400) << "the position is kept from inside";
  stack.input->SetButton(0, false);
  RunFrame();
  EXPECT_EQ(g_Input.released, 0x1000u) << "releases still count outside";
  // x = -1 is outside although y = 599 is inside, so this press is not counted.
  stack.window->SetCursor(platform::Point{-1, 599});
  stack.input->SetButton(1, true);
  RunFrame();
  EXPECT_EQ(g_Input.pressed, 0u);
}

// A typed character sets held bit 0x40000000 and lastChar. AddMotion's third argument is the wheel
// delta.
TEST_F(FrameStepTest, CharacterAndWheelLastOneFrame) {
  platform::Event c;
  c.type = platform::EventType::Char;
  c.ch = u'あ';
  stack.window->PostEvent(c);
  stack.input->AddMotion(0, 0, 120);
  RunFrame();
  EXPECT_EQ(g_Input.held, 0x40000000u);
  EXPECT_EQ(g_Input.lastChar, u'あ');
  EXPECT_EQ(g_Input.wheel, 120);
  RunFrame();
  // With no new events, the next frame clears the character bit and the wheel.
  EXPECT_EQ(g_Input.held, 0u);
  EXPECT_EQ(g_Input.wheel, 0);
}

TEST_F(FrameStepTest, InactiveApplicationHoldsTheFrameButRepaints) {
  // A display over the headless backend, so that presents are logged on the front presenter.
  DxDraw::DxScreen display(*stack.backend->display);
  ASSERT_EQ(display.Initialize(stack.window, {}, 800, 600, 32, false, 0), 0);
  stack.main.SetDisplay(&display);
  g_Frame.display = &display;
  RunFrame();
  // The log is cleared so that only presents made during the inactive hold are checked.
  stack.Front().ClearLog();

  AddACT(5, MakeACT(RecordLevel, 5));
  stack.window->SetActive(false);
  int idles = 0;
  bool repainted = false;
  // The callback runs while the frame is held. Idle 1 posts an expose, idle 2 checks that the
  // exposed rectangle was presented, and idle 3 reactivates the window so RunFrame can go on.
  stack.window->SetOnIdle([&] {
    ++idles;
    if (idles == 1) {
      platform::Event expose;
      expose.type = platform::EventType::Expose;
      expose.rect = platform::Rect{0, 0, 50, 40};
      stack.window->PostEvent(expose);
    }
    if (idles == 2) repainted = stack.Front().Presented() == std::vector<platform::Rect>{{0, 0, 50, 40}};
    if (idles == 3) stack.window->SetActive(true);
  });
  RunFrame();
  EXPECT_EQ(idles, 3);
  EXPECT_TRUE(repainted) << "an expose while inactive is repainted at once";
  EXPECT_EQ(g_AppActive, 1);
  EXPECT_EQ(order, std::vector<std::string>{"L5"}) << "the frame ran once, after activation";
  // The display is local, so it is detached from the window and from g_Frame before it goes out of
  // scope.
  stack.main.SetDisplay(nullptr);
  g_Frame.display = nullptr;
}

TEST_F(FrameStepTest, AutomaticFrameSkipFollowsTheRenderTimeWithACap) {
  auto* probe = new ProbeView();
  probe->clock = stack.clock;
  stack.root->AddChild(probe);
  const struct {
    int32_t setting;
    uint32_t renderMs;
    uint32_t expected;
  } cases[] = {{0, 40, 2}, {0, 5, 0}, {0, 10000, kMaxAutoSkipFrames}, {2, 100, 0}};
  for (const auto& c : cases) {
    stack.SkipFrame() = c.setting;
    probe->renderMs = c.renderMs;
    // Both counters are zeroed so that each case starts fresh.
    stack.screen->m_SkipFrames = stack.screen->m_SkipCount = 0;
    RunFrame();
    EXPECT_EQ(stack.screen->m_SkipFrames, c.expected) << "render " << c.renderMs << " ms";
    EXPECT_EQ(stack.screen->m_SkipCount, c.expected);
  }
}

TEST_F(FrameStepTest, WaitsEndOnTheirConditions) {
  auto frames = [&] { return GetFrameCount(); };
  // WaitTime (3000, 0): three seconds whatever is pressed (180 ticks after the first frame, which
  // runs at once); the presses are kept.
  stack.input->Script({{}, {{}, 1}, {}});
  uint64_t start = frames();
  EXPECT_EQ(WaitTime(3000, 0), 0u);
  // 181 frames: the first at once, then 180 ticks for 3000 ms at sixty a second.
  EXPECT_EQ(frames() - start, 181u);
  EXPECT_EQ(g_Input.pressed, 0x1000u);

  // WaitTime (0, 1): a click and its release.
  stack.input->Script({{}, {}, {{}, 1}, {{}, 1}, {{}, 1}, {}});
  start = frames();
  // Six frames: two idle, three with the button down, and the release frame. The result is the
  // button bit 0x1000.
  EXPECT_EQ(WaitTime(0, 1), 0x1000u);
  EXPECT_EQ(frames() - start, 6u);

  // A timed wait ends early on a click, at least one frame passes.
  stack.input->Script({{}, {{platform::DIK_RETURN}}, {}});
  start = frames();
  // Enter arrives on the second scripted frame, so the wait ends after 2 frames and returns
  // Enter's bit.
  EXPECT_EQ(WaitTime(1000, 1), 0x10u);
  EXPECT_EQ(frames() - start, 2u);
  start = frames();
  EXPECT_EQ(WaitTime(1, 0), 0u);
  EXPECT_EQ(frames() - start, 1u);

  // WaitInput counts frames; with a count a click ends it without waiting for the release;
  // flag 2 ends on the held skip word.
  start = frames();
  // With no flag, only the count ends the wait: five frames, and the result is 0.
  EXPECT_EQ(WaitInput(5, 0), 0u);
  EXPECT_EQ(frames() - start, 5u);
  stack.input->Script({{}, {{}, 1}, {{}, 1}, {{}, 1}, {}});
  start = frames();
  // The click on the second frame ends the wait there, while the button is still held.
  EXPECT_EQ(WaitInput(10, 1), 0x1000u);
  EXPECT_EQ(frames() - start, 2u);
  while (g_Input.held) RunFrame();
  stack.input->Script({{}, {}, {{platform::DIK_LSHIFT}}});
  start = frames();
  // Left Shift is the 0x10000 bit and arrives on the third frame.
  EXPECT_EQ(WaitInput(10, 2), 0x10000u);
  EXPECT_EQ(frames() - start, 3u);

  // WaitClick: after the click is let go, until nothing at all is held.
  stack.input->Script({{{platform::DIK_UP}, 1}, {{platform::DIK_UP}}, {{platform::DIK_UP}}, {}, {}});
  start = frames();
  // The result holds the button and Up bits, 0x1001. Up is held until frame 3 and frame 4 is
  // empty, so the wait takes 4 frames.
  EXPECT_EQ(WaitClick(), 0x1001u);
  EXPECT_EQ(frames() - start, 4u);
  EXPECT_EQ(g_Input.held, 0u);
}

TEST(MiscTest, TimersAcrossTheCounterWrap) {
  platform::VirtualClock clock;
  platform::Clock* previous = platform::SetClock(&clock);
  // The clock is set 16 ms before the 32-bit millisecond counter wraps.
  clock.SetMilliseconds(0xFFFFFFF0ull);
  uint32_t timer = 0;
  EXPECT_EQ(StartTimer(&timer), 0xFFFFFFF0u);
  clock.Advance(0x20);
  // After 0x20 ms the counter has wrapped to 0x10.
  EXPECT_EQ(platform::TimeMs(), 0x10u);
  // Elapsed time is measured across the wrap: 0x20 ms have passed, so a limit of 0x20 is reached
  // and a limit of 0x21 is not.
  EXPECT_EQ(TimeElapsed(&timer, 0x20), 1);
  EXPECT_EQ(TimeElapsed(&timer, 0x21), 0);
  platform::SetClock(previous);

  platform::Rect r{10, 20, 110, 70};
  // MoveRect puts the top-left corner at (-5,300) and keeps the 100x50 size.
  MoveRect(&r, -5, 300);
  EXPECT_EQ(r, (platform::Rect{-5, 300, 95, 350}));
}

TEST(MiscTest, AssertBoxAbortRaisesRetryAndIgnoreGoOn) {
  auto backend = platform::headless::CreateBackend();
  backend->Install();
  // The answers are used in order: Retry for the first box, Ignore for the second, Abort for the
  // third.
  backend->hboxes->Answer(platform::MsgResult::Retry);
  backend->hboxes->Answer(platform::MsgResult::Ignore);
  backend->hboxes->Answer(platform::MsgResult::Abort);
  EXPECT_NO_THROW(AssertBox("x > 0", "a.cpp", 7, "extra"));
  EXPECT_NO_THROW(AssertBox("y", "b.cpp", 8, nullptr));
  try {
    AssertBox("z", "c.cpp", 9, nullptr);
    ADD_FAILURE() << "Abort went on";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(std::u16string(e.m_Source), u"misc");
    EXPECT_EQ(e.m_Line, 55);
    EXPECT_EQ(e.m_Type, 0);
    EXPECT_EQ(std::u16string(e.m_Message), u"Assert(z);\nFile c.cpp, line 9.");
  }
  const auto& shown = backend->hboxes->Shown();
  ASSERT_EQ(shown.size(), 3u);
  // The extra text follows the line number after two spaces. With a null extra, as in the second
  // box, the text is left out.
  EXPECT_EQ(shown[0].text, u"Assert(x > 0);\nFile a.cpp, line 7.  extra");
  EXPECT_EQ(shown[0].caption, u"VARN");
  EXPECT_EQ(shown[0].buttons, platform::MsgButtons::AbortRetryIgnore);
  EXPECT_EQ(shown[0].icon, platform::MsgIcon::Error);
  EXPECT_EQ(shown[1].text, u"Assert(y);\nFile b.cpp, line 8.");
}

}  // namespace
