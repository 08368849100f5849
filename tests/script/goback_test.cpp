// Going back a little: the ring of pages, and a game run on the real scene that goes back at a
// page end, during a reveal, at a choice, twice, and at the first page after a load.
#include "script/goback.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gamefixture.h"
#include "script/scenario.h"
#include "script/sounds.h"

namespace {

using scripttest::SceneChoiceShows;
using scripttest::ScenePageWaits;

TEST(BackLogTrim, DropsTheLaterEntriesStillInTheList) {
  struct Case {
    int appended;  // the list keeps the newest 60 of them
    uint64_t count;
    size_t left;
    const char16_t* newest;  // the text left at the end, empty for none
  };
  for (const Case& c : {Case{5, 3, 3, u"2"}, Case{5, 5, 5, u"4"}, Case{5, 0, 0, u""}, Case{70, 65, 55, u"64"},
                        Case{70, 10, 0, u""}, Case{70, 70, 60, u"69"}}) {
    SCOPED_TRACE(testing::Message() << c.appended << " appended, back to " << c.count);
    BackLogList log;
    for (int i = 0; i < c.appended; ++i) log.Append(platform::Utf8ToWide(std::to_string(i)), u"");
    log.TrimTo(c.count);
    EXPECT_EQ(log.Entries().size(), c.left);
    EXPECT_EQ(log.LastText(), std::u16string_view(c.newest));
    EXPECT_EQ(log.Appended(), std::min<uint64_t>(c.count, c.appended));
    // The next append follows the restored count.
    log.Append(u"next", u"");
    EXPECT_EQ(log.Appended(), std::min<uint64_t>(c.count, c.appended) + 1);
  }
}

class GoBackRingTest : public scripttest::GameTest {};

TEST_F(GoBackRingTest, KeepsTheNewestSixteenAndGoesBackOneAtATime) {
  GoBackRing ring;
  ClearSceneStates();
  ring.Start(-1);
  for (int32_t page = 1; page <= 20; ++page) {
    g_Variables.Set(u"P", page);
    SnapshotVariables();
    g_BackLog->Append(u"text", u"");
    SetSceneState(SCENE_BGM, SCENE_BGM_PLAYING, platform::Utf8ToWide("M" + std::to_string(page)).c_str());
    ring.Take(page);
  }
  ASSERT_EQ(ring.Count(), GoBackRing::kEntries);
  // Each go-back from a page shows the page before it, down to the oldest kept; there it stays.
  for (int32_t expected = 19; expected >= 4; --expected) {
    SCOPED_TRACE(expected);
    g_Variables.Set(u"P", 99);
    ring.Request(false);
    ASSERT_TRUE(ring.TakeRequest());
    EXPECT_FALSE(ring.TakeRequest()) << "taken once";
    const int32_t page = std::max(expected, 5);
    EXPECT_EQ(ring.Restore(), page);
    EXPECT_EQ(Var(u"P"), page);
    EXPECT_EQ(g_SavedVariables.Find(ScriptVariable::kInteger, u"P")->m_Value, page);
    EXPECT_EQ(std::string(g_SceneState[SCENE_BGM].m_Name), "M" + std::to_string(page));
    EXPECT_EQ(g_BackLog->Appended(), uint64_t(page));
  }
  EXPECT_EQ(ring.Count(), 1u);

  // At a choice whose page holds the question, that page itself; pressed again, the one before.
  ring.Take(6);
  ring.Take(7);
  ring.Request(true);
  ring.TakeRequest();
  EXPECT_EQ(ring.Restore(), 7);
  ring.Request(true);
  ring.TakeRequest();
  EXPECT_EQ(ring.Restore(), 6);

  // A replayed scene keeps nothing and asks nothing.
  g_SceneReplayMode = true;
  ring.Take(8);
  ring.Request(false);
  g_SceneReplayMode = false;
  EXPECT_FALSE(ring.TakeRequest());
  EXPECT_EQ(ring.Newest().page, 6);
}

// Each page plays music, shows a picture and counts V up, so a page run over a state that was not
// brought back shows in V, the music, the picture and the backlog.
constexpr char16_t kPages[] =
    u".WAV M1\n.GRP H010000\n.PST V + 1\n一ページ目\n\n"
    u".WAV M2\n.GRP H020000\n.PST V + 1\n二ページ目は、一文字ずつ出るのに何フレームもかかる長さ\n\n"
    u".WAV M3\n.GRP H030000\n.PST V + 1\n問い三\n.SEL A_LAB 一つ目\n.SEL A_LAB 二つ目\n\n"
    u".LAB A_LAB\n.WAV M4\n.GRP H010000\n.PST V + 1\n問い四\n\n"
    u".SEL B_LAB 三つ目\n.SEL B_LAB 四つ目\n\n"
    u".LAB B_LAB\n.PST END = 1\n終わり\n\n";

// What the player has at a stop: the backlog, V, the music, the background's name and a pixel of
// the shown picture.
struct Stop {
  std::u16string backlog;  // the entries joined with '|'
  int32_t v = 0;
  std::u16string music;
  std::string picture;
  uint32_t pixel = 0;
};

class GoBackRun : public scripttest::SampleGameTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InstallSampleServices()) << "the sample data in " VARN_BINARY_DIR "/data";
    files.files[u"iv.txt"] = "";
    files.files[u"_start.txt"] = WideToSjis(kPages);
    SetGameServices(Services());
    ForgetPlayingSounds();
  }
  void TearDown() override { RemoveSampleServices(); }

  // The real scene and button bar over the sample pictures; the scenario from the test's files.
  GameServices Services() {
    GameServices s = AllServices();
    s.scene = &script->scene;
    s.buttons = &script->buttons;
    s.pictures = &script->sceneServices;
    return s;
  }

  Stop Now() {
    Stop s;
    for (const BACKLOGENTRY& e : g_BackLog->Entries()) s.backlog += (s.backlog.empty() ? u"" : u"|") + e.text;
    s.v = Var(u"V");
    s.music = g_PlayingSounds[0];
    if (g_SceneState[SCENE_BACKGROUND].m_State == SCENE_BG_PICTURE) s.picture = g_SceneState[SCENE_BACKGROUND].m_Name;
    s.pixel = Front(50, 300);  // beside the choice menu, above the window
    return s;
  }

  // The reader: at every new page end or choice menu, and while a page marked for it reveals,
  // the stop is recorded and the next action taken: 'c' click (a page end) or choose the first
  // choice, 'z' go back a little.
  void Play(std::string actions, std::u16string revealBackAt = u"") {
    bool waiting = false, choosing = false;
    reader = [this, actions, revealBackAt, waiting, choosing](uint64_t) mutable {
      const bool waits = ScenePageWaits(), menu = SceneChoiceShows();
      const bool revealing = !revealBackAt.empty() && !waits && !menu && g_BackLog &&
                             g_BackLog->LastText() == revealBackAt && g_MessageWindow && g_MessageWindow->IsShown();
      if (revealing) {
        revealBackAt.clear();
        reveals.push_back(Now());
        g_TransferRequest = 3;
      } else if ((waits && !waiting) || (menu && !choosing)) {
        stops.push_back(Now());
        const char action = stops.size() <= actions.size() ? actions[stops.size() - 1] : 'c';
        if (action == 'z')
          g_TransferRequest = 3;
        else
          ClickAt(waits ? platform::Point{400, 300} : ChoiceAt(0));
      }
      waiting = waits;
      choosing = menu;
    };
  }

  void ExpectStops(const std::vector<Stop>& expected) {
    ASSERT_EQ(stops.size(), expected.size());
    std::map<std::string, uint32_t> pixels;  // each picture's pixel the first time it showed
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "stop " << i + 1);
      EXPECT_EQ(stops[i].backlog, expected[i].backlog);
      EXPECT_EQ(stops[i].v, expected[i].v);
      EXPECT_EQ(stops[i].music, expected[i].music);
      EXPECT_EQ(stops[i].picture, expected[i].picture);
      const auto [at, first] = pixels.emplace(stops[i].picture, stops[i].pixel);
      if (!first) {
        EXPECT_EQ(stops[i].pixel, at->second) << "the picture shows again as it did";
      }
    }
  }

  std::vector<Stop> stops, reveals;
};

TEST_F(GoBackRun, AtAPageEndDuringARevealAndAtAChoiceTheGameGoesBack) {
  const std::u16string k1 = u"一ページ目", k2 = u"二ページ目は、一文字ずつ出るのに何フレームもかかる長さ",
                       q3 = u"問い三", q4 = u"問い四";
  const std::u16string b1 = k1, b2 = k1 + u"|" + k2, b3 = b2 + u"|" + q3, b4 = b3 + u"|" + q4;
  // 1 page one: on (and page two is left during its reveal); 2 page one again: on; 3 page two:
  // back; 4 page one: on; 5 page two: on; 6 the choice that asks on its own page: back to that
  // page; 7 the same choice, pressed again: one page further; 8 page two: on; 9 the choice: the
  // first; 10 the question's page end: on; 11 page four: on; 12 the choice after the page that
  // asks: back to that page; 13 page four again: on; 14 the choice; 15 the last page.
  Play(
      "ccz"
      "cc"
      "zz"
      "c"
      "c"
      "cc"
      "z"
      "ccc",
      k2);
  EXPECT_EQ(RunScenario(u"_start.txt", 0, table), 0) << "the run went on to the scenario's end";
  EXPECT_EQ(Var(u"END"), 1);
  EXPECT_EQ(screens.titles, 1) << "going back never showed the title";

  ASSERT_EQ(reveals.size(), 1u);
  EXPECT_EQ(reveals[0].backlog, b2);
  ExpectStops({
      {b1, 1, u"M1", "H010000"},
      {b1, 1, u"M1", "H010000"},
      {b2, 2, u"M2", "H020000"},
      {b1, 1, u"M1", "H010000"},
      {b2, 2, u"M2", "H020000"},
      {b3, 3, u"M3", "H030000"},
      {b3, 3, u"M3", "H030000"},
      {b2, 2, u"M2", "H020000"},
      {b3, 3, u"M3", "H030000"},
      {b3, 3, u"M3", "H030000"},
      {b4, 4, u"M4", "H010000"},
      {b4, 4, u"M4", "H010000"},
      {b4, 4, u"M4", "H010000"},
      {b4, 4, u"M4", "H010000"},
      {b4 + u"|終わり", 4, u"M4", "H010000"},
  });
  EXPECT_NE(stops[0].pixel, stops[2].pixel) << "the pictures differ where they are compared";
}

TEST_F(GoBackRun, TheFirstPageAfterALoadComesBackAsLoaded) {
  struct LoadingSaves : scripttest::FakeSaves {
    bool LoadSlot(int32_t slot) override {
      loaded.push_back(slot);
      g_StartPage = 1;
      SetSceneState(SCENE_BACKGROUND, SCENE_BG_PICTURE, u"H030000");
      SetSceneState(SCENE_BGM, SCENE_BGM_PLAYING, u"M9");
      g_Variables.Clear();
      g_Variables.Set(u"V", 10);
      SnapshotVariables();
      g_BackLog = std::make_unique<BackLogList>();
      return true;
    }
  } loading;
  GameServices s = Services();
  s.saves = &loading;
  SetGameServices(s);

  // Page two, the first after the load: back (a single entry: itself), back again, then on to the
  // choice, where the player returns to the title.
  Play("zzc");
  reader = [this, play = reader](uint64_t frame) {
    play(frame);
    if (stops.size() == 4) g_TransferRequest = 1;
  };
  EXPECT_EQ(RunScenario(u"_start.txt", 5, table), 1);
  EXPECT_EQ(loading.loaded, std::vector<int32_t>{4});
  const std::u16string b2 = u"二ページ目は、一文字ずつ出るのに何フレームもかかる長さ";
  ExpectStops({
      {b2, 11, u"M2", "H020000"},
      {b2, 11, u"M2", "H020000"},
      {b2, 11, u"M2", "H020000"},
      {b2 + u"|問い三", 12, u"M3", "H030000"},
  });
}

}  // namespace
