// The picture, sound, scene-flag, window, ending and flash commands: the resume buffers each one
// writes, the album record, black at once while skipping, the flash, the endings' return to the
// title, and the sound commands on the mixer's output through the null audio device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/misc.h"
#include "gamefixture.h"
#include "platform/audio.h"
#include "platform/mixer.h"
#include "platform/utf.h"
#include "script/images.h"
#include "script/scenario.h"
#include "script/sounds.h"
#include "sound/sound.h"
#include "tests/sanitizer.h"

namespace {

using scripttest::ExecuteAll;
using scripttest::GameTest;

class CommandsTest : public GameTest {
 protected:
  // Compiles the given text into a script and runs it through to its end with the fixture's
  // ExecuteAll.
  void Execute(std::u16string_view text) { ExecuteAll(Compile(text)); }
};

TEST_F(CommandsTest, ResumeBuffersAreWrittenByTheNamedCommandsAndNoOther) {
  // -1: the buffer keeps what it held (state 7, "OLD").
  struct Want {
    int state;
    const char* name;
  };
  // The state of -1 marks a buffer the command must leave alone; the check below then expects the
  // 7 and "OLD" written before the command.
  constexpr Want kKept{-1, ""};
  struct Case {
    const char16_t* script;
    Want buffers[kSceneBuffers];  // background, characters, music, effect 1, effect 2
  };
  // Each case runs one command. Those that draw the background also reset the characters buffer to
  // 0, and .CHL writes only the characters. The sound, voice, scene, window, flash and ending
  // commands leave every buffer as it was.
  const Case cases[] = {
      {u".GRP BLACK\n", {{0, ""}, {0, ""}, kKept, kKept, kKept}},
      {u".GRP white\n", {{1, ""}, {0, ""}, kKept, kKept, kKept}},
      {u".GRP H010000\n", {{2, "H010000"}, {0, ""}, kKept, kKept, kKept}},
      {u".CHR A010101\n", {{3, "A010101"}, {0, ""}, kKept, kKept, kKept}},
      {u".CHL B000100\n", {kKept, {1, "B000100"}, kKept, kKept, kKept}},
      {u".WAV TOWN\n", {kKept, kKept, {1, "TOWN"}, kKept, kKept}},
      {u".WAV 00\n", {kKept, kKept, {0, ""}, kKept, kKept}},
      {u".S1A BELL\n", {kKept, kKept, kKept, {1, "BELL"}, kKept}},
      {u".S1B BELL\n", {kKept, kKept, kKept, {2, "BELL"}, kKept}},
      {u".S1M\n", {kKept, kKept, kKept, {0, ""}, kKept}},
      {u".S2A BELL\n", {kKept, kKept, kKept, kKept, {1, "BELL"}}},
      {u".S2B BELL\n", {kKept, kKept, kKept, kKept, {2, "BELL"}}},
      {u".S2M\n", {kKept, kKept, kKept, kKept, {0, ""}}},
      {u".VOI TK001\n", {kKept, kKept, kKept, kKept, kKept}},
      {u".VOI 00\n", {kKept, kKept, kKept, kKept, kKept}},
      {u".SFS RIVER\n", {kKept, kKept, kKept, kKept, kKept}},
      {u".TOF\n", {kKept, kKept, kKept, kKept, kKept}},
      {u".FLS 1\n", {kKept, kKept, kKept, kKept, kKept}},
      {u".END1\n", {kKept, kKept, kKept, kKept, kKept}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.script));
    // Every buffer is set to 7 and "OLD" before each case, so that a write made by an earlier case
    // cannot pass as kept.
    for (int b = 0; b < kSceneBuffers; ++b) SetSceneState(SceneBuffer(b), 7, u"OLD");
    // .END1 leaves by throwing a ScriptException, so its case still reaches the buffer checks
    // below. Any other command that threw would fail the code check only if its code were not 0.
    try {
      Execute(c.script);
    } catch (const ScriptException& e) {
      EXPECT_EQ(e.m_Code, 0) << "only the ending leaves, for the title";
    }
    for (int b = 0; b < kSceneBuffers; ++b) {
      const SCENESTATE& s = g_SceneState[b];
      const Want& w = c.buffers[b];
      // A negative state picks the kept check; otherwise the command must have written exactly
      // this state and name.
      if (w.state < 0) {
        EXPECT_EQ(s.m_State, 7) << platform::WideToUtf8(SceneBufferName(SceneBuffer(b))) << " was written";
        EXPECT_STREQ(s.m_Name, "OLD") << platform::WideToUtf8(SceneBufferName(SceneBuffer(b)));
      } else {
        EXPECT_EQ(s.m_State, w.state) << platform::WideToUtf8(SceneBufferName(SceneBuffer(b)));
        EXPECT_STREQ(s.m_Name, w.name) << platform::WideToUtf8(SceneBufferName(SceneBuffer(b)));
      }
    }
  }
  // Empties the buffers, so that the 7 and "OLD" of the last case do not carry into later tests.
  ClearSceneStates();
}

TEST_F(CommandsTest, TheAlbumGetsEachBaseOnce) {
  // The album starts with "h03" in lower case. H030000 then counts as already recorded, because
  // the first three characters are compared without regard to case.
  g_AlbumNames = std::make_unique<std::vector<std::string>>();
  g_AlbumNames->push_back("h03");
  // The first three characters, compared without regard to case: the fourth does not count.
  Execute(u".GRP H010000\n.GRP H011000\n.GRP H01\n.GRP H020000\n.GRP H030000\n.GRP BLACK\n.GRP WHITE\n");
  EXPECT_EQ(*g_AlbumNames, (std::vector<std::string>{"h03", "H01", "H02"}));
  // Drops the album, so later tests run without one.
  g_AlbumNames.reset();
  ClearSceneStates();
}

TEST_F(CommandsTest, ScenesAreRecordedOnceInUpperCase) {
  // River, RIVER and river all collapse to one "RIVER", and hill becomes "HILL". Names are kept in
  // the order they first appear.
  Execute(u".SFS River\n.SFS RIVER\n.SFS hill\n.SFS river\n");
  EXPECT_EQ(group->m_RecordedNames, (std::vector<std::u16string>{u"RIVER", u"HILL"}));
}

TEST_F(CommandsTest, TheWindowOffClosesAShownWindowAndEndsThePage) {
  window->Show();
  // A nonzero page text stands for a page in progress, which .TOF must end by setting it to 0.
  g_PageText = 1;
  Execute(u".TOF\n");
  EXPECT_FALSE(window->IsShown());
  EXPECT_EQ(g_PageText, 0);
  Execute(u".TOF\n");  // already closed: nothing to wait for
  EXPECT_FALSE(window->IsShown());
}

TEST_F(CommandsTest, EndingsHoldTheBlackAndReturnToTheTitleTheRollOnlyForEndAndEnd2) {
  struct Case {
    const char16_t* script;
    int rolls;
  };
  // .END and .END2 run the ending roll once and .END1 skips it. All three fade to black, hold it
  // and return to the title.
  for (const Case& c : {Case{u".END\n", 1}, Case{u".END1\n", 0}, Case{u".END2\n", 1}}) {
    SCOPED_TRACE(platform::WideToUtf8(c.script));
    screens.endingRolls = 0;
    window->Show();
    g_PageText = 1;
    // The black sprite's level in each frame of the fade, and whether the window still showed.
    std::vector<uint32_t> levels;
    bool windowDuringFade = true;
    // Clicks any waiting page so the "あ" page passes. It records the black sprite's level only
    // when it changes, so a level held over several frames is noted once.
    reader = [&](uint64_t) {
      if (PageWaits()) Click();
      ssView* top = layer->GetLastChild();
      // Any top child other than the window is taken as the black sprite; the dynamic_cast yields
      // null for any other kind of view.
      auto* black = top != static_cast<ssView*>(window) ? dynamic_cast<DxDraw::DxSurfaceSprite32*>(top) : nullptr;
      if (black && (levels.empty() || levels.back() != black->m_Params.level)) {
        EXPECT_EQ(black->m_Params.mode, 2u) << "blended over the scene";
        levels.push_back(black->m_Params.level);
        // Only levels below 255 count, so a window hidden once the black is full still passes.
        if (black->m_Params.level < 255) windowDuringFade = windowDuringFade && window->IsShown();
      }
    };
    const uint32_t start = stack.clock->Milliseconds();
    EXPECT_EQ(Run(std::u16string(u"あ\n\n") + c.script), 1) << "back to the title";
    std::vector<uint32_t> fade;
    // The expected levels are 0, 5, …, 255: 52 steps, since 255 = 51 × 5.
    for (uint32_t level = 0; level < 256; level += 5) fade.push_back(level);
    EXPECT_EQ(levels, fade) << "the scene fades to black in steps of 5, a frame each";
    EXPECT_TRUE(windowDuringFade) << "the window is hidden after the fade, not before";
    EXPECT_EQ(screens.endingRolls, c.rolls);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(g_PageText, 0);
    // The clock must have moved at least 3000 ms from the start of the run to its return.
    EXPECT_GE(stack.clock->Milliseconds() - start, 3000u) << "the black is held for three seconds";
    EXPECT_EQ(layer->GetLastChild(), static_cast<ssView*>(window)) << "the black sprite was released";
  }
}

// ---- in the sample game's scene ----

class SceneCommands : public scripttest::SampleCommandTest {
 protected:
  void Execute(std::u16string_view text) { ExecuteAll(Compile(text)); }
  // The screen's centre pixel with the top byte masked off, so only the colour is compared.
  uint32_t Centre() { return stack.Front().PixelAt(400, 300) & 0xFFFFFF; }
};

TEST_F(SceneCommands, BlackAndWhiteAtOnceWhileSkippingOrAtDisplaySpeedOne) {
  struct Case {
    const char* what;
    int32_t skip;
    uint8_t displaySpeed;
    bool fades;
  };
  // Skip mode 1 or 2, or a display speed of 1, make .GRP BLACK and .GRP WHITE take one frame. Only
  // with neither does each take its 129-frame fade.
  const Case cases[] = {
      {"skip mode on", 1, 0, false},
      {"skip by Shift", 2, 0, false},
      {"pictures at once", 0, 1, false},
      {"neither: the fades", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_SkipMode = c.skip;
    g_Setting.m_DisplaySpeed = c.displaySpeed;
    // The fixture's frame counter before and after a command gives the frames that command used.
    uint64_t before = frames;
    Execute(u".GRP BLACK\n");
    EXPECT_EQ(Centre(), 0x000000u) << "black on the screen when the command is done";
    if (c.fades) {
      EXPECT_GE(frames - before, 129u) << "the fade's 129 levels, a frame each";
    } else {
      EXPECT_EQ(frames - before, 1u) << "one frame, no fade";
      // Shown at once, the background is a plain sprite with blend mode 0 and BACKGROUND_PLAIN
      // set, not a blended fade.
      EXPECT_EQ(g_BackgroundSprite->m_Params.mode, 0u);
      EXPECT_TRUE(g_BackgroundState & BACKGROUND_PLAIN);
    }
    before = frames;
    Execute(u".GRP WHITE\n");
    EXPECT_EQ(Centre(), 0xFFFFFFu);
    // The comparison's result must equal c.fades: at least 129 frames when fading, fewer
    // otherwise.
    EXPECT_EQ(frames - before >= 129u, c.fades) << "a fade of 129 frames, or one frame at once";
  }
  // The last case already set the display speed back to 0; skip mode is cleared here.
  g_SkipMode = 0;
}

TEST_F(SceneCommands, TheFlashShowsItsCountAndLeavesWhite) {
  // Starting from black makes the first white frame a rising edge that the reader counts.
  ShowBlackBackground();
  WaitFrame();
  int flashes = 0;
  bool white = false;
  // Counts rising edges to white at (10,10). N = 3 gives three flashes plus the white background
  // at the end, 4 in all.
  reader = [&](uint64_t) {
    const bool now = (stack.Front().PixelAt(10, 10) & 0xFFFFFF) == 0xFFFFFF;
    if (now && !white) ++flashes;
    white = now;
  };
  Execute(u".PST N = 3\n.FLS N\n");
  EXPECT_EQ(flashes, 4) << "three flashes (the count is the variable N), then the white background";
  EXPECT_EQ(Centre(), 0xFFFFFFu);

  ShowBlackBackground();
  WaitFrame();
  // Both counters restart so the FLS 0 run is counted on its own.
  white = false;
  flashes = 0;
  const uint64_t before = frames;
  Execute(u".FLS 0\n");
  EXPECT_EQ(frames - before, 1u) << "FLS 0 lets one frame pass";
  EXPECT_EQ(flashes, 1) << "only the white background of its end";
  EXPECT_EQ(Centre(), 0xFFFFFFu) << "FLS 0 still leaves white";
  // The scene root on top again shows that the flash's sprite was removed from the screen.
  EXPECT_EQ(stack.screen->GetLastChild(), static_cast<ssView*>(g_SceneRoot)) << "the flash sprite went";
}

TEST_F(SceneCommands, EachPhaseOfTheFlashHoldsItsHundredMillisecondsAfterALateFrame) {
  // Frames here take no time of their own, only the pacing's: the reader sees each frame at the
  // time it was presented, and a late frame is one that costs its time after that.
  stack.tick->m_Reserved = 0;
  struct Case {
    const char* what;
    int lateFrame;  // the frame of the flash (1: its first) that comes late; 0 for none
    uint32_t lateMs;
  };
  // The late frames are placed inside a flash, on and just before its last frame, on a dark
  // phase's first frame, and as a 250 ms stall longer than a whole phase.
  const Case cases[] = {
      {"no late frame", 0, 0},
      {"late in the middle of the first flash", 3, 60},
      {"late on the frame before the first flash's last", 5, 20},
      {"late on the first flash's last frame", 6, 20},
      {"late on the first frame of a dark phase", 7, 90},
      {"a stall longer than a phase", 2, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowBlackBackground();
    WaitFrame();
    std::vector<uint32_t> changes;  // the times at which the screen's colour changed
    bool white = false;
    int frame = 0;
    reader = [&](uint64_t) {
      const bool now = (stack.Front().PixelAt(10, 10) & 0xFFFFFF) == 0xFFFFFF;
      // The clock at each change of colour: five changes give four phases to measure.
      if (now != white) changes.push_back(platform::TimeMs());
      white = now;
      // Advancing the clock after the frame was presented makes that frame late without changing
      // what it showed.
      if (++frame == c.lateFrame) stack.clock->Advance(c.lateMs);
    };
    Execute(u".FLS 2\n");
    reader = nullptr;
    // Shown, hidden, shown, hidden, then the white background.
    ASSERT_EQ(changes.size(), 5u) << "two flashes and the white end";
    for (size_t i = 0; i + 1 < changes.size(); ++i) {
      const uint32_t held = changes[i + 1] - changes[i];
      SCOPED_TRACE(testing::Message() << "phase " << i + 1 << ": " << held << " ms");
      EXPECT_GE(held, 100u) << "on the screen for its whole time";
      // One frame more at most, besides the late frame's own time.
      EXPECT_LE(held, 117u + (c.lateFrame ? c.lateMs : 0));
    }
    EXPECT_EQ(stack.screen->GetLastChild(), static_cast<ssView*>(g_SceneRoot)) << "the flash sprite went";
  }
  // Frames again take 16 ms of their own for the rest of the test.
  stack.tick->m_Reserved = 16;

  // Going back to the title in the middle of a flash takes its sprite and its frame task away.
  const int freeTasks = CountFreeACT();
  int frame = 0;
  reader = [&](uint64_t) {
    // On the fourth frame a transfer request arrives mid-flash, which makes .FLS 5 leave with a
    // ScriptException.
    if (++frame == 4) g_TransferRequest = 1;
  };
  EXPECT_THROW(Execute(u".FLS 5\n"), ScriptException);
  reader = nullptr;
  EXPECT_EQ(stack.screen->GetLastChild(), static_cast<ssView*>(g_SceneRoot)) << "the flash sprite went";
  EXPECT_EQ(CountFreeACT(), freeTasks) << "the flash's frame task went";
}

TEST_F(SceneCommands, CharactersAndPicturesAreLeftForTheNextMessage) {
  // Starting from a plain background shows that .CHL only adds the pending bit.
  g_BackgroundState = BACKGROUND_PLAIN;
  Execute(u".CHL B000100\n");
  EXPECT_EQ(g_BackgroundState, uint32_t(BACKGROUND_PLAIN | BACKGROUND_PENDING));
  EXPECT_EQ(Centre(), 0xFFFFFFu) << "nothing shown before the next message";
  reader = [&](uint64_t) {
    // Clicks the message's waiting page so Execute returns; showing the message clears every
    // background flag.
    if (scripttest::ScenePageWaits()) Click();
  };
  Execute(u"あ\n\n");
  EXPECT_EQ(g_BackgroundState, 0u) << "the message showed what was composed";
}

// ---- the turn selection ----

using scripttest::TurnChoiceLit;
using scripttest::TurnChoicePlain;
// The y of choice row n; rows count from 0, top to bottom.
constexpr auto ChoiceY = scripttest::TurnChoiceY;

// Jump-table line n goes to label Sn, which records n.
constexpr char kTurnTables[] = "S0\nS1\nS2\nS3\nS4\nS5\nS6\n";
// .SSL TURN takes a selection to line n of the jump table and so to label Sn. Each label stores n
// in PICKED and jumps past the others to DONE.
constexpr char16_t kTurnScript[] =
    u".SSL TURN\n"
    u"\n.LAB S1\n.PST PICKED = 1\n.JMP DONE\n\n.LAB S2\n.PST PICKED = 2\n.JMP DONE\n"
    u"\n.LAB S3\n.PST PICKED = 3\n.JMP DONE\n\n.LAB S4\n.PST PICKED = 4\n.JMP DONE\n"
    u"\n.LAB S5\n.PST PICKED = 5\n.JMP DONE\n\n.LAB S6\n.PST PICKED = 6\n.JMP DONE\n"
    u"\n.LAB DONE\n";

class TurnSelection : public SceneCommands {
 protected:
  // The front buffer's pixel with the top byte masked off.
  uint32_t At(int32_t x, int32_t y) { return stack.Front().PixelAt(x, y) & 0xFFFFFF; }
  bool ChoicesShown() { return scripttest::TurnChoicesShow(stack.Front()); }
};

TEST_F(TurnSelection, EachLayoutGivesItsSelectionsToTheJumpTable) {
  struct Case {
    const char* what;
    std::vector<const char16_t*> set;  // the variables set to 1
    std::vector<int32_t> selections;   // top to bottom
  };
  const Case cases[] = {
      {"four turns", {}, {1, 2, 3, 4}},
      {"A and B joined", {u"A010"}, {5, 3, 4}},
      {"C and D joined", {u"D010"}, {1, 2, 6}},
      {"both pairs", {u"B010", u"C010"}, {5, 6}},
  };
  for (const Case& c : cases) {
    // Each choice of each layout gets a fresh compile and fresh variables, so no run sees
    // another's PICKED.
    for (int k = 0; k < int(c.selections.size()); ++k) {
      SCOPED_TRACE(std::string(c.what) + ", choice " + std::to_string(k));
      ScriptStateGroup_App& g = Compile(kTurnScript);
      // sizeof counts the terminating null of kTurnTables, which the - 1 leaves out.
      g.ReadIVTables(kTurnTables, sizeof kTurnTables - 1);
      g_Variables.Clear();
      g_Variables.Set(u"TURN", 3);
      for (const char16_t* name : c.set) g_Variables.Set(name, 1);
      int phase = 0, waited = 0;
      bool litRight = false;
      // Phase 0 waits for the choices and hovers over row k. Phase 1 lets three frames pass,
      // checks that only row k is lit and then clicks it. Phase 2 does nothing more.
      reader = [&](uint64_t) {
        if (phase == 0 && ChoicesShown()) {
          stack.window->SetCursor(platform::Point{700, ChoiceY(k)});
          phase = 1;
        } else if (phase == 1 && ++waited == 3) {
          litRight = true;
          for (int j = 0; j < int(c.selections.size()); ++j)
            litRight = litRight && At(770, ChoiceY(j)) == (j == k ? TurnChoiceLit() : TurnChoicePlain());
          ClickAt(platform::Point{700, ChoiceY(k)});
          phase = 2;
        }
      };
      // Cleared before the run, so the check below sees only what the selection enabled.
      menu.enabled.clear();
      try {
        ExecuteAll(g);
      } catch (const TextScript::ScriptError2& e) {
        ADD_FAILURE() << platform::WideToUtf8(e.m_Message);
      } catch (const ExceptionHandle& e) {
        ADD_FAILURE() << platform::WideToUtf8(e.m_Message);
      }
      EXPECT_TRUE(litRight) << "the hovered choice alone shows its highlighted picture";
      EXPECT_EQ(Var(u"PICKED"), c.selections[k]);
      WaitFrame();
      EXPECT_EQ(At(400, 300), 0x000000u) << "the background is left black";
      EXPECT_EQ(stack.screen->GetLastChild(), static_cast<ssView*>(g_SceneRoot)) << "the choices went";
      EXPECT_FALSE(menu.IsEnabled(MENU_SAVE));
      EXPECT_FALSE(menu.IsEnabled(MENU_VARIABLES));
      // Save is off after the selection yet was enabled during it, as enabled still holds
      // MENU_SAVE.
      EXPECT_TRUE(menu.enabled.count(MENU_SAVE)) << "save was offered during the selection";
    }
  }
}

// The screen's order: the fade to black (its own, even while skipping with pictures at once), the
// caption "ターン 3" faded in, held two seconds and faded out, half a second, then the choices.
TEST_F(TurnSelection, FadesToBlackThenShowsTheTurnsCaptionThenTheChoices) {
  ScriptStateGroup_App& g = Compile(kTurnScript);
  g.ReadIVTables(kTurnTables, sizeof kTurnTables - 1);
  g_Variables.Clear();
  g_Variables.Set(u"TURN", 3);
  // Skipping with pictures at once makes .GRP BLACK immediate elsewhere, yet the turn's own fade
  // must still take all 129 levels.
  g_SkipMode = 1;
  g_Setting.m_DisplaySpeed = 1;
  enum Phase { kFade, kCaption, kChoices };
  std::vector<Phase> order;
  std::vector<uint32_t> fadeLevels, captionLevels;
  uint32_t fullFrom = 0, fullTo = 0, captionGone = 0, choicesAt = 0;
  int32_t textLeft = 800, textRight = -1;
  reader = [&](uint64_t) {
    // A phase is appended only when it differs from the last one noted, so order holds each run of
    // frames once.
    const auto note = [&](Phase p) {
      if (order.empty() || order.back() != p) order.push_back(p);
    };
    const uint32_t now = stack.clock->Milliseconds();
    ssView* top = stack.screen->GetLastChild();
    // Choices are checked first, then a caption view on top, then the blended background. That
    // order lets each frame fall into one phase, and clicking row 0 ends the selection.
    if (ChoicesShown()) {
      note(kChoices);
      if (!choicesAt) choicesAt = now;
      ClickAt(platform::Point{700, ChoiceY(0)});
    } else if (auto* caption = dynamic_cast<TextScript::DxMessView2*>(top)) {
      note(kCaption);
      const uint32_t level = caption->m_Params.level;
      if (captionLevels.empty() || captionLevels.back() != level) captionLevels.push_back(level);
      // Levels from 240 up count as full. The first and last frames at full level give the span
      // that must cover two seconds.
      if (level >= 255 - 15) {
        if (!fullFrom) fullFrom = now;
        fullTo = now;
        // The caption's white text, blended at full level.
        const auto white = [](uint32_t c) { return (c & 0xF0F0F0u) == 0xF0F0F0u; };
        for (int32_t x = 0; x < 800; ++x)
          if (white(At(x, 300))) textLeft = std::min(textLeft, x), textRight = std::max(textRight, x);
      }
    } else if (g_BackgroundSprite->m_Params.mode == 2) {
      note(kFade);
      fadeLevels.push_back(g_BackgroundSprite->m_Params.level);
    } else if (!captionLevels.empty() && !captionGone) {
      captionGone = now;
    }
  };
  ExecuteAll(g);
  g_SkipMode = 0;
  g_Setting.m_DisplaySpeed = 0;
  EXPECT_EQ(order, (std::vector<Phase>{kFade, kCaption, kChoices}));
  EXPECT_EQ(fadeLevels.size(), 129u) << "the 129 levels of the fade to black, skipping or not";
  ASSERT_FALSE(fadeLevels.empty());
  EXPECT_EQ(fadeLevels.back(), 0u);
  ASSERT_GE(captionLevels.size(), 30u);
  EXPECT_EQ(captionLevels.front(), 0u);
  EXPECT_EQ(*std::max_element(captionLevels.begin(), captionLevels.end()), 255u);
  EXPECT_GE(fullTo - fullFrom, 2000u) << "the caption is held two seconds";
  EXPECT_GE(choicesAt - captionGone, 480u) << "half a second of the bare background before the choices";
  // "ターン 3" is eight half-width cells of 16 pixels, centred: white text within x 336..463.
  EXPECT_GE(textLeft, 336);
  EXPECT_LE(textRight, 463);
  EXPECT_GT(textRight - textLeft, 64) << "the caption's text was drawn";
}

TEST_F(TurnSelection, TheDebugWindowsJumpGoesBeforeTheSelection) {
  ScriptStateGroup_App& g = Compile(kTurnScript);
  g.ReadIVTables(kTurnTables, sizeof kTurnTables - 1);
  // With debug level 1, the pending jump to S3 is taken instead of the selection, so clicking row
  // 0 does not decide PICKED.
  g.m_DebugJump = u"S3";
  g_DebugLevel = 1;
  reader = [&](uint64_t) {
    if (ChoicesShown()) ClickAt(platform::Point{700, ChoiceY(0)});
  };
  ExecuteAll(g);
  EXPECT_EQ(Var(u"PICKED"), 3) << "the label asked for, not selection 1";
  EXPECT_TRUE(g.m_DebugJump.empty()) << "the request is served once";
  // Even with the jump taken, the background is left in its black state.
  EXPECT_EQ(g_SceneState[SCENE_BACKGROUND].m_State, SCENE_BG_BLACK);
  g_DebugLevel = 0;
}

TEST_F(TurnSelection, ATransferRequestReleasesEverythingItShowed) {
  for (int when : {0, 1}) {  // during the turn's caption, during the choice
    SCOPED_TRACE(when);
    ScriptStateGroup_App& g = Compile(kTurnScript);
    g.ReadIVTables(kTurnTables, sizeof kTurnTables - 1);
    reader = [&](uint64_t f) {
      // During the caption the request is set once, on a frame past the twentieth; during the
      // choice it is set on any frame the choices show.
      if ((when == 0 && f > 20 && !g_TransferRequest) || (when == 1 && ChoicesShown())) g_TransferRequest = 1;
    };
    // The frame count restarts at zero for each of the two runs.
    frames = 0;
    try {
      ExecuteAll(g);
      ADD_FAILURE() << "the request did not leave the selection";
    } catch (const ScriptException& e) {
      EXPECT_EQ(e.m_Code, 0);
    }
    reader = nullptr;
    EXPECT_EQ(stack.screen->GetLastChild(), static_cast<ssView*>(g_SceneRoot)) << "nothing left above the scene";
    EXPECT_FALSE(menu.IsEnabled(MENU_SAVE));
    EXPECT_FALSE(menu.IsEnabled(MENU_VARIABLES));
    // PICKED is still 0, so no label's .PST ran before the request left the selection.
    EXPECT_EQ(Var(u"PICKED"), 0) << "no selection was made";
  }
}

TEST_F(TurnSelection, TheSampleStoryRunsToEachOfItsEndings) {
  struct Case {
    int first, second;  // the option taken at each of the two choices
    int rolls;
  };
  // The first option at the first choice leads to an ending with its roll, and the second option
  // to one without.
  std::vector<Case> cases{Case{0, 0, 1}, Case{0, 1, 1}, Case{1, 0, 0}, Case{1, 1, 0}};
  // Every frame of the story is composed: the sanitizer build, many times slower, takes the first
  // route only (the headless play-through covers every route there too).
  if (varntest::kSanitized) cases.resize(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "options " << c.first << ", " << c.second);
    screens.endingRolls = 0;
    bool waiting = false, choosing = false;
    int choices = 0, turns = 0;
    // Clicks the centre once as each page starts waiting. It counts each new appearance of a story
    // choice and clicks the option for the first or second of them.
    reader = [&](uint64_t) {
      const bool waits = scripttest::ScenePageWaits();
      if (waits && !waiting) ClickAt(platform::Point{400, 300});
      waiting = waits;
      const bool shows = scripttest::SceneChoiceShows();
      if (shows && !choosing) ++choices;
      choosing = shows;
      if (shows) ClickAt(ChoiceAt(choices == 1 ? c.first : c.second));
      // turns++ counts frames with the turn choices shown, and the click on row 1 is made only on
      // the first of them.
      if (ChoicesShown() && !turns++) ClickAt(platform::Point{700, ChoiceY(1)});
    };
    frames = 0;
    EXPECT_EQ(RunScenario(u"_start.txt", 0, table), 1) << "the ending returns to the title";
    // The 40000-frame bound tells a run that ended by itself from one that kept going.
    EXPECT_LT(frames, 40000u) << "the run ended by itself";
    EXPECT_EQ(screens.endingRolls, c.rolls);
    EXPECT_EQ(choices, 2);
    EXPECT_GT(turns, 0) << "the turn selection was shown";
  }
}

}  // namespace
