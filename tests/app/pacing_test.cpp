// Frame pacing on the virtual clock: sixty frames a second, no burst after a stall, and which
// window events end the wait for the tick at once.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/error.h"
#include "stack.h"

namespace {

using varntest::HeadlessStack;
using varntest::TestMainWindow;

// Times at which each frame ran level 0, in milliseconds from the virtual clock.
std::vector<uint32_t>* g_Starts = nullptr;

// Notes the time at which each frame runs its first level.
int32_t NoteStart(ACT*, uint32_t message, uintptr_t, uintptr_t) {
  if (message == ACTMSG_RUN && g_Starts) g_Starts->push_back(platform::TimeMs());
  return 0;
}

// A stack whose frames take no time of their own, so that every millisecond is the pacing's.
class PacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Starts = &starts;
    AddACT(0, MakeACT(NoteStart, 0));
    // Starting at 5000 lets the test compare absolute times, such as 6000 after 60 frames.
    stack.clock->SetMilliseconds(5000);
  }
  void TearDown() override { g_Starts = nullptr; }

  std::vector<int32_t> Gaps() const {
    std::vector<int32_t> gaps;
    // Each gap is the unsigned difference between consecutive starts, cast to a signed value.
    for (size_t i = 1; i < starts.size(); ++i) gaps.push_back(int32_t(starts[i] - starts[i - 1]));
    return gaps;
  }

  // frameMs 0 makes the stack's own tick task advance the clock by nothing.
  HeadlessStack stack{0};
  std::vector<uint32_t> starts;
};

TEST_F(PacingTest, SixtyFramesEachVirtualSecond) {
  for (int i = 0; i <= 120; ++i) WaitFrame();
  ASSERT_EQ(starts.size(), 121u);
  EXPECT_EQ(starts.front(), 5000u) << "the first frame runs at once";
  EXPECT_EQ(starts[60], 6000u);
  EXPECT_EQ(starts[120], 7000u);
  // 1000 ms over 60 frames is 16.67 ms, so the gaps alternate between 16 and 17.
  for (int32_t gap : Gaps()) EXPECT_TRUE(gap == 16 || gap == 17) << gap;
}

TEST_F(PacingTest, AFrameCostingTimeKeepsTheTicksAndAStallStartsThemAgain) {
  // A second level-15 tick task adds 10 ms of work to every frame, on top of the stack's own.
  ACT* cost = MakeACT(varntest::TickProc, reinterpret_cast<uintptr_t>(stack.clock));
  cost->m_Reserved = 10;
  AddACT(15, cost);
  for (int i = 0; i <= 60; ++i) WaitFrame();
  EXPECT_EQ(starts.back() - starts.front(), 1000u) << "10 ms frames still run 60 a second";

  // A stall of half a second: the next frame runs at once, and the ones after it one tick apart
  // instead of catching up.
  starts.clear();
  // The stall is made by moving the clock on directly, outside any frame.
  stack.clock->Advance(500);
  const uint32_t resumed = platform::TimeMs();
  for (int i = 0; i < 4; ++i) WaitFrame();
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_EQ(starts[0], resumed);
  // The ticks restart from the resumed time on 16.67 ms steps, truncated: +16, +33 and +50.
  EXPECT_EQ(starts[1], resumed + 16);
  EXPECT_EQ(starts[2], resumed + 33);
  EXPECT_EQ(starts[3], resumed + 50);
}

TEST_F(PacingTest, PressesEndTheWaitAtOnceAndTheTicksStartFromThem) {
  const auto make = [](platform::EventType type, bool repeat = false) {
    platform::Event e;
    e.type = type;
    e.key = platform::DIK_A;
    e.repeat = repeat;
    // The position is the window's centre, inside the client area.
    e.pos = platform::Point{400, 300};
    return e;
  };
  const struct {
    const char* name;
    platform::Event event;
    bool endsWait;
  } cases[] = {
      {"mouse button down", make(platform::EventType::MouseDown), true},
      {"key down", make(platform::EventType::KeyDown), true},
      {"key auto-repeat", make(platform::EventType::KeyDown, true), false},
      {"mouse motion", make(platform::EventType::MouseMove), false},
      {"mouse button up", make(platform::EventType::MouseUp), false},
      {"key up", make(platform::EventType::KeyUp), false},
      {"wheel", make(platform::EventType::MouseWheel), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This frame lines the start up with a tick, so last is the time the next wait begins.
    WaitFrame();
    starts.clear();
    const uint32_t last = platform::TimeMs();
    // The event arrives 5 ms into the wait for the next tick.
    stack.window->PostAtTime(last + 5, c.event);
    WaitFrame();
    WaitFrame();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(stack.window->Pending(), 0u) << "the event was taken during the wait";
    if (c.endsWait) {
      EXPECT_EQ(starts[0], last + 5) << "the frame runs as the press arrives";
      EXPECT_EQ(starts[1], last + 5 + 16) << "and the next one a tick after it";
    } else {
      // Events that do not end the wait leave the frame on its normal 16 or 17 ms tick.
      EXPECT_GE(starts[0] - last, 16u) << "the frame waits for its tick";
      EXPECT_LE(starts[0] - last, 17u);
    }
  }
}

TEST_F(PacingTest, AfterAPressTheFramesOnTheWayToTheTextRunAtOnce) {
  // Each step: the call, and whether its frame runs at once (else a tick after the last one).
  enum Call { Frame, OnTheWay, FirstCharacter, Press };
  const struct {
    const char* what;
    std::vector<std::pair<Call, bool>> steps;
  } cases[] = {
      {"no press: every frame keeps its tick", {{OnTheWay, false}, {FirstCharacter, false}, {Frame, false}}},
      {"after a press: the way's frames at once, others at their ticks",
       {{Press, false}, {OnTheWay, true}, {Frame, false}, {Frame, false}, {OnTheWay, true}}},
      {"the text's frame at once, whichever wait runs it; then the way is closed",
       {{Press, false}, {FirstCharacter, true}, {OnTheWay, false}, {Frame, false}}},
      {"a press on the way opens it again", {{Press, false}, {FirstCharacter, true}, {Press, false}, {OnTheWay, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WaitFrame();
    WaitFrame();
    for (const auto& [call, atOnce] : c.steps) {
      starts.clear();
      const uint32_t last = platform::TimeMs();
      // The press is a tap of button 0, made before the call in the same step.
      if (call == Press) stack.input->TapButton(0);
      if (call == OnTheWay) {
        WaitFrameOnTheWay();
      } else if (call == FirstCharacter) {
        PresentFirstCharacterAtOnce();
        WaitFrame();
      } else {
        WaitFrame();
      }
      ASSERT_EQ(starts.size(), 1u);
      // Running at once means the frame started at the same time the step began.
      if (atOnce)
        EXPECT_EQ(starts[0], last) << "step " << int(call);
      else
        EXPECT_GE(starts[0] - last, 16u) << "step " << int(call);
    }
    // Nothing left open for the next case.
    PresentFirstCharacterAtOnce();
    WaitFrame();
  }
}

TEST_F(PacingTest, TransferAndQuitDuringTheWaitTakeEffectAtOnce) {
  WaitFrame();
  uint32_t last = platform::TimeMs();
  platform::Event title;
  title.type = platform::EventType::Command;
  title.command = TestMainWindow::kTitleCommand;
  // The title command sets transfer request 1, which surfaces as code 0. It arrives 3 ms into the
  // wait.
  stack.window->PostAtTime(last + 3, title);
  try {
    WaitFrame();
    ADD_FAILURE() << "no transfer";
  } catch (const ScriptException& e) {
    EXPECT_EQ(e.m_Code, 0);
  }
  // The clock stopped at the command's arrival, so the wait did not run on to its tick.
  EXPECT_EQ(platform::TimeMs(), last + 3);

  last = platform::TimeMs();
  platform::Event close;
  close.type = platform::EventType::CloseRequest;
  // The close arrives 7 ms into the wait, and the quit is raised at that time.
  stack.window->PostAtTime(last + 7, close);
  try {
    WaitFrame();
    ADD_FAILURE() << "no quit";
  } catch (const ExceptionHandle& e) {
    EXPECT_EQ(e.m_Line, 295);
  }
  EXPECT_EQ(platform::TimeMs(), last + 7);
}

}  // namespace
