// The whole game with two saves whose variables were damaged after they were made: the quick load,
// the menu's load dialog (OK and a double-click) and the title's load each refuse the slot with a
// box that names it and its cause, and the game stays on the page or at the title it was at.
#include <sqlite3.h>

#include <map>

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
         if (step == 0) rig.Command(MENU_TITLE);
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

  enum class Stage { ToFirstPage, QuickSave, DialogSave, Damage, Ways, Done } stage = Stage::ToFirstPage;
  int step = 0;
  size_t way = 0;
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
        if (++step == 150) next(Stage::Damage);
        break;
      case Stage::Damage: {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((rig.SaveFolder() / "save.dat").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE entry SET value_data = x'4142434445464748' WHERE number IN (1, 91);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_changes(db), 2) << "both saves were made";
        sqlite3_close(db);
        page = TextScript::g_CurrentPage;
        run = g_pCurrentGroup;
        variables = LiveVariables();
        next(Stage::Ways);
        break;
      }
      case Stage::Ways: {
        if (step == 0) boxesBefore = rig.boxes->shown.size();
        ways[way].act(step);
        if (++step < kWayFrames) break;
        const bool title = way + 1 == std::size(ways);
        Told t;
        if (rig.boxes->shown.size() == boxesBefore + 1) t.text = rig.boxes->shown.back().request.text;
        // At the title without a break since before the click (the new run is not told by its
        // address: the ended run's memory may well hold it).
        t.stayed = title ? StartRig::AtTitle() && titleFrames >= 40
                         : waits && g_pCurrentGroup == run && TextScript::g_CurrentPage == page;
        t.sameVariables = LiveVariables() == variables;
        told.push_back(t);
        if (++way == std::size(ways)) {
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
  ASSERT_EQ(told.size(), std::size(ways)) << "every way was tried";
  for (size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE(ways[i].name);
    const std::u16string slot = platform::Utf8ToWide(std::to_string(ways[i].slot));
    EXPECT_EQ(told[i].text, slot + u"番のデータをロードできませんでした。\n\n詳細: セーブデータが壊れています（" +
                                slot + u"番の変数の記録が 8 バイトの途中で切れています）")
        << "one box, naming the slot and the cause: " << platform::WideToUtf8(told[i].text);
    EXPECT_TRUE(told[i].stayed) << "the game stays where it was";
    // The title's load comes after a return to the title, which starts a new run's variables.
    if (i + 1 < told.size()) {
      EXPECT_TRUE(told[i].sameVariables) << "the story's flags are as they were";
    }
  }
  EXPECT_FALSE(rig.log.Contains(u"Exception Error")) << platform::WideToUtf8(rig.log.Text());
}

}  // namespace
