// Tests of the background's transitions on the sample scene: the frames and levels of each fade,
// the at-once rule, what a transfer raised during a fade leaves behind, and the window colour.
#include "script/transitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamefixture.h"
#include "script/settings.h"

namespace {

// What one frame showed: the background sprite's mode and level, and the level of the fading
// sprite above it (-1 for none).
struct Step {
  uint32_t mode;
  int32_t level;
  int32_t fade;
  // Defaulted so whole vectors of steps compare in EXPECT_EQ.
  bool operator==(const Step&) const = default;
};

// Levels from `from` by `step` while short of `to`, then `to` itself, even off the step:
// Levels(255, -2, 0) is 255, 253, ..., 1 and then 0, 129 values; Levels(0, 16, 255) is 0, 16, ...,
// 240 and then 255, 17 values.
std::vector<int32_t> Levels(int32_t from, int32_t step, int32_t to) {
  std::vector<int32_t> levels;
  for (int32_t l = from; step > 0 ? l < to : l > to; l += step) levels.push_back(l);
  levels.push_back(to);
  return levels;
}

class Transition : public scripttest::SampleSceneTest {
 protected:
  void SetUp() override {
    SampleSceneTest::SetUp();
    // The fixture calls reader once per frame with the frame number; every frame is recorded as a
    // Step.
    reader = [this](uint64_t) { Record(); };
  }
  void TearDown() override {
    // The recorder is dropped before the base teardown runs its frames, and the globals the tests
    // set are put back.
    reader = nullptr;
    g_SkipMode = 0;
    g_Setting.m_DisplaySpeed = 0;
    g_TransferRequest = 0;
    SampleSceneTest::TearDown();
  }

  void Record() {
    // No background sprite yet: the frame leaves no step.
    if (!g_BackgroundSprite) return;
    ssView* last = g_SceneLayers[kBackgroundLayer]->GetLastChild();
    // The layer's last child counts as the fading sprite only when it is not the background
    // sprite; a view that is not a DxSprite also gives no fade level (-1).
    auto* fade = last != static_cast<ssView*>(g_BackgroundSprite) ? dynamic_cast<DxDraw::DxSprite*>(last) : nullptr;
    steps.push_back(Step{g_BackgroundSprite->m_Params.mode, int32_t(g_BackgroundSprite->m_Params.level),
                         fade ? int32_t(fade->m_Params.level) : -1});
  }
  // The fading sprite's levels of the recorded frames, then the frames without one.
  std::vector<int32_t> FadeLevels() const {
    std::vector<int32_t> levels;
    for (const Step& s : steps)
      if (s.fade >= 0) levels.push_back(s.fade);
    return levels;
  }
  // A picture composed and shown at once, as after a message.
  void ShowPicture(const char16_t* name) {
    // The pending bit lets DrawBackground compose; skip mode 1 makes the show take one frame, and
    // the steps are cleared so a test sees only its own frames.
    g_BackgroundState |= BACKGROUND_PENDING;
    GameSceneServices().DrawBackground(name);
    g_SkipMode = 1;
    GameSceneServices().ShowPendingBackground();
    g_SkipMode = 0;
    steps.clear();
  }
  // Runs the call with a transfer requested after the given number of its frames; the code raised.
  template <typename F>
  int32_t RaiseAfter(int frameCount, F&& call) {
    // Records first, so the request is raised on the frame that brings steps to frameCount.
    reader = [this, frameCount](uint64_t) {
      Record();
      if (int(steps.size()) == frameCount) g_TransferRequest = 1;
    };
    // Stays -1 when the call returns without raising.
    int32_t code = -1;
    try {
      call();
    } catch (const ScriptException& e) {
      code = e.m_Code;
    }
    // The plain recorder is put back for the rest of the test.
    reader = [this](uint64_t) { Record(); };
    return code;
  }
  size_t BackgroundLayerChildren() const {
    size_t n = 0;
    // Walks the background layer's children through their siblings.
    for (ssView* c = g_SceneLayers[kBackgroundLayer]->GetFirstChild(); c;
         c = g_SceneLayers[kBackgroundLayer]->GetNextSibling(c))
      ++n;
    return n;
  }
  uint32_t ShownImagePixel(int x, int y) const {
    // The shown image's bytes are blue, green, red; they are packed as 0xRRGGBB, as PicturePixel
    // does.
    const uint8_t* p = g_BackgroundSprite->GetImage()->GetPixelAddress(x, y);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  std::vector<Step> steps;
};

TEST_F(Transition, FadeToBlackStepsTheBackgroundDownOverItsFrames) {
  ShowPicture(u"E010000");
  ASSERT_EQ(Front(scripttest::kSkyX, scripttest::kSkyY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kSkyX, scripttest::kSkyY));
  GameSceneServices().FadeToBlack();

  std::vector<Step> expected;
  // Mode 2 with level stepping 255 down by 2 to 1 and then 0, 129 frames, before a last plain
  // frame at level 0.
  for (int32_t level : Levels(255, -2, 0)) expected.push_back(Step{2, level, -1});
  ASSERT_EQ(expected.size(), 129u);
  expected.push_back(Step{0, 0, -1});
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(Front(100, 100), 0u);
  EXPECT_EQ(ShownImagePixel(100, 100), 0u) << "the black is the shown image's own";
  EXPECT_EQ(g_BackgroundState & BACKGROUND_PLAIN, uint32_t(BACKGROUND_PLAIN));
}

TEST_F(Transition, FadeToWhiteBlendsWhiteInOverItsFrames) {
  ShowPicture(u"E010000");
  GameSceneServices().FadeToWhite();
  const std::vector<int32_t> expected = Levels(0, 2, 255);
  ASSERT_EQ(expected.size(), 129u);
  // The white sprite's levels run 0, 2, ..., 254, 255 over 129 frames; a 130th frame has no fading
  // sprite.
  EXPECT_EQ(FadeLevels(), expected);
  ASSERT_EQ(steps.size(), 130u);
  EXPECT_EQ(steps.back(), (Step{0, steps.back().level, -1})) << "the last frame shows the white plainly";
  EXPECT_EQ(Front(100, 100), 0xFFFFFFu);
  EXPECT_EQ(BackgroundLayerChildren(), 1u);
  EXPECT_EQ(g_BackgroundState & BACKGROUND_PLAIN, uint32_t(BACKGROUND_PLAIN));
}

TEST_F(Transition, APictureFadesInSlowlyAfterAPlainColourAndQuicklyAfterAPicture) {
  // Nothing composed: no frame passes.
  GameSceneServices().ShowPendingBackground();
  EXPECT_TRUE(steps.empty());

  g_BackgroundState |= BACKGROUND_PENDING;
  GameSceneServices().DrawBackground(u"E010000");
  GameSceneServices().ShowPendingBackground();
  // After the starting black the new picture blends in by 2 per frame, 129 frames plus the plain
  // last one.
  EXPECT_EQ(FadeLevels(), Levels(0, 2, 255)) << "129 frames after the black";
  EXPECT_EQ(steps.size(), 130u);
  EXPECT_EQ(g_BackgroundState, 0u);
  EXPECT_EQ(Front(scripttest::kLanternX, scripttest::kLanternY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kLanternX, scripttest::kLanternY));

  // Two compositions before the show: only the last is shown, with the quick cross-fade.
  steps.clear();
  g_BackgroundState |= BACKGROUND_PENDING;
  GameSceneServices().DrawBackground(u"H020000");
  GameSceneServices().DrawBackground(u"E011000");
  GameSceneServices().ShowPendingBackground();
  // After a picture the cross-fade steps by 16: 17 fading frames, 18 with the plain last one.
  const std::vector<int32_t> quick = Levels(0, 16, 255);
  ASSERT_EQ(quick.size(), 17u);
  EXPECT_EQ(FadeLevels(), quick);
  EXPECT_EQ(steps.size(), 18u);
  EXPECT_EQ(steps.back(), (Step{0, steps.back().level, -1}));
  EXPECT_EQ(Front(scripttest::kLanternX, scripttest::kLanternY),
            scripttest::SamplePixel(u"E011000.png", scripttest::kLanternX, scripttest::kLanternY));
  EXPECT_EQ(Front(scripttest::kSkyX, scripttest::kSkyY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kSkyX, scripttest::kSkyY));
  // The replaced background leaves no extra sprite in the layer.
  EXPECT_EQ(BackgroundLayerChildren(), 1u);
}

TEST_F(Transition, EveryTransitionTakesOneFrameWhenPicturesChangeAtOnce) {
  struct Case {
    uint8_t displaySpeed;
    int32_t skip;
    bool atOnce;
  };
  // DisplaySpeed 0 and 2 fade; DisplaySpeed 1 or any skip mode changes pictures at once.
  for (const Case c : {Case{0, 0, false}, Case{2, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{0, 2, true}}) {
    SCOPED_TRACE(testing::Message() << "DisplaySpeed " << int(c.displaySpeed) << ", skip " << c.skip);
    g_Setting.m_DisplaySpeed = c.displaySpeed;
    g_SkipMode = c.skip;
    EXPECT_EQ(PicturesChangeAtOnce(), c.atOnce);
    if (!c.atOnce) continue;

    g_BackgroundState |= BACKGROUND_PENDING;
    GameSceneServices().DrawBackground(u"E010000");
    steps.clear();
    GameSceneServices().ShowPendingBackground();
    // The ternary keeps the index valid when no frame was recorded; exactly one plain frame is
    // expected.
    EXPECT_EQ(steps, (std::vector<Step>{Step{0, steps.empty() ? 0 : steps[0].level, -1}}));
    EXPECT_EQ(Front(scripttest::kSkyX, scripttest::kSkyY),
              scripttest::SamplePixel(u"E010000.png", scripttest::kSkyX, scripttest::kSkyY));
    EXPECT_EQ(g_BackgroundState, 0u);

    // The fades to black and white leave the choice to their callers (GRP tests it; the turn
    // selection always fades): they run their frames whatever the setting.
    steps.clear();
    GameSceneServices().FadeToWhite();
    EXPECT_GE(steps.size(), 129u);
    EXPECT_EQ(Front(100, 100), 0xFFFFFFu);
    steps.clear();
    GameSceneServices().FadeToBlack();
    EXPECT_GE(steps.size(), 129u);
    EXPECT_EQ(Front(100, 100), 0u);
    // After the fades the state is exactly BACKGROUND_PLAIN, with no pending bit left.
    EXPECT_EQ(g_BackgroundState, uint32_t(BACKGROUND_PLAIN));
  }
}

TEST_F(Transition, ATransferDuringFadeToBlackLeavesTheLevelItReached) {
  ShowPicture(u"E010000");
  // Request 1 raises with code 0.
  EXPECT_EQ(RaiseAfter(10, [] { GameSceneServices().FadeToBlack(); }), 0);
  EXPECT_EQ(g_BackgroundSprite->m_Params.mode, 2u);
  // The ten recorded frames carry levels 255 down to 237, so 235 is the level set for the next
  // frame, the one that meets the request.
  EXPECT_EQ(g_BackgroundSprite->m_Params.level, 255u - 2 * 10) << "the level of the frame that raised";
  EXPECT_EQ(ShownImagePixel(scripttest::kSkyX, scripttest::kSkyY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kSkyX, scripttest::kSkyY))
      << "the picture is still the shown image";
  EXPECT_EQ(g_BackgroundState & BACKGROUND_PLAIN, uint32_t(BACKGROUND_PLAIN));
}

TEST_F(Transition, ATransferDuringFadeToWhiteKeepsTheOldBackground) {
  ShowPicture(u"E010000");
  EXPECT_EQ(RaiseAfter(10, [] { GameSceneServices().FadeToWhite(); }), 0);
  // The white sprite is removed and the background drops back to mode 0 with its old picture.
  EXPECT_EQ(BackgroundLayerChildren(), 1u) << "the fading sprite is gone";
  EXPECT_EQ(ShownImagePixel(scripttest::kSkyX, scripttest::kSkyY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kSkyX, scripttest::kSkyY));
  EXPECT_EQ(g_BackgroundSprite->m_Params.mode, 0u);
  steps.clear();
  // One more frame proves the old picture is what reaches the screen.
  WaitFrame();
  EXPECT_EQ(Front(scripttest::kSkyX, scripttest::kSkyY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kSkyX, scripttest::kSkyY));
}

TEST_F(Transition, ATransferDuringTheCrossFadeStillShowsTheNewBackground) {
  ShowPicture(u"E010000");
  g_BackgroundState |= BACKGROUND_PENDING;
  GameSceneServices().DrawBackground(u"E011000");
  EXPECT_EQ(RaiseAfter(5, [] { GameSceneServices().ShowPendingBackground(); }), 0);
  // Five frames were recorded, and none after the raise.
  EXPECT_EQ(steps.size(), 5u) << "no frame after the raise";
  EXPECT_EQ(BackgroundLayerChildren(), 1u);
  EXPECT_EQ(g_BackgroundSprite->m_Params.mode, 0u);
  EXPECT_TRUE(g_BackgroundSprite->IsShown());
  EXPECT_EQ(ShownImagePixel(scripttest::kLanternX, scripttest::kLanternY),
            scripttest::SamplePixel(u"E011000.png", scripttest::kLanternX, scripttest::kLanternY));
  // The new picture is shown plainly, yet BACKGROUND_PENDING stays set.
  EXPECT_EQ(g_BackgroundState, uint32_t(BACKGROUND_PENDING)) << "the state keeps its bits";
  WaitFrame();
  EXPECT_EQ(Front(scripttest::kLanternX, scripttest::kLanternY),
            scripttest::SamplePixel(u"E011000.png", scripttest::kLanternX, scripttest::kLanternY));
}

TEST_F(Transition, TheWindowColourTintsTheBackdropAtItsAlpha) {
  ShowPicture(u"E010000");
  g_MessageWindow->Show();
  DxDraw::DxSurfaceSprite32& backdrop = *g_MessageWindow->GetBackground();
  // A point of the backdrop below the text and left of the buttons, and its "SYSTEM" pixel.
  const int x = 400, y = 195;
  // Backdrop row y is compared with row 40 + y of the SYSTEM picture.
  const uint8_t* frame = system->GetPixelAddress(x, 40 + y);
  for (const WindowColour colour :
       {WindowColour{0xFF, 0x80, 0x00, 0}, WindowColour{0xFF, 0x80, 0x00, 255}, WindowColour{0x0F, 0xF0, 0x33, 255}}) {
    SCOPED_TRACE(int(colour.a));
    GameSceneServices().ApplyWindowColour(colour);
    // The backdrop is drawn in mode 0x10002 at the colour's alpha as its level.
    EXPECT_EQ(backdrop.m_Params.mode, 0x10002u);
    EXPECT_EQ(backdrop.m_Params.level, colour.a);
    const uint8_t* p = backdrop.GetPixelAddress(x, y);
    // Each colour channel masks the frame's byte: red 0xFF keeps the frame's red, green 0x80 keeps
    // only its top bit.
    EXPECT_EQ(p[0], frame[0] & colour.b);
    EXPECT_EQ(p[1], frame[1] & colour.g);
    EXPECT_EQ(p[2], frame[2] & colour.r);
    EXPECT_EQ(p[3], frame[3]) << "the frame's transparency";
    WaitFrame();
    const uint32_t shown = Front(x, kMessageWindowY + y);
    // At alpha 0 the picture below shows as it is.
    if (colour.a == 0) {
      EXPECT_EQ(shown, scripttest::SamplePixel(u"E010000.png", x, kMessageWindowY + y))
          << "the picture below, untouched";
    } else if (frame[3] == 0) {
      // Where the frame's alpha byte is 0, the screen at alpha 255 must match the tinted pixel
      // within 2 per channel; the shifts pick blue, green and red.
      const uint32_t tinted = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((shown >> shift) & 0xFF), int((tinted >> shift) & 0xFF), 2) << "at full weight";
    }
  }
}

}  // namespace
