// Going back a little: the ring of pages, and a game run on the real scene that goes back at a
// page end, during a reveal, at a choice, twice, past a jump, at the first page after a load, and
// to a choice without text that the run started or was loaded at; and the sample story gone back
// from the first page after each kind of jump it makes.
#include "script/goback.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "gamefixture.h"
#include "script/scenario.h"
#include "script/sounds.h"
#include "tests/sanitizer.h"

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
    ring.MarkShown();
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

  // Pages that showed no text give way to the page after them: going back passes over them.
  ring.Take(6);
  ring.MarkShown();
  ring.Take(7);  // a page that only jumps
  ring.Take(8);  // one that only asks a choice
  ring.Take(9);
  ring.MarkShown();
  EXPECT_EQ(ring.Count(), 3u);
  ring.Request(false);
  ring.TakeRequest();
  EXPECT_EQ(ring.Restore(), 6);

  // At a choice whose page holds the question, that page itself; pressed again, the one before.
  ring.Take(10);
  ring.MarkShown();
  ring.Request(true);
  ring.TakeRequest();
  EXPECT_EQ(ring.Restore(), 10);
  ring.Request(true);
  ring.TakeRequest();
  EXPECT_EQ(ring.Restore(), 6);

  // A replayed scene keeps nothing and asks nothing.
  g_SceneReplayMode = true;
  ring.Take(11);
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

TEST_F(GoBackRun, AJumpThroughAPageWithoutTextIsPassedOverOnTheWayBack) {
  // Page two is followed by a page that shows no text: it changes the music and V and then jumps
  // over a page to the label, by a jump, by the iv table, or by a choice menu alone on its page.
  // Going back from the label's page shows page two as it was, then page one; the jump's page is
  // no stop, and the page it skipped never shows.
  struct Case {
    const char* what;
    const char16_t* jump;
    bool choice;  // the jump's page is a stop on the way forward (its choice menu)
  };
  const Case cases[] = {
      {"JMP", u".JMP L\n", false},
      {"IVG", u".IVG 0\n", false},
      {"SEL", u".SEL L 進む\n.SEL L 進まない\n", true},
  };
  const std::u16string k1 = u"一ページ目", k2 = u"二ページ目", k3 = u"三ページ目";
  const std::u16string b1 = k1, b2 = k1 + u"|" + k2, b3 = b2 + u"|" + k3;
  // The text at once and pictures without fades: where the run goes is asked, not its timing.
  options.speed = 0;
  g_Setting.m_DisplaySpeed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.files[u"iv.txt"] = "L\n" + std::string(19, '\n');
    std::u16string script = u".WAV M1\n.GRP H010000\n.PST V + 1\n" + k1 + u"\n\n";
    script += u".WAV M2\n.GRP H020000\n.PST V + 1\n" + k2 + u"\n\n";
    script += u".WAV MJ\n.PST V + 10\n" + std::u16string(c.jump) + u"\n";
    script += u".LAB SKIPPED\n.PST V + 100\n飛ばされる\n\n";
    script += u".LAB L\n.WAV M3\n.GRP H030000\n.PST V + 1\n" + k3 + u"\n\n";
    script += u".PST END = 1\n終わり\n\n";
    files.files[u"_start.txt"] = WideToSjis(script);
    stops.clear();
    frames = 0;
    ClearSceneStates();
    // 1 page one: on; 2 page two: on; (the choice: the first;) 3 page three: back; 4 page two:
    // back again; 5 page one: on; 6 page two: on; (the choice;) 7 page three: on; 8 the end.
    Play(c.choice ? "cccz"
                    "zccccc"
                  : "ccz"
                    "zcccc");
    EXPECT_EQ(RunScenario(u"_start.txt", 0, table), 0) << "the run went on to the scenario's end";
    EXPECT_EQ(Var(u"END"), 1);
    std::vector<Stop> expected{
        {b1, 1, u"M1", "H010000"},  {b2, 2, u"M2", "H020000"},
        {b3, 13, u"M3", "H030000"}, {b2, 2, u"M2", "H020000"},
        {b1, 1, u"M1", "H010000"},  {b2, 2, u"M2", "H020000"},
        {b3, 13, u"M3", "H030000"}, {b3 + u"|終わり", 13, u"M3", "H030000"},
    };
    if (c.choice) {
      const Stop menu{b2, 12, u"MJ", "H020000"};
      expected.insert(expected.begin() + 6, menu);
      expected.insert(expected.begin() + 2, menu);
    }
    ExpectStops(expected);
  }
}

// A slot saved at page 1: a picture and music of its own, V = 10 and an empty backlog.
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
};

TEST_F(GoBackRun, TheFirstPageAfterALoadComesBackAsLoaded) {
  LoadingSaves loading;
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

TEST_F(GoBackRun, FromThePageAfterAChoiceWithoutTextTheRunGoesBackToTheChoiceItStartedOrWasLoadedAt) {
  // The choice menu stands on a page of its own that prints nothing, as the sample's do; the run
  // starts there (a new game whose script opens with it, or a slot saved at it). Going back from
  // the page the choice leads to shows the menu again as the run first showed it, not that page.
  const std::u16string choice = u".WAV M2\n.GRP H020000\n.PST V + 10\n.SEL A_LAB 一つ目\n.SEL A_LAB 二つ目\n\n";
  const std::u16string after =
      u".LAB A_LAB\n.WAV M3\n.GRP H030000\n.PST V + 100\n三ページ目\n\n.PST END = 1\n終わり\n\n";
  struct Case {
    const char* what;
    int mode;   // of the scenario run: 0 a new game, 5 a load of slot 4 (saved at page 1)
    int32_t v;  // V where the run starts
  };
  // The text at once and pictures without fades: where the run goes is asked, not its timing.
  options.speed = 0;
  g_Setting.m_DisplaySpeed = 1;
  for (const Case& c : {Case{"a new game", 0, 0}, Case{"a load", 5, 10}}) {
    SCOPED_TRACE(c.what);
    LoadingSaves loading;
    GameServices s = Services();
    s.saves = &loading;
    SetGameServices(s);
    // The load starts after page 1: a page the new game never shows.
    files.files[u"_start.txt"] = WideToSjis((c.mode ? u"一ページ目\n\n" : u"") + choice + after);
    stops.clear();
    frames = 0;
    ClearSceneStates();
    g_Variables.Clear();
    // 1 the choice: the first; 2 its page: back; 3 the choice again: the first; 4 its page: on;
    // 5 the end.
    Play("czccc");
    EXPECT_EQ(RunScenario(u"_start.txt", c.mode, table), 0) << "the run went on to the scenario's end";
    EXPECT_EQ(Var(u"END"), 1);
    EXPECT_EQ(loading.loaded, c.mode ? std::vector<int32_t>{4} : std::vector<int32_t>{});
    const Stop menu{u"", c.v + 10, u"M2", "H020000"}, third{u"三ページ目", c.v + 110, u"M3", "H030000"};
    ExpectStops({menu, third, menu, third, {u"三ページ目|終わり", c.v + 110, u"M3", "H030000"}});
  }
}

// The sample story run on the real scene and script archive. On each way the reader goes back
// three times from the first page after each kind of jump the story makes, then reads on; the
// pages each step shows are printed, the figure of how far going back reaches.
class GoBackSample : public GoBackRun {
 protected:
  void SetUp() override {
    GoBackRun::SetUp();
    if (HasFatalFailure()) return;
    GameServices s = Services();
    s.files = &script->files;
    SetGameServices(s);
    // The text at once and pictures without fades: the way is long, and its timing is not asked.
    options.speed = 0;
    g_Setting.m_DisplaySpeed = 1;
    MapPages();
  }

  // Each page's first line of text that does not name a speaker (as the script writes it, "#2"
  // included); none for a page without text.
  void MapPages() {
    const std::string source = script->files.LoadScriptFile(u"_start.txt");
    TextScript::ScriptStateGroup compiled;
    compiled.Compile(source.data(), source.size(), u"_start.txt");
    int32_t page = 0;
    for (TextScript::ScriptStateNode* n = compiled.First(); n; n = n->Next()) {
      if (n->m_Type == TextScript::STMT_PAGE) page = n->m_Page;
      if (n->m_Type != TextScript::STMT_MESSAGE || pageLines.count(page)) continue;
      // A message holds the lines written one under the other.
      std::u16string_view text = n->Arg(0);
      while (!text.empty() && !pageLines.count(page)) {
        const std::u16string_view line = text.substr(0, text.find(u'\n'));
        if (!line.empty() && !line.starts_with(u"【")) pageLines[page] = std::u16string(line);
        text.remove_prefix(std::min(text.size(), line.size() + 1));
      }
    }
    g_Variables.Clear();
  }

  // What the player has at a page that waits: its line, the backlog, every integer variable, the
  // five resume buffers and the picture above the message window.
  struct Page {
    std::u16string line;
    std::u16string backlog;
    std::map<std::u16string, int32_t> variables;
    std::string scene;
    uint64_t picture = 0;
  };
  Page Here() {
    Page p;
    p.line = pageLines[TextScript::g_CurrentPage];
    for (const BACKLOGENTRY& e : g_BackLog->Entries()) p.backlog += e.text + u"|";
    for (const auto& [hash, v] : g_Variables)
      if (v->m_Type == ScriptVariable::kInteger) p.variables[std::u16string(v->m_Name.c())] = v->m_Value;
    for (const SCENESTATE& b : g_SceneState) p.scene += std::to_string(b.m_State) + ":" + b.m_Name + " ";
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < kMessageWindowY; y += 3)
      for (int x = 0; x < kSceneWidth; x += 3) h = (h ^ Front(x, y)) * 1099511628211ull;
    p.picture = h;
    return p;
  }

  // Reads the way (the options taken at the first and the second choice, the first turn at the
  // turn selection). At the first arrival on each target page it goes back `steps` times; each
  // page a step shows must be that page as it was on the way forward. After the last target's
  // steps the reader returns to the title.
  std::vector<std::vector<std::u16string>> GoBackAlong(int first, int second,
                                                       const std::vector<std::u16string>& targets, int steps) {
    std::vector<std::vector<std::u16string>> shown(targets.size());
    std::map<std::u16string, Page> forward;
    size_t next = 0;  // the next target
    int back = 0;     // steps left to go back
    int32_t firstChoicePage = -1;
    bool waiting = false, choosing = false, turning = false;
    reader = [&, first, second, steps](uint64_t) {
      const bool waits = ScenePageWaits(), menu = SceneChoiceShows();
      const bool turn = scripttest::TurnChoicesShow(stack.Front());
      if (waits && !waiting) {
        const Page here = Here();
        if (back > 0) {
          shown[next - 1].push_back(here.line);
          const auto was = forward.find(here.line);
          if (was == forward.end()) {
            ADD_FAILURE() << "going back showed a page never shown on the way: " << platform::WideToUtf8(here.line);
          } else {
            SCOPED_TRACE(platform::WideToUtf8(here.line));
            EXPECT_EQ(here.backlog, was->second.backlog);
            EXPECT_EQ(here.variables, was->second.variables);
            EXPECT_EQ(here.scene, was->second.scene);
            EXPECT_EQ(here.picture, was->second.picture) << "the picture above the window";
          }
          --back;
        } else {
          forward.insert_or_assign(here.line, here);
          if (next < targets.size() && here.line == targets[next]) {
            ++next;
            back = steps;
          }
        }
        if (back > 0)
          g_TransferRequest = 3;
        else if (next == targets.size())
          g_TransferRequest = 1;
        else
          ClickAt(platform::Point{400, 300});
      }
      if (menu && !choosing) {
        if (firstChoicePage < 0) firstChoicePage = TextScript::g_CurrentPage;
        ClickAt(ChoiceAt(TextScript::g_CurrentPage == firstChoicePage ? first : second));
      }
      if (turn && !turning) ClickAt(platform::Point{700, scripttest::TurnChoiceY(0)});
      waiting = waits;
      choosing = menu;
      turning = turn;
    };
    EXPECT_EQ(RunScenario(u"_start.txt", 0, table), 1) << "the reader returned to the title";
    EXPECT_EQ(next, targets.size()) << "every target was reached";
    reader = nullptr;
    return shown;
  }

  std::map<int32_t, std::u16string> pageLines;
};

TEST_F(GoBackSample, FromTheFirstPageAfterEachJumpTheStoryGoesBackThroughThePagesThatShowedText) {
  struct Jump {
    const char* kind;
    std::u16string target;
    std::vector<std::u16string> back;  // the pages the three steps back show
  };
  const std::u16string question = u"どこで、灯りが降るのを待とうか。", turn = u"灯りが降るまで、あと少し。",
                       flash = u"そのとき、夜空の高いところで光がこぼれた。";
  const std::vector<Jump> river{
      {"choice (.SEL) to the river",
       u"川辺には、もう小さな灯籠がいくつも",
       {question, u"「日が沈んだら、一緒に見に行こうよ」", u"「おかえり。ちょうどいい日に帰ってきたね」"}},
      {"jump (.SED, .JMP) to the river's night",
       u"日が落ちると、川面は一気に暗くなった。",
       {u"千代は首をかしげてから、", u"「#2だよ」", u"「灯子ねえちゃん！　……そっちの人、だれ？」"}},
      {"jump (.JMP) to the turn selection's page",
       turn,
       {u"「いいの。今年は、来てくれたから」", u"「……ごめん」", u"「七年前も、ここで待ってたんだよ」"}},
      {"turn selection (.SSL, iv table, .RJP, .JMP)",
       flash,
       {turn, u"「いいの。今年は、来てくれたから」", u"「……ごめん」"}},
      {"judge table (.IVG) to the river's ending",
       u"川いっぱいに、降ってきた光が映っていた。",
       {flash, turn, u"「いいの。今年は、来てくれたから」"}},
  };
  const std::vector<Jump> hill{
      {"jump (.SED, .JMP) to the hill's night",
       u"日が落ちると、町の灯りが",
       {u"「おお、すまんすまん。これがないと始まらん」", u"息を切らして駆け上がってきたのは、",
        u"「朔じいちゃん、竿わすれてたよ！」"}},
      {"conditional jump (.PJP) to the hill's ending",
       u"光は、窓の灯る家の屋根へ吸いこまれていく。",
       {flash, turn, u"「そこにも、提灯屋さんがあるのかな」"}},
  };
  std::vector<std::pair<int, std::vector<Jump>>> ways{{0, river}, {1, hill}};
  // Every frame of the story is composed: the sanitizer build, many times slower, takes the
  // river's way only, which goes back past every kind of jump but the conditional one.
  if (varntest::kSanitized) ways.resize(1);
  for (const auto& [first, jumps] : ways) {
    SCOPED_TRACE(first == 0 ? "the river's way" : "the hill's way");
    std::vector<std::u16string> targets;
    for (const Jump& j : jumps) targets.push_back(j.target);
    const std::vector<std::vector<std::u16string>> shown = GoBackAlong(first, 0, targets, 3);
    for (size_t i = 0; i < jumps.size(); ++i) {
      std::string figure = std::string(jumps[i].kind) + ": " + platform::WideToUtf8(jumps[i].target);
      for (const std::u16string& line : shown[i]) figure += " <- " + platform::WideToUtf8(line);
      std::cout << figure << "\n";
      EXPECT_EQ(shown[i], jumps[i].back) << figure;
    }
  }
}

}  // namespace
