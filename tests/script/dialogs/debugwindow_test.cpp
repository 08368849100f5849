// The debug window on the scripted host over a compiled script group: the scene state and line,
// showing and changing variables, the lists, and a jump served by the running script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogfixture.h"
#include "platform/utf.h"
#include "script/dialogs/dialogs.h"
#include "script/scenario.h"
#include "tests/script/gamefixture.h"

namespace {

using namespace dialogtest;
using platform::DialogState;
using platform::MsgResult;

class DebugWindowTest : public scripttest::GameTest {
 protected:
  // Points the dialog services at the backend's scripted host and the fixture's slot store, with
  // no font list. It also clears the scene states, so each test starts with every resume buffer
  // empty.
  DebugWindowTest() {
    SetDialogServices(DialogServices{stack.backend->hdialogs, &slots, nullptr});
    ClearSceneStates();
  }
  // Drops the running group before the services are reset, so a later test that never calls
  // Running has no group current. The scene states are cleared again because the tests change
  // them.
  ~DebugWindowTest() override {
    g_pCurrentGroup = nullptr;
    SetDialogServices(DialogServices{});
    ClearSceneStates();
  }
  // Queues one dialog's actions. Queued scripts are taken in the order dialogs open: in the lists
  // test the first serves the window and the next two serve the lists it opens.
  void Script(std::vector<Action> actions) { stack.backend->hdialogs->Script(std::move(actions)); }
  // States in the order the dialogs closed, so a list opened from the window closes, and is
  // recorded, before the window.
  const std::vector<DialogState>& Finished() const { return stack.backend->hdialogs->Finished(); }
  const DialogState& Closed() const { return dialogtest::LastClosed(Finished()); }
  const std::vector<platform::MessageBoxRequest>& Boxes() const { return stack.backend->hboxes->Shown(); }
  // Queues the result the next message box returns; several calls are taken in order.
  void Answer(MsgResult r) { stack.backend->hboxes->Answer(r); }
  // Compiles the script and makes it the running group.
  void Running(std::u16string_view text) { g_pCurrentGroup = &Compile(text); }

  // Given to the dialog services; the debug window tests never fill it.
  MemorySlotStore slots;
};

// No Running call here, so no group is current and DebugWindow returns without opening a dialog.
TEST_F(DebugWindowTest, NothingOpensWhileNoGroupRuns) {
  DebugWindow();
  EXPECT_TRUE(Finished().empty()) << "no window opens";
}

TEST_F(DebugWindowTest, TheSceneStateIsShownFromTheResumeBuffers) {
  Running(u".PST A = 1\n");
  struct Case {
    uint8_t background;
    const char16_t* name;
    const char16_t* grp;
    const char16_t* chr;
  };
  // Each background kind fills one of the two edits and leaves the other at the dash placeholder.
  // A picture shows its name under the graphic edit, a character picture under the character edit,
  // and black and white show as words with no name.
  const Case cases[] = {
      {SCENE_BG_BLACK, nullptr, u"Black", u"-----"},
      {SCENE_BG_WHITE, nullptr, u"White", u"-----"},
      {SCENE_BG_PICTURE, u"BG01", u"BG01", u"-----"},
      {SCENE_BG_CHR, u"EV03", u"-----", u"EV03"},
  };
  for (const Case& c : cases) {
    // Labels each failure with the case's graphic text, so the four cases can be told apart.
    SCOPED_TRACE(platform::WideToUtf8(c.grp));
    SetSceneState(SCENE_BACKGROUND, c.background, c.name);
    // An empty script lets the host end the dialog at once, so the state read back is what the
    // window filled in when it opened.
    Script({});
    DebugWindow();
    EXPECT_EQ(Closed().GetText(IDC_STATE_GRP), c.grp);
    EXPECT_EQ(Closed().GetText(IDC_STATE_CHR), c.chr);
  }
  // The other four buffers are set together and checked in one opening; SE2 holds a one-shot
  // effect, which the window shows with the placeholder.
  SetSceneState(SCENE_CHARACTERS, SCENE_CHL_SHOWN, u"CH_A");
  SetSceneState(SCENE_BGM, SCENE_BGM_PLAYING, u"town");
  SetSceneState(SCENE_SE1, SCENE_SE_LOOP, u"rain");
  SetSceneState(SCENE_SE2, SCENE_SE_ONCE, u"bell");
  Script({});
  DebugWindow();
  const DialogState& d = Closed();
  EXPECT_EQ(d.Caption(), u"デバッグウィンドウ");
  EXPECT_EQ(d.GetText(IDC_STATE_CHL), u"CH_A");
  EXPECT_EQ(d.GetText(IDC_STATE_WAV), u"town");
  EXPECT_EQ(d.GetText(IDC_STATE_S1), u"rain (Loop)");
  EXPECT_EQ(d.GetText(IDC_STATE_S2), u"-----") << "a one-shot effect is not part of the scene";

  // Once the buffers are cleared, every one of these four edits falls back to the placeholder.
  ClearSceneStates();
  Script({});
  DebugWindow();
  for (uint32_t id : {IDC_STATE_CHL, IDC_STATE_WAV, IDC_STATE_S1, IDC_STATE_S2})
    EXPECT_EQ(Closed().GetText(id), u"-----") << id;
}

TEST_F(DebugWindowTest, ShowAndChangeAVariable) {
  Running(u".PST A = 1\n");
  // Set under the upper-case name; the third case types "score" and still gets 42, so the name
  // lookup ignores case.
  g_Variables.Set(u"SCORE", 42);
  struct Case {
    std::vector<Action> actions;
    std::u16string box;  // the one box shown, with its caption
    std::u16string caption;
    const char16_t* value;  // the value edit at the end, or null
  };
  // The cases share one variable and run in order. Every case before the last either shows an
  // error box or only reads, so SCORE stays 42 until the last case changes it.
  const Case cases[] = {
      {{dialogtest::Click(IDC_VAR_SHOW)}, u"変数名を入力してください", u"エラー", nullptr},
      {{Type(IDC_VAR_NAME, u"NOPE"), dialogtest::Click(IDC_VAR_SHOW)}, u"変数がありません", u"エラー", nullptr},
      {{Type(IDC_VAR_NAME, u"score"), dialogtest::Click(IDC_VAR_SHOW)}, u"", u"", u"42"},
      {{dialogtest::Click(IDC_VAR_CHANGE)}, u"変数名を入力してください", u"エラー", nullptr},
      {{Type(IDC_VAR_NAME, u"SCORE"), dialogtest::Click(IDC_VAR_CHANGE)},
       u"数値を入力してください",
       u"エラー",
       nullptr},
      {{Type(IDC_VAR_NAME, u"SCORE"), Type(IDC_VAR_VALUE, u"-7"), dialogtest::Click(IDC_VAR_CHANGE),
        dialogtest::Click(IDC_VAR_SHOW)},
       u"変更しました",
       u"変数",
       u"-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.box));
    // Cleared per case, so Boxes() holds only the boxes of this opening.
    stack.backend->hboxes->Clear();
    Script(c.actions);
    DebugWindow();
    // An empty box text marks a case that must show no box at all.
    if (c.box.empty()) {
      EXPECT_TRUE(Boxes().empty());
    } else {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].text, c.box);
      EXPECT_EQ(Boxes()[0].caption, c.caption);
    }
    if (c.value) {
      EXPECT_EQ(Closed().GetText(IDC_VAR_VALUE), c.value);
    }
  }
  // The value is still -7 after the window closed, so the change is written straight into
  // g_Variables.
  EXPECT_EQ(Var(u"SCORE"), -7);
}

TEST_F(DebugWindowTest, ChangingAMissingVariableAsksFirst) {
  Running(u".PST A = 1\n");
  // Answers the question about adding a missing variable; No leaves NEWVAR absent.
  Answer(MsgResult::No);
  Script({Type(IDC_VAR_NAME, u"NEWVAR"), Type(IDC_VAR_VALUE, u"5"), dialogtest::Click(IDC_VAR_CHANGE)});
  DebugWindow();
  ASSERT_EQ(Boxes().size(), 1u) << "No ends there";
  EXPECT_EQ(Boxes()[0].text, u"変数がありません。新たに現在の数値で追加しますか？");
  EXPECT_EQ(Boxes()[0].buttons, platform::MsgButtons::YesNo);
  EXPECT_EQ(g_Variables.Find(ScriptVariable::kInteger, u"NEWVAR"), nullptr);

  struct Case {
    const char16_t* text;
    int32_t value;
  };
  // The value edit is read as a leading decimal number. "12abc" gives 12, text with no digits
  // gives 0, a number past the int32 range is held at INT32_MAX, and "0x10" stops at the x and
  // gives 0.
  for (const Case& c : {Case{u"12abc", 12}, Case{u"abc", 0}, Case{u"99999999999", INT32_MAX}, Case{u"0x10", 0}}) {
    SCOPED_TRACE(platform::WideToUtf8(c.text));
    // Clearing the variables makes NEWVAR missing again, so each round asks the question and uses
    // up its Yes.
    g_Variables.Clear();
    Answer(MsgResult::Yes);
    Script({Type(IDC_VAR_NAME, u"NEWVAR"), Type(IDC_VAR_VALUE, c.text), dialogtest::Click(IDC_VAR_CHANGE)});
    DebugWindow();
    EXPECT_EQ(Var(u"NEWVAR"), c.value);
  }
}

TEST_F(DebugWindowTest, TheListsShowEveryVariableAndEveryRecordedName) {
  Running(u".PST A = 1\n");
  g_Variables.Set(u"A", 1);
  g_Variables.Set(u"LONGNAME9", -20);
  // Set directly on the running group; these are the names the scene flag list shows.
  g_pCurrentGroup->m_RecordedNames = {u"SCENE01", u"SCENE02"};
  // Serves the window: it opens both lists, then Cancel closes it. The next two scripts serve the
  // variables list and the flags list, in that order.
  Script({dialogtest::Click(IDC_VAR_LIST), dialogtest::Click(IDC_SCENE_FLAGS), dialogtest::Click(platform::kIdCancel)});
  Script({dialogtest::Click(platform::kIdOk)});
  Script({Escape()});
  DebugWindow();
  ASSERT_EQ(Finished().size(), 3u) << "two lists opened from the window, then the window closed";
  const DialogState& variables = Finished()[0];
  EXPECT_EQ(variables.Caption(), u"変数一覧");
  // In the table's order (by the names' hash): the long name comes first.
  ASSERT_EQ(variables.LineCount(IDC_LIST), 2);
  // A name wider than eight columns is not cut; it only pushes the colon to the right.
  EXPECT_EQ(variables.GetLine(IDC_LIST, 0), u"LONGNAME9 : -20");
  EXPECT_EQ(variables.GetLine(IDC_LIST, 1), u"       A : 1") << "the name right-aligned in 8 columns";
  const DialogState& flags = Finished()[1];
  EXPECT_EQ(flags.Caption(), u"シーン再生フラグ一覧");
  ASSERT_EQ(flags.LineCount(IDC_LIST), 2);
  EXPECT_EQ(flags.GetLine(IDC_LIST, 1), u"SCENE02");
}

TEST_F(DebugWindowTest, AnUnknownLabelKeepsTheWindowOpen) {
  Running(u".PST A = 1\n\n.LAB THERE\n.PST B = 1\n");
  // The first jump click has an empty label and the second an unknown one. Each shows its own
  // error box while the window stays open; only the known label closes it.
  Script({dialogtest::Click(IDC_JUMP), Type(IDC_LABEL_NAME, u"NOWHERE"), dialogtest::Click(IDC_JUMP),
          Inspect([](const DialogState& d) { EXPECT_FALSE(d.Ended()); }), Type(IDC_LABEL_NAME, u"THERE"),
          dialogtest::Click(IDC_JUMP)});
  DebugWindow();
  // A jump still ends the window with 0; the label is left on the group as m_DebugJump rather than
  // returned.
  EXPECT_EQ(Closed().Result(), 0);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].text, u"ラベル名を入力してください");
  EXPECT_EQ(Boxes()[1].text, u"指定したラベルがありません");
  EXPECT_EQ(g_pCurrentGroup->m_DebugJump, u"THERE");
}

// Opened during a page end, as the menu does, the jump is served by that page end.
TEST_F(DebugWindowTest, AJumpIsServedAtTheNextPageEnd) {
  g_DebugLevel = 1;
  bool opened = false;
  std::u16string line;
  // Runs while the group runs. At the first page wait it opens the window once, then clicks on
  // through every page wait so the run can go on to its end.
  reader = [&](uint64_t) {
    // Calls made while no page is waiting pass through untouched.
    if (!PageWaits()) return;
    if (!opened) {
      opened = true;
      // The lower-case "there" reaches THERE, so the label lookup ignores case.
      Script({Inspect([&](const DialogState& d) { line = d.GetText(IDC_LINE); }), Type(IDC_LABEL_NAME, u"there"),
              dialogtest::Click(IDC_JUMP)});
      DebugWindow();
    }
    Click();
  };
  // The page with the single character ends before the A assignment, so a jump served at that page
  // end skips A and lands on the label.
  g_pCurrentGroup = &Compile(u"あ\n\n.PST A = 1\n\n.LAB THERE\n.PST B = 1\n");
  g_pCurrentGroup->Run(-1);
  EXPECT_TRUE(opened);
  EXPECT_EQ(Var(u"B"), 1);
  EXPECT_NE(Var(u"A"), 1) << "the statements before the label were jumped over";
  EXPECT_FALSE(line.empty());
  EXPECT_NE(line, u"-----") << "a running group has a current line";
}

}  // namespace
