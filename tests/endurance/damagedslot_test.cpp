// The whole game with two saves whose variables were damaged after they were made, in each of the
// ways a file is damaged (cut, bytes after the end, names no script has, random bytes): the quick
// load, the menu's load dialog (OK and a double-click) and the title's load each refuse the slot
// with a box that names it and its cause, and the game stays on the page or at the title it was at.
#include <sqlite3.h>

#include <map>
#include <random>
#include <string>

#include "pilot.h"
#include "script/dialogs/templates.h"

namespace {

using endurance::ButtonPoint;
using endurance::CurrentStatement;
using endurance::StartRig;
using platform::headless::DialogAction;

// Every integer variable of the live table by name.
std::map<std::u16string, int32_t> LiveVariables() {
  std::map<std::u16string, int32_t> out;
  for (const auto& [hash, v] : g_Variables) {
    (void)hash;
    if (v->m_Type == ScriptVariable::kInteger) out[std::u16string(v->m_Name.c())] = v->m_Value;
  }
  return out;
}

// The title's load button ("つづきから"), the third of its column.
platform::Point TitleLoadButton() {
  return platform::Point{g_TitleMenuPos.x + 124, g_TitleMenuPos.y + 2 * 48 + 20};
}

TEST(DamagedSlot, EveryWayOfLoadingRefusesItAndTheGameStaysWhereItWas) {
  StartRig rig;
  endurance::AudioPump audio(rig);
  int titleFrames = 0;
  // Each way of loading, in turn, once the game stands still again: what it does on the frames
  // from its start (step 0), and the slot it loads.
  struct Way {
    const char* name;
    int slot;
    std::function<void(int step)> act;
  };
  auto loadDialog = [&](std::vector<DialogAction> pick) {
    pick.push_back(DialogAction(DialogAction::Click, platform::kIdCancel));
    rig.host.backend->hdialogs->Script(std::move(pick));
    rig.Command(MENU_LOAD);
  };
  const Way ways[] = {
      {"the quick load", 91,
       [&](int step) {
         if (step < 10) rig.ClickAt(ButtonPoint(MBUTTON_QUICKLOAD), step);
         // "はい" of the question on the game screen.
         if (step >= 30 && step < 40) rig.ClickAt(endurance::AnswerPoint(true), step - 30);
       }},
      {"the menu's load dialog, OK", 1,
       [&](int step) {
         if (step == 0)
           loadDialog({DialogAction(DialogAction::Choose, IDC_SLOTLIST, {}, 0),
                       DialogAction(DialogAction::Click, platform::kIdOk)});
       }},
      {"the menu's load dialog, a double-click", 1,
       [&](int step) {
         if (step == 0) loadDialog({DialogAction(DialogAction::DoubleClick, IDC_SLOTLIST, {}, 0)});
       }},
      {"the title's load", 1,
       [&](int step) {
         if (step == 0) {
           titleFrames = 0;
           if (!StartRig::AtTitle()) rig.Command(MENU_TITLE);
         }
         titleFrames = StartRig::AtTitle() ? titleFrames + 1 : 0;
         // Once the title has faded in.
         if (titleFrames == 30)
           rig.host.backend->hdialogs->Script({DialogAction(DialogAction::Choose, IDC_SLOTLIST, {}, 0),
                                               DialogAction(DialogAction::Click, platform::kIdOk),
                                               DialogAction(DialogAction::Click, platform::kIdCancel)});
         if (titleFrames >= 30 && titleFrames < 40) rig.ClickAt(TitleLoadButton(), titleFrames - 30);
       }},
  };
  constexpr int kWayFrames = 200;
  // What the variables of both saves are replaced by before each way is tried, and the cause the
  // box gives (for random bytes, only how it begins).
  struct Damage {
    const char* name;
    std::string blob;
    std::u16string cause;
    bool causeStartsOnly = false;
  };
  std::mt19937 random(7);
  std::string noise(3000, '\0');
  for (char& b : noise) b = static_cast<char>(random() & 0xFF);
  const Damage damages[] = {
      {"cut inside a name", "ABCDEFGH", u"番の変数の記録が 8 バイトの途中で切れています）"},
      {"bytes after the closing zero", std::string("REPR\0\1\0\0\0\0JUNK", 14),
       u"番の変数の記録の終わりのあとに 4 バイトの余分なデータがあります）"},
      {"a name that is not Shift-JIS", std::string("R\xfd\0\1\0\0\0\0", 8),
       u"番の変数の記録の 1 バイト目からの変数名に、文字として読めないバイトがあります）"},
      {"a name with a control character", std::string("REPR\0\1\0\0\0R\rP\0\1\0\0\0\0", 18),
       u"番の変数の記録の 10 バイト目からの変数名に、制御文字があります）"},
      {"a name too long for a script", std::string(1024, 'R') + std::string("\0\1\0\0\0\0", 6),
       u"番の変数の記録の 1 バイト目からの変数名が 1023 バイトを超えています）"},
      {"random bytes", noise, u"番の変数の記録", true},
  };
  // Every damage with every way; the title's load last, as it leaves the run.
  std::vector<std::pair<size_t, size_t>> tries;
  for (size_t w = 0; w < std::size(ways); ++w)
    for (size_t d = 0; d < std::size(damages); ++d) tries.emplace_back(w, d);

  enum class Stage { ToFirstPage, QuickSave, DialogSave, Mark, Ways, Done } stage = Stage::ToFirstPage;
  int step = 0;
  size_t trial = 0;
  size_t boxesBefore = 0;
  int page = -1;
  const void* run = nullptr;
  std::map<std::u16string, int32_t> variables;
  struct Told {
    std::u16string text;
    bool stayed;  // on the same page of the same run, or at the title for the title's load
    bool sameVariables;
  };
  std::vector<Told> told;
  auto next = [&](Stage s) {
    stage = s;
    step = 0;
  };
  rig.onFrame = [&](int) {
    audio.Frame();
    const bool waits = g_SceneRoot && CurrentStatement() == TextScript::STMT_PAGE;
    switch (stage) {
      case Stage::ToFirstPage:
        rig.ClickNewGame();
        step = waits ? step + 1 : 0;
        if (step == 20) next(Stage::QuickSave);
        break;
      case Stage::QuickSave:
        if (step < 10) rig.ClickAt(ButtonPoint(MBUTTON_QUICKSAVE), step);
        if (++step == 150) next(Stage::DialogSave);  // until the notice "セーブしました" has gone
        break;
      case Stage::DialogSave:
        if (step == 0) {
          rig.host.backend->hdialogs->Script({DialogAction(DialogAction::Choose, IDC_SLOTLIST, {}, 0),
                                              DialogAction(DialogAction::Click, platform::kIdOk)});
          rig.Command(MENU_SAVE);
        }
        if (++step == 150) next(Stage::Mark);
        break;
      case Stage::Mark:  // where the game stands before the loads
        page = TextScript::g_CurrentPage;
        run = g_pCurrentGroup;
        variables = LiveVariables();
        next(Stage::Ways);
        break;
      case Stage::Ways: {
        const Way& w = ways[tries[trial].first];
        if (step == 0) {
          boxesBefore = rig.boxes->shown.size();
          sqlite3* db = nullptr;
          ASSERT_EQ(sqlite3_open((rig.SaveFolder() / "save.dat").c_str(), &db), SQLITE_OK);
          sqlite3_stmt* update = nullptr;
          ASSERT_EQ(
              sqlite3_prepare_v2(db, "UPDATE entry SET value_data=? WHERE number IN (1, 91);", -1, &update, nullptr),
              SQLITE_OK);
          const std::string& blob = damages[tries[trial].second].blob;
          sqlite3_bind_blob(update, 1, blob.data(), int(blob.size()), SQLITE_STATIC);
          EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
          EXPECT_EQ(sqlite3_changes(db), 2) << "both saves were made";
          sqlite3_finalize(update);
          sqlite3_close(db);
        }
        w.act(step);
        if (++step < kWayFrames) break;
        const bool title = tries[trial].first + 1 == std::size(ways);
        Told t;
        if (rig.boxes->shown.size() == boxesBefore + 1) t.text = rig.boxes->shown.back().request.text;
        // At the title without a break since before the click (the new run is not told by its
        // address: the ended run's memory may well hold it).
        t.stayed = title ? StartRig::AtTitle() && titleFrames >= 40
                         : waits && g_pCurrentGroup == run && TextScript::g_CurrentPage == page;
        t.sameVariables = LiveVariables() == variables;
        told.push_back(t);
        if (++trial == tries.size()) {
          next(Stage::Done);
          rig.Close(platform::MsgResult::Yes);
        } else {
          step = 0;
        }
        break;
      }
      case Stage::Done:
        break;
    }
  };
  EXPECT_EQ(rig.Start(), 0);
  ASSERT_EQ(told.size(), tries.size()) << "every way was tried with every damage";
  for (size_t i = 0; i < told.size(); ++i) {
    const Way& way = ways[tries[i].first];
    const Damage& damage = damages[tries[i].second];
    SCOPED_TRACE(std::string(way.name) + ", " + damage.name);
    const std::u16string expected = platform::Utf8ToWide(std::to_string(way.slot)) +
                                    u"番のデータをロードできませんでした。\n\n詳細: セーブデータが壊れています（" +
                                    platform::Utf8ToWide(std::to_string(way.slot)) + damage.cause;
    if (damage.causeStartsOnly)
      EXPECT_EQ(told[i].text.rfind(expected, 0), 0u)
          << "one box, naming the slot: " << platform::WideToUtf8(told[i].text);
    else
      EXPECT_EQ(told[i].text, expected) << "one box, naming the slot and the cause: "
                                        << platform::WideToUtf8(told[i].text);
    EXPECT_TRUE(told[i].stayed) << "the game stays where it was";
    // The title's load comes after a return to the title, which starts a new run's variables.
    if (tries[i].first + 1 < std::size(ways)) {
      EXPECT_TRUE(told[i].sameVariables) << "the story's flags are as they were";
    }
  }
  EXPECT_FALSE(rig.log.Contains(u"Exception Error")) << platform::WideToUtf8(rig.log.Text());
}

}  // namespace
