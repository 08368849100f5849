// The message command on real frames: the window opening, the names, the backlog, the voice next
// to it, the line feed rule, long texts, and printing again after a font change.
#include <gtest/gtest.h>

#include "gamefixture.h"

namespace {

using scripttest::GameTest;

// GameTest calls the installed reader on every frame. Each test installs one to drive clicks and
// record state.
class MessageTest : public GameTest {
 protected:
  // Clicks on every page end; remembers the text origin of each wait's first frame.
  void ClickEveryPage() {
    // Only the first frame of each wait clicks and records the origin. Without the m_Waiting edge
    // check, the same wait would be clicked and recorded on every frame it lasts.
    reader = [this](uint64_t) {
      const bool waits = PageWaits();
      if (waits && !m_Waiting) {
        platform::Point origin;
        window->m_pView->GetTextOrigin(&origin);
        origins.push_back(origin);
        Click();
      }
      // Remembers this frame's state so that the next frame can tell a new wait from a continuing
      // one.
      m_Waiting = waits;
    };
  }
  std::vector<platform::Point> origins;

 private:
  bool m_Waiting = false;
};

// A blank line ends a page, so this script has two pages, two waits and two backlog entries. The
// backlog stores the text after name substitution.
TEST_F(MessageTest, OpensTheWindowSubstitutesNamesAndKeepsTheBacklog) {
  ClickEveryPage();
  EXPECT_EQ(Run(u"【#1】「#2、#3だ」\n\nふたつめ\n\n"), 0);
  EXPECT_TRUE(window->IsShown());
  EXPECT_GE(pictures.pendingShown, 2) << "each message shows the pending background";
  ASSERT_EQ(g_BackLog->Entries().size(), 2u);
  EXPECT_EQ(g_BackLog->Entries()[0].text, u"【宮坂】「透、#3だ」") << "only #1 and #2 are names";
  EXPECT_EQ(g_BackLog->Entries()[1].text, u"ふたつめ");
  EXPECT_EQ(origins.size(), 2u);
}

// The first line, once expanded, and the plain second line have the same length. Equal text
// origins at their waits show the names were printed as typed and not expanded a second time.
TEST_F(MessageTest, NamesAreShownAsTypedAndExpandedOnce) {
  names.family = u"A#1";
  names.given = u"#2B";
  ClickEveryPage();
  Run(u"「#1#2」\n\n「AAAAAA」\n\n");
  ASSERT_EQ(g_BackLog->Entries().size(), 2u);
  EXPECT_EQ(g_BackLog->Entries()[0].text, u"「A#1#2B」");
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins[0].x, origins[1].x) << "six characters printed, the '#' in the names as they stand";
  EXPECT_EQ(origins[0].y, origins[1].y);

  // Under skip the same text is printed at once, still as typed.
  const platform::Point revealed = origins[1];
  // A new backlog and a cleared origin list keep the skip run separate from the clicked one above.
  g_BackLog = std::make_unique<BackLogList>();
  origins.clear();
  // Under skip the page does not wait, so the first choice after the message is where its end
  // position is read. The reader picks the first choice and then removes itself.
  reader = [this](uint64_t) {
    if (ChoiceShows()) {
      platform::Point origin;
      window->m_pView->GetTextOrigin(&origin);
      origins.push_back(origin);
      ClickAt(ChoiceAt(0));
      reader = nullptr;
    }
  };
  g_Setting.m_TextSkip2 = 0;
  g_SkipMode = 1;
  // The choice jumps to L, which follows at once, so the script ends after one message and one
  // choice.
  Run(u"「#1#2」\n.SEL L あ\n\n.LAB L\n");
  ASSERT_EQ(origins.size(), 1u);
  EXPECT_EQ(origins[0].x, revealed.x);
  EXPECT_EQ(origins[0].y, revealed.y);
}

// Both pages are short, so their y origins at the waits differ only by whether a line feed came
// before the text.
TEST_F(MessageTest, SpeakerLinesHaveNoLeadingLineFeed) {
  ClickEveryPage();
  Run(u"【灯子】「うん」\n\nうん\n\n");
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins[0].y, 0) << "a speaker's line starts at the top";
  EXPECT_GT(origins[1].y, 0) << "any other text after a line feed";
}

// The bounds are expressed in frames of 1000/60 ms. The lower bound, 1000 frames, is about 16 666
// ms. The upper bound, 1100 frames, is about 18 333 ms. A reveal of all 3000 characters would take
// near 50 000 ms and fail the upper bound.
TEST_F(MessageTest, LongTextGrowsAndTheDisplayKeepsItsCut) {
  ClickEveryPage();
  // The reveal shows the first 1024 characters, however long the text: at 10 ms a character and at
  // most one a frame here, 1024 frames (3000 characters would take three times as long).
  std::vector<uint32_t> waitTimes;
  // Wraps the click reader captured by copy. It stores the clock time whenever the inner reader
  // added an origin, which happens on the first frame of each wait.
  reader = [this, &waitTimes, inner = reader](uint64_t f) {
    const size_t waits = origins.size();
    inner(f);
    if (origins.size() != waits) waitTimes.push_back(stack.clock->Milliseconds());
  };
  const uint32_t start = stack.clock->Milliseconds();
  const std::u16string longText(3000, u'字');
  // Forty copies of a 63-unit given name expand to 2520 units, plus the opening bracket: 2521.
  // That is far past 1024, and the backlog must keep all of it.
  names.given = std::u16string(63, u'名');
  std::u16string withNames = u"「";
  for (int i = 0; i < 40; ++i) withNames += u"#2";
  Run(longText + u"\n\n" + withNames + u"\n\n");
  ASSERT_EQ(g_BackLog->Entries().size(), 2u);
  EXPECT_EQ(g_BackLog->Entries()[0].text.size(), 3000u) << "the whole text, past 1024 units";
  EXPECT_EQ(g_BackLog->Entries()[1].text.size(), 1u + 40u * 63u);
  EXPECT_EQ(origins.size(), 2u);
  ASSERT_EQ(waitTimes.size(), 2u);
  EXPECT_GE(waitTimes[0] - start, 1000u * 1000u / 60u) << "the first 1024 characters revealed";
  EXPECT_LT(waitTimes[0] - start, 1100u * 1000u / 60u) << "and no more: the display keeps its cut";
}

TEST_F(MessageTest, TheNeighbouringVoicePlaysWithTheMessage) {
  ClickEveryPage();
  // The first voice is given lowercase and is played as "TK01". The second, "00", comes after the
  // second page's text and before its blank line, so it belongs to that page. It is played, yet
  // its backlog entry records no voice.
  Run(u".VOI tk01\nあ\n\nい\n.VOI 00\n\nう\n\n");
  EXPECT_EQ(voice.played, (std::vector<std::u16string>{u"TK01", u"00"}));
  EXPECT_EQ(voice.messageCodes, (std::vector<int>{0xFF, 0xFF})) << "the message reads 0xFF while its voice starts";
  ASSERT_EQ(g_BackLog->Entries().size(), 3u);
  EXPECT_EQ(g_BackLog->Entries()[0].voice, u"TK01");
  EXPECT_EQ(g_BackLog->Entries()[1].voice, u"") << "voice \"00\" names none";
  EXPECT_EQ(g_BackLog->Entries()[2].voice, u"");
  // The 0xFF code is only temporary: once the run ends, no node in the group still carries it.
  for (auto* n = group->First(); n; n = n->Next()) EXPECT_NE(n->m_Type, 0xFF);
}

TEST(BackLogList, KeepsTheNewestSixty) {
  BackLogList log;
  // Entry i is a letter from i % 26 followed by a digit from i / 26. Entry 0 is "A0", entry 1 is
  // "B0", and entry 60 is 'A' + 8 with '0' + 2, giving "I2". Sixty-one appends drop only the
  // first.
  for (int i = 0; i < 61; ++i) log.Append(std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26), u"");
  ASSERT_EQ(log.Entries().size(), 60u);
  EXPECT_EQ(log.Entries().front().text, u"B0") << "the first entry went";
  EXPECT_EQ(log.LastText(), u"I2");
}

TEST_F(MessageTest, AFontChangeDuringTheRevealPrintsTheMessageAgain) {
  // Ten characters at 10 ms each: the change comes in the middle of the reveal.
  int waits = 0;
  reader = [&](uint64_t f) {
    if (f == 4) {
      // Sets the setting and raises the flag on frame 4, partway through the ten-character reveal.
      // After the run the flag must be cleared and the view must use the new face.
      std::u16string(u"ＭＳ ゴシック").copy(g_Setting.m_FontName, 31);
      g_AppFlags |= APPFLAG_FONT_CHANGED;
    }
    // waits counts waiting frames, so only the first frame of the wait clicks and records the
    // origin.
    if (PageWaits() && waits++ == 0) {
      platform::Point origin;
      window->m_pView->GetTextOrigin(&origin);
      origins.push_back(origin);
      Click();
    }
  };
  Run(u"「ABCDEFGHIJ」\n\n");
  EXPECT_EQ(g_AppFlags & APPFLAG_FONT_CHANGED, 0u);
  EXPECT_EQ(std::u16string(window->m_pView->GetFont()->GetLogFont().faceName), u"ＭＳ ゴシック")
      << "the font was set again";
  ASSERT_EQ(origins.size(), 1u);

  // The same text without a change ends at the same place: printed once, whole.
  waits = 0;
  // The rerun without a change must end where the run with the change ended, which shows the
  // reprint left the text once and in full.
  reader = [&](uint64_t) {
    if (PageWaits() && waits++ == 0) {
      platform::Point origin;
      window->m_pView->GetTextOrigin(&origin);
      origins.push_back(origin);
      Click();
    }
  };
  Run(u"「ABCDEFGHIJ」\n\n");
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins[0].x, origins[1].x);
  EXPECT_EQ(origins[0].y, origins[1].y);
}

TEST_F(MessageTest, AFontChangeDuringThePageWaitPrintsTheLastTextAgain) {
  int frame = 0;
  // frame counts only waiting frames. The change therefore comes after the text is fully shown,
  // and the click comes four frames later.
  reader = [&](uint64_t) {
    if (!PageWaits()) return;
    if (++frame == 1) {
      std::u16string(u"ＭＳ ゴシック").copy(g_Setting.m_FontName, 31);
      g_AppFlags |= APPFLAG_FONT_CHANGED;
    }
    if (frame == 5) {
      platform::Point origin;
      window->m_pView->GetTextOrigin(&origin);
      origins.push_back(origin);
      Click();
    }
  };
  Run(u"うん\n\n");
  EXPECT_EQ(g_AppFlags & APPFLAG_FONT_CHANGED, 0u);
  EXPECT_EQ(std::u16string(window->m_pView->GetFont()->GetLogFont().faceName), u"ＭＳ ゴシック")
      << "the font was set again";
  ASSERT_EQ(origins.size(), 1u);
  EXPECT_GT(origins[0].x, 0) << "the text is back in the cleared view";
  EXPECT_GT(origins[0].y, 0) << "after its line feed";
}

}  // namespace
