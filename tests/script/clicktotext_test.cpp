// From a click on a waiting page to the next page's text on the sample scene: the frames on the
// way run at once, and the fades that a click starts keep their frames and their ticks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gamefixture.h"
#include "script/transitions.h"

namespace {

// What one frame showed, noted at its end.
struct Shown {
  uint32_t at;  // the clock when the frame ran
  bool waits;   // a page waited for the reader
  bool fading;  // a fade drew a level of its picture
  size_t text;  // the text area's picture, hashed
};

// The frames from a click to the next page's first character, and the fade among them.
struct Way {
  uint32_t pressed = 0;           // the frame that took the click
  int textChange = -1;            // frames after it until the page's text was cleared
  uint32_t clearedAt = 0;         // the clock then
  int firstCharacter = -1;        // and until the next page's first character showed
  uint32_t firstCharacterAt = 0;  // the clock then
  std::vector<uint32_t> fade;     // the clock at each frame of a fade on the way
};

class ClickToText : public scripttest::SampleCommandTest {
 protected:
  void SetUp() override {
    SampleCommandTest::SetUp();
    if (HasFatalFailure()) return;
    // A frame's own work takes a millisecond of the clock.
    stack.tick->m_Reserved = 1;
    reader = [this](uint64_t) {
      const bool waits = scripttest::ScenePageWaits();
      if (waits && !m_Waiting) Click();
      m_Waiting = waits;
      shown.push_back(Shown{platform::TimeMs(), waits, Fading(), TextShown()});
    };
  }
  void TearDown() override {
    reader = nullptr;
    SampleCommandTest::TearDown();
  }

  // The fading sprite above the background, or the background itself blended down to black.
  static bool Fading() {
    if (!g_BackgroundSprite) return false;
    return g_SceneLayers[kBackgroundLayer]->GetLastChild() != static_cast<ssView*>(g_BackgroundSprite) ||
           g_BackgroundSprite->m_Params.mode == 2;
  }
  // Whether the message view holds any text: a pixel unlike its top left corner, which the first
  // line (a line feed) leaves empty. What it holds at a frame's end is what the frame presented.
  static bool TextShown() {
    if (!g_MessageWindow) return false;
    DxDraw::DxSurface* surface = g_MessageWindow->m_pView;
    const auto pixel = [surface](int32_t x, int32_t y) {
      uint32_t v;
      std::memcpy(&v, surface->GetPixelAddress(x, y), 4);
      return v;
    };
    const uint32_t corner = pixel(0, 0);
    for (int32_t y = 0; y < surface->GetAbsHeight(); ++y)
      for (int32_t x = 0; x < surface->GetWidth(); ++x)
        if (pixel(x, y) != corner) return true;
    return false;
  }

  // Each click's way, from the frames noted.
  std::vector<Way> Ways() const {
    std::vector<Way> ways;
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
      // The last frame of a wait took the click.
      if (!shown[i].waits || shown[i + 1].waits) continue;
      Way way;
      way.pressed = shown[i].at;
      for (size_t j = i + 1; j < shown.size() && way.firstCharacter < 0; ++j) {
        if (shown[j].fading) way.fade.push_back(shown[j].at);
        if (way.textChange < 0 && !shown[j].text) {
          way.textChange = int(j - i);
          way.clearedAt = shown[j].at;
        } else if (way.textChange >= 0 && shown[j].text) {
          way.firstCharacter = int(j - i);
          way.firstCharacterAt = shown[j].at;
        }
      }
      ways.push_back(way);
    }
    return ways;
  }

  std::vector<Shown> shown;

 private:
  bool m_Waiting = false;
};

// The clock of the k-th frame tick after a frame at `from`: sixty a second, in whole milliseconds.
uint32_t Tick(uint32_t from, int k) {
  return from + uint32_t(k * 1000 / 60);
}

TEST_F(ClickToText, TheNextPagesTextShowsInTheClicksOwnMillisecondAndFadesKeepTheirTicks) {
  scripttest::ExecuteAll(Compile(u".GRP H010000\nあ\n\n.CHR A010101\nい\n\nう\n\n.GRP BLACK\nえ\n\n"));
  const std::vector<Way> ways = Ways();
  ASSERT_EQ(ways.size(), 4u) << "a click at each of the four pages";

  const struct {
    const char* what;
    size_t fadeFrames;  // 0: no fade on the way
    int framesAfterFade;
  } cases[] = {
      {"a character's picture changed: the 17-frame cross-fade, then the text", 17, 1},
      {"a page that begins with text", 0, 0},
      {"the 129-frame fade to black, then the text", 129, 1},
  };
  for (size_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(cases[c].what);
    const Way& way = ways[c];
    ASSERT_GT(way.textChange, 0);
    ASSERT_GT(way.firstCharacter, way.textChange);
    ASSERT_EQ(way.fade.size(), cases[c].fadeFrames);
    EXPECT_EQ(way.textChange, 2) << "the page end's two frames";
    EXPECT_EQ(way.clearedAt, way.pressed + 2) << "at once, a millisecond each";
    if (way.fade.empty()) {
      EXPECT_EQ(way.firstCharacter, 4) << "then the message's frame and its first character's";
      EXPECT_EQ(way.firstCharacterAt, way.pressed + 4) << "no frame on the way waited for its tick";
      continue;
    }
    // The fade starts a tick after the cleared page and every frame of it waits for its own tick.
    for (size_t k = 0; k < way.fade.size(); ++k)
      ASSERT_EQ(way.fade[k], Tick(way.clearedAt, int(k) + 1)) << "fade frame " << k;
    // The frame that shows the final picture keeps its tick; the message's two frames then run at
    // once.
    EXPECT_EQ(way.firstCharacterAt, Tick(way.clearedAt, int(way.fade.size()) + cases[c].framesAfterFade) + 2);
  }
}

}  // namespace
