// The page end on real frames: the wait and its mark, the buttons, skip and auto mode, the menu
// items, the read flags and the variable snapshot, the debug jump and SED.
#include <gtest/gtest.h>

#include "gamefixture.h"

namespace {

using scripttest::GameTest;

// Four pages of text; the page numbers at their ends are 0 to 3.
constexpr char16_t kFourPages[] = u"いち\n\nに\n\nさん\n\nよん\n\n.PST END = 1\n";

// Read installs a reader that detects each wait's first frame and lets tests plug in what happens
// there.
class PageEndTest : public GameTest {
 protected:
  // A reader that answers every wait with action (a click by default) and records the page each
  // wait came at.
  void Read(std::function<void(int wait)> action = nullptr) {
    m_Action = std::move(action);
    reader = [this](uint64_t) {
      const bool waits = PageWaits();
      // waitFrames counts every frame spent waiting, not just the number of waits.
      if (waits) ++waitFrames;
      if (waits && !m_Waiting) {
        // The page recorded is g_CurrentPage on the wait's first frame. For kFourPages these are
        // the numbers 0 to 3.
        waitPages.push_back(TextScript::g_CurrentPage);
        // A given action replaces the default click entirely. An action that does not click leaves
        // the page waiting until another input or mode ends it.
        if (m_Action)
          m_Action(int(waitPages.size()) - 1);
        else
          Click();
      }
      m_Waiting = waits;
    };
  }

  std::vector<int32_t> waitPages;
  int waitFrames = 0;

 private:
  bool m_Waiting = false;
  std::function<void(int)> m_Action;
};

TEST_F(PageEndTest, WaitsForAClickWithTheMenuItemsOnThenClearsAndSnapshots) {
  bool enabledDuringWait = false;
  Read([&](int) {
    enabledDuringWait = menu.IsEnabled(MENU_SAVE) && menu.IsEnabled(MENU_VARIABLES);
    // Checked inside the wait: the variable snapshot is taken only after the wait ends.
    EXPECT_EQ(g_SavedVariables.Find(ScriptVariable::kInteger, u"A"), nullptr) << "no snapshot before the page ends";
    Click();
  });
  // Only the first page prints text. The three later pages end on blank lines with nothing shown,
  // so they are marked read without a wait, and the run ends on page 3.
  EXPECT_EQ(Run(u".PST A = 3\nあ\n\n.PST C = 1\n\n.PST D = 1\n\n.PST B = 1\n"), 0);
  EXPECT_EQ(waitPages, (std::vector<int32_t>{0})) << "pages with nothing printed do not wait";
  EXPECT_TRUE(enabledDuringWait);
  EXPECT_FALSE(menu.IsEnabled(MENU_SAVE));
  EXPECT_FALSE(menu.IsEnabled(MENU_VARIABLES));
  EXPECT_EQ(options.marked, (std::vector<int32_t>{0, 1, 2}));
  const ScriptVariable* saved = g_SavedVariables.Find(ScriptVariable::kInteger, u"A");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->m_Value, 3);
  EXPECT_EQ(Var(u"B"), 1);
  EXPECT_EQ(TextScript::g_CurrentPage, 3);
  EXPECT_EQ(Var(u"D"), 1);
  EXPECT_NE(std::find(voiceChannels.stopped.begin(), voiceChannels.stopped.end(), 3), voiceChannels.stopped.end())
      << "the voice stops when the reader goes on";
  EXPECT_EQ(g_PageText, 0);
  EXPECT_EQ(window->GetLastChild(), static_cast<ssView*>(window->m_pView)) << "the mark is gone";
}

// shown starts true, so the first change recorded is the mark's first hide. The 80 waiting frames
// before the click must yield at least five changes.
TEST_F(PageEndTest, TheMarkBlinksEveryTwoHundredMilliseconds) {
  std::vector<uint32_t> toggles;
  bool shown = true;
  int frame = 0;
  reader = [&](uint64_t f) {
    if (!PageWaits()) return;
    const bool now = window->GetLastChild()->IsShown();
    if (now != shown) toggles.push_back(platform::TimeMs());
    (void)f;
    shown = now;
    if (++frame == 80) Click();
  };
  Run(u"あ\n\n");
  ASSERT_GE(toggles.size(), 5u);
  for (size_t i = 1; i < toggles.size(); ++i)
    EXPECT_TRUE(toggles[i] - toggles[i - 1] >= 200 && toggles[i] - toggles[i - 1] < 220)
        << "toggled after " << toggles[i] - toggles[i - 1] << " ms";
}

// The right button is tapped on frame 2. By frame 6 the window is hidden. The click on frame 8
// only shows it again. The page ends only with the click on frame 14, which EXPECT_GE confirms.
TEST_F(PageEndTest, RightClickHidesTheWindowUntilAClick) {
  std::vector<bool> hiddenAt;
  int frame = 0;
  reader = [&](uint64_t) {
    if (!PageWaits()) return;
    ++frame;
    if (frame == 2) stack.input->TapButton(1);
    if (frame == 6) hiddenAt.push_back(!window->IsShown());
    if (frame == 8) Click();  // shows the window again; the page still waits
    if (frame == 14) {
      hiddenAt.push_back(!window->IsShown());
      Click();
    }
  };
  Run(u"あ\n\n");
  EXPECT_EQ(hiddenAt, (std::vector<bool>{true, false}));
  EXPECT_GE(frame, 14);
}

TEST_F(PageEndTest, ShiftSkipsWhileHeld) {
  Read([&](int wait) {
    if (wait == 0) stack.input->SetKey(platform::DIK_LSHIFT, true);
    if (wait >= 1) Click();
  });
  // Runs after the inner reader, so Shift is let go in the frame when the second backlog entry is
  // present under skip mode 2.
  reader = [this, inner = reader](uint64_t f) {
    inner(f);
    // Let go of Shift once the third page printed.
    if (g_BackLog->Entries().size() == 2 && g_SkipMode == 2) stack.input->SetKey(platform::DIK_LSHIFT, false);
  };
  // Every page counts as read, so only letting go of Shift, not an unread page, can end the skip.
  options.read = {0, 1, 2, 3};
  Run(kFourPages);
  EXPECT_EQ(waitPages, (std::vector<int32_t>{0, 2, 3})) << "skip mode 2 ends when Shift is let go";
  EXPECT_EQ(g_SkipMode, 0);
}

// The bar's levels as the wait leaves them and as the next wait shows them: lit under the cursor
// or while the button's mode is on, else dimmed, whatever way the wait ended.
TEST_F(PageEndTest, ButtonLevelsFollowTheCursorAndTheModesAtEveryWayOut) {
  struct Case {
    const char* name;
    platform::Point cursor;           // where the cursor stands while the first page waits
    std::function<void()> end;        // how that wait ends
    std::vector<uint32_t> levelsOut;  // just after it
  };
  // The button bar is taken to stand at x 776, with buttons 24 px apart from y 452. A button of
  // index k is hit at y = 452 + 24k.
  const platform::Point quickLoad{776, 452 + 24 * MBUTTON_QUICKLOAD};
  const platform::Point away{400, 300};
  constexpr uint32_t L = kButtonLit, D = kButtonDimmed;
  // In the expected rows, the fifth level belongs to the button under quickLoad. Shift lights the
  // second level and the auto button lights the third.
  const Case cases[] = {
      {"Enter over the quick-load button",
       quickLoad,
       [this] { stack.input->TapKey(platform::DIK_RETURN); },
       {D, D, D, D, L}},
      {"Shift over the quick-load button",
       quickLoad,
       [this] { stack.input->SetKey(platform::DIK_LSHIFT, true); },
       {D, L, D, D, L}},
      {"the auto button", away, [this] { ClickAt(buttons.Centre(MBUTTON_AUTO)); }, {D, D, L, D, D}},
  };
  options.read = {0, 1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_SkipMode = g_AutoMode = 0;
    std::vector<uint32_t> out;
    std::vector<uint32_t> nextWait;
    int waits = 0, frame = 0;
    bool waiting = false;
    reader = [&](uint64_t) {
      const bool now = PageWaits();
      // The levels are captured once, on the first non-waiting frame after the first wait.
      if (waiting && !now && out.empty()) out.assign(buttons.levels, buttons.levels + kMessageButtons);
      // Between the waits, Shift is let go, both modes are reset and the cursor is moved off the
      // bar, so any light at the second wait would have to be left over.
      if (!now && waits == 1) {
        // The cursor leaves the bar while the next page is shown.
        stack.input->SetKey(platform::DIK_LSHIFT, false);
        g_SkipMode = g_AutoMode = 0;
        stack.window->SetCursor(away);
      }
      // A wait's first frame counts the wait and restarts the per-wait frame count.
      if (now && !waiting) ++waits, frame = 0;
      waiting = now;
      if (!now) return;
      ++frame;
      // The cursor is placed on frame 1, and the wait is ended on frame 3, two frames later.
      if (waits == 1 && frame == 1) stack.window->SetCursor(c.cursor);
      if (waits == 1 && frame == 3) c.end();
      if (waits == 2 && frame == 3) {
        nextWait.assign(buttons.levels, buttons.levels + kMessageButtons);
        Click();
      }
    };
    Run(u"あ\n\nい\n\n");
    EXPECT_EQ(out, c.levelsOut);
    EXPECT_EQ(nextWait, (std::vector<uint32_t>{D, D, D, D, D})) << "no highlight outlives its cause";
  }
  // The modes are reset so that later tests do not start in skip or auto.
  g_SkipMode = g_AutoMode = 0;
}

// With "TextSkip1", Shift held from a skip stops at the unread page; a fresh press there skips on.
TEST_F(PageEndTest, HeldShiftStopsAtAnUnreadPageAndAFreshPressSkipsOn) {
  g_Setting.m_TextSkip1 = 1;
  // Page 2 is the only unread page. frameAtUnread counts the frames that page spends waiting.
  options.read = {0, 1, 3};
  int frameAtUnread = 0;
  Read([&](int wait) {
    if (wait == 0) stack.input->SetKey(platform::DIK_LSHIFT, true);
  });
  reader = [&, inner = reader](uint64_t f) {
    inner(f);
    if (!PageWaits() || TextScript::g_CurrentPage != 2) return;
    ++frameAtUnread;
    EXPECT_EQ(g_SkipMode, 0) << "Shift held since the skip does not start it again at frame " << frameAtUnread;
    if (frameAtUnread == 5) stack.input->SetKey(platform::DIK_LSHIFT, false);
    if (frameAtUnread == 7) stack.input->SetKey(platform::DIK_LSHIFT, true);
  };
  Run(kFourPages);
  // Page 0 waits (Shift pressed there), page 1 is skipped over, page 2 is unread and waits until
  // Shift is pressed again; page 3 is read and skipped.
  EXPECT_EQ(waitPages, (std::vector<int32_t>{0, 2}));
  // Shift is let go on frame 5 and pressed again on frame 7. The unread page therefore waits
  // exactly eight frames.
  EXPECT_EQ(frameAtUnread, 8) << "the press made at the seventh frame is read in the eighth";
  EXPECT_EQ(Var(u"END"), 1);
  // Shift and skip are reset so that no held key or mode carries over.
  stack.input->SetKey(platform::DIK_LSHIFT, false);
  g_SkipMode = 0;
}

// A row gives the TextSkip1 value, the pages expected to wait, and whether the skip button shows
// at the last of them.
struct SkipCase {
  uint8_t textSkip1;
  std::vector<int32_t> waits;
  bool skipButtonShownAtLastWait;
};

TEST_F(PageEndTest, SkipStopsAtAnUnreadPageOnlyWithItsOption) {
  // Pages 0 to 2 are read and page 3 is not. With the option, the skip started at page 0 stops at
  // page 3 and the skip button is hidden there. Without it, the skip runs to the end, so page 0's
  // wait is the last one and the button shows there.
  for (const SkipCase& c : {SkipCase{1, {0, 3}, false}, SkipCase{0, {0}, true}}) {
    SCOPED_TRACE(int(c.textSkip1));
    g_Setting.m_TextSkip1 = c.textSkip1;
    options.read = {0, 1, 2};
    waitPages.clear();
    bool shownAtLast = false;
    Read([&](int wait) {
      // This is set on every wait, so after the run it holds the value from the last wait.
      shownAtLast = buttons.shown[MBUTTON_SKIP];
      if (wait == 0) {
        ClickAt(buttons.Centre(MBUTTON_SKIP));
      } else {
        // The cursor is moved off the bar first, so the click only ends the wait and presses no
        // button.
        stack.window->SetCursor(platform::Point{400, 300});
        Click();
      }
    });
    Run(kFourPages);
    EXPECT_EQ(waitPages, c.waits);
    EXPECT_EQ(shownAtLast, c.skipButtonShownAtLastWait);
    EXPECT_EQ(Var(u"END"), 1);
    if (c.textSkip1) {
      EXPECT_EQ(buttons.levels[MBUTTON_SKIP], kButtonDimmed) << "skip mode ended";
    }
    g_SkipMode = 0;
  }
}

TEST_F(PageEndTest, InputDuringTheSkipPauseEndsSkip) {
  options.read = {0, 1, 2, 3};
  Read([&](int wait) {
    if (wait == 0)
      ClickAt(buttons.Centre(MBUTTON_SKIP));
    else
      Click();
  });
  bool tapped = false;
  // Once skip is on and the second page's text is present, one Enter tap is sent. That page must
  // then wait, so the tap ended the skip.
  reader = [&, inner = reader](uint64_t f) {
    inner(f);
    if (!tapped && g_SkipMode == 1 && g_BackLog->Entries().size() == 2 && g_PageText) {
      stack.input->TapKey(platform::DIK_RETURN);
      tapped = true;
    }
  };
  Run(kFourPages);
  EXPECT_EQ(waitPages, (std::vector<int32_t>{0, 1}));
}

TEST_F(PageEndTest, AutoModeAdvancesAfterItsWaitUntilAClick) {
  // With a 100 ms auto wait and voices lasting 5 frames, the gaps between the frames at which
  // backlog entries appear show how long auto mode held each page.
  options.autoWait = 100;
  voiceChannels.voiceFrames = 5;
  std::vector<uint64_t> pageFrames;
  Read([&](int wait) {
    if (wait == 0) ClickAt(buttons.Centre(MBUTTON_AUTO));
  });
  reader = [&, inner = reader](uint64_t f) {
    inner(f);
    // Records the frame on which each new backlog entry first appears.
    if (g_BackLog->Entries().size() != pageFrames.size()) pageFrames.push_back(f);
  };
  Run(kFourPages);
  EXPECT_EQ(waitPages, (std::vector<int32_t>{0})) << "the later pages go on by themselves";
  EXPECT_EQ(g_AutoMode, 1);
  EXPECT_EQ(buttons.levels[MBUTTON_AUTO], kButtonLit);
  ASSERT_EQ(pageFrames.size(), 4u);
  // Page 2 waits for the voice (5 frames) and then 2 x 100 ms; page 3 for the 200 ms alone.
  EXPECT_GE(pageFrames[3] - pageFrames[2], 13u);
  EXPECT_GT(pageFrames[2] - pageFrames[1], pageFrames[3] - pageFrames[2]);

  // A left click during the auto wait ends auto mode, and that page waits.
  g_BackLog = std::make_unique<BackLogList>();
  waitPages.clear();
  g_AutoMode = 1;
  stack.window->SetCursor(platform::Point{400, 300});
  int frame = 0;
  Read();
  reader = [&, inner = reader](uint64_t f) {
    // The click comes on this wrapper's eighth frame, before the inner reader runs, while the
    // first page is held by auto mode.
    if (++frame == 8) Click();
    inner(f);
  };
  Run(u"あ\n\nい\n\n");
  EXPECT_EQ(g_AutoMode, 0);
  EXPECT_EQ(waitPages, (std::vector<int32_t>{0, 1})) << "the click ended auto mode: both pages wait";
}

TEST_F(PageEndTest, QuickButtonsCallTheSaveStore) {
  saves.newestQuick = 4;
  int frame = 0;
  // Buttons are clicked on odd waiting frames. First a quick save that works, then one that fails,
  // then a quick load refused at its question, then the backlog, then a quick load accepted. The
  // even frames between them leave each click a frame to be handled.
  reader = [&](uint64_t) {
    if (!PageWaits()) return;
    ++frame;
    if (frame == 1) ClickAt(buttons.Centre(MBUTTON_QUICKSAVE));
    if (frame == 3) {
      saves.quickSaveWorks = false;
      ClickAt(buttons.Centre(MBUTTON_QUICKSAVE));
    }
    if (frame == 5) {
      options.answer = false;
      ClickAt(buttons.Centre(MBUTTON_QUICKLOAD));
    }
    if (frame == 7) ClickAt(buttons.Centre(MBUTTON_BACKLOG));
    if (frame == 9) {
      EXPECT_TRUE(window->IsShown()) << "the window is back after the backlog";
      options.answer = true;
      ClickAt(buttons.Centre(MBUTTON_QUICKLOAD));
    }
  };
  // The accepted load ends the run with the newest slot, 4, plus 2, giving 6. quickSaves counts
  // both save attempts, the failed one included.
  EXPECT_EQ(Run(u"あ\n\nい\n\n"), 6) << "the newest quick-save slot + 2";
  EXPECT_EQ(saves.quickSaves, 2);
  ASSERT_EQ(notices.shown.size(), 1u) << "a failed quick save shows nothing";
  EXPECT_EQ(notices.shown[0].first, u"セーブしました");
  EXPECT_EQ(notices.shown[0].second, 2000u);
  EXPECT_EQ(options.questions,
            (std::vector<std::u16string>{u"ロードしてもよろしいですか？", u"ロードしてもよろしいですか？"}));
  EXPECT_EQ(screens.backlogs, 1);
  EXPECT_EQ(g_BackLog->Entries().size(), 1u) << "the load left the first page";
  EXPECT_FALSE(menu.IsEnabled(MENU_SAVE)) << "greyed on the way out";
}

TEST_F(PageEndTest, QuickLoadWithoutASlotAndQuickSaveInAReplayDoNothing) {
  g_SceneReplayMode = true;
  int frame = 0;
  bool saveEnabled = true;
  // In replay mode, the clicks on quick save and then quick load on frames 1 and 3 must leave the
  // page waiting. Only the click away from the bar on frame 5 ends it.
  reader = [&](uint64_t) {
    if (!PageWaits()) return;
    ++frame;
    if (frame == 1) {
      saveEnabled = menu.IsEnabled(MENU_SAVE);
      EXPECT_FALSE(buttons.shown[MBUTTON_QUICKSAVE]);
      ClickAt(buttons.Centre(MBUTTON_QUICKSAVE));
    }
    if (frame == 3) ClickAt(buttons.Centre(MBUTTON_QUICKLOAD));
    if (frame == 5) {
      stack.window->SetCursor(platform::Point{400, 300});
      Click();
    }
  };
  EXPECT_EQ(Run(u"あ\n.SED\nい\n\n"), 0);
  EXPECT_FALSE(saveEnabled) << "no save during a replay";
  EXPECT_EQ(saves.quickSaves, 0);
  EXPECT_EQ(g_TransferRequest, 0);
  // The second page never reaches the backlog, so SED ended the run before printing it.
  EXPECT_EQ(g_BackLog->Entries().size(), 1u) << "SED ended the replayed scene";
  EXPECT_GE(frame, 5);

  g_SceneReplayMode = false;
  frame = 0;
  EXPECT_EQ(Run(u"あ\n.SED\n.PST AFTER = 1\n"), 0);
  EXPECT_EQ(frame, 0) << "outside a replay SED is nothing, and the text waits at no page";
  EXPECT_EQ(Var(u"AFTER"), 1);
}

TEST_F(PageEndTest, DebugJumpAtThePageEnd) {
  Read([&](int wait) {
    // The jump is requested during the first wait. It is served only when g_DebugLevel allows it.
    if (wait == 0) group->m_DebugJump = u"THERE";
    Click();
  });
  g_DebugLevel = 0;
  Run(u"あ\n\n.PST A = 1\n\n.LAB THERE\n.PST B = 1\n");
  EXPECT_EQ(Var(u"A"), 1) << "without the debug level the request is not served";
  EXPECT_EQ(scene.blackFills, 0);

  g_DebugLevel = 1;
  waitPages.clear();
  // Clearing the variables makes A and B from the first run unable to satisfy the second run's
  // expectations.
  g_Variables.Clear();
  Run(u"あ\n\n.PST A = 1\n\n.LAB THERE\n.PST B = 1\n");
  EXPECT_EQ(Var(u"A"), 0) << "the statements before the label were skipped";
  EXPECT_EQ(Var(u"B"), 1);
  EXPECT_EQ(scene.blackFills, 1);
  EXPECT_TRUE(group->m_DebugJump.empty());
}

// Ending the wait with a transfer request must release the same things a click does, as in the
// first test: the mark goes, the save menu turns off, and voice channel 3 stops.
TEST_F(PageEndTest, ATransferDuringTheWaitReleasesTheMark) {
  int frame = 0;
  reader = [&](uint64_t) {
    if (PageWaits() && ++frame == 3) g_TransferRequest = 1;
  };
  EXPECT_EQ(Run(u"あ\n\n"), 1);
  EXPECT_EQ(window->GetLastChild(), static_cast<ssView*>(window->m_pView));
  EXPECT_FALSE(menu.IsEnabled(MENU_SAVE));
  EXPECT_EQ(voiceChannels.stopped.back(), 3);
}

}  // namespace
