// The main window's commands and accelerators on the menu model: what each command does, greying
// that holds in every mode, check marks, the close question, and the driver choice dialog.
#include "app/winapp.h"

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/frame/framestep.h"
#include "dxdraw/screen.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "script/save/options.h"
#include "script/scenario.h"
#include "tests/script/fakeservices.h"
#include "tests/unrunchecks.h"
#include "textscript/filehist.h"

namespace {

using platform::MsgResult;

// Records each dialog or view the window asks for, by name, in calls; the two dialogs that return
// something give back saved and slot, which a case's arrange step sets before the command is sent.
struct FakeCommands : IMenuCommands {
  bool RunSaveDialog() override {
    calls.push_back("save");
    return saved;
  }
  int32_t RunLoadDialog() override {
    calls.push_back("load");
    return slot;
  }
  void ShowVariables() override { calls.push_back("variables"); }
  void ShowFlags() override { calls.push_back("flags"); }
  void RunSoundSettings() override { calls.push_back("sound"); }
  void RunSystemSettings() override { calls.push_back("system"); }
  void RunNameDialog() override { calls.push_back("name"); }
  void ShowManual() override { calls.push_back("manual"); }
  // The defaults model a player who backs out: nothing saved, and slot -1 from the load dialog;
  // the 40010 and 40011 cases with no arrange step expect no notice and no transfer request.
  bool saved = false;
  int32_t slot = -1;
  std::vector<std::string> calls;
};

// Keeps each notice's text and duration, so the save case can check that exactly one notice was
// shown for 2000 ms.
struct FakeNotices : INotices {
  void ShowNotice(const char16_t* text, uint32_t ms) override { shown.push_back({text, ms}); }
  std::vector<std::pair<std::u16string, uint32_t>> shown;
};

class WinAppTest : public ::testing::Test {
 public:
  // The initialiser list builds menu before app, which is constructed from it, because the members
  // are declared in that order; the message box service is swapped for the headless boxes, and the
  // previous service is kept so the destructor can put it back.
  WinAppTest() : menu(BuildMainMenu()), app(menu, commands) {
    ResetFrameStep();
    ResetConfig();
    m_Previous = platform::SetMessageBoxService(&boxes);
    GameServices services;
    services.notices = &notices;
    SetGameServices(services);
  }
  // Puts back every global the tests change: services, message box service, current group, frame
  // step, and the text speed and auto wait settings, so the next test starts from the same state.
  ~WinAppTest() override {
    SetGameServices(GameServices{});
    platform::SetMessageBoxService(m_Previous);
    g_pCurrentGroup = nullptr;
    ResetFrameStep();
    SetTextSpeed(2);
    SetAutoWait(3);
  }
  // A command reaches the window as a menu choice would, as WMSG_COMMAND with the id in the first
  // parameter.
  void Send(uint32_t id) { app.SendMessage(WMSG_COMMAND, id, 0); }

  platform::Menu menu;
  FakeCommands commands;
  FakeNotices notices;
  WinApp app;
  platform::headless::HeadlessMessageBoxes boxes;

 private:
  // The message box service that was current before construction; the destructor restores it.
  platform::MessageBoxService* m_Previous = nullptr;
};

TEST_F(WinAppTest, TheMenuHoldsThePartsItems) {
  ASSERT_EQ(menu.Top().size(), 3u);
  EXPECT_EQ(menu.Top()[0].label, u"システム");
  EXPECT_EQ(menu.Top()[2].label, u"デバッグ");
  const std::pair<uint32_t, const char16_t*> items[] = {{40004, u"通常"},
                                                        {40008, u"１６倍速"},
                                                        {40009, u"自動"},
                                                        {40017, u"遅い"},
                                                        {40020, u"最速"},
                                                        {40022, u"遅い"},
                                                        {40025, u"最速"},
                                                        {40027, u"サウンド設定"},
                                                        {40030, u"マニュアル"},
                                                        {40000, u"終了(&X)"},
                                                        {40003, u"タイトルに戻る(&X)"},
                                                        {40010, u"セーブする(&S)"},
                                                        {40011, u"ロードする(&L)"},
                                                        {40013, u"変数表示"}};
  // Each listed id must be found with its exact label.
  for (const auto& [id, label] : items) {
    ASSERT_NE(menu.Find(id), nullptr) << id;
    EXPECT_EQ(menu.Find(id)->label, label) << id;
  }
  // These ids have no item in the model, yet 40012, 40014 and 40021 still act when sent in the
  // command test.
  for (uint32_t absent : {40002u, 40012u, 40014u, 40021u}) EXPECT_EQ(menu.Find(absent), nullptr) << absent;
}

TEST_F(WinAppTest, CommandsAndWhatTheyTrigger) {
  // One command per case: arrange sets up state after the reset, and holds checks the outcome
  // after the command is sent.
  struct Case {
    uint32_t id;
    std::function<void(WinAppTest&)> arrange;
    std::function<bool(WinAppTest&)> holds;
  };
  auto none = [](WinAppTest&) {};
  const Case cases[] = {
      {40003, none, [](WinAppTest&) { return g_TransferRequest == 1; }},
      {40010, [](WinAppTest& t) { t.commands.saved = true; },
       [](WinAppTest& t) {
         // With saved set, the save dialog's success shows exactly one notice for 2000 ms; with
         // the default false, the next case expects the dialog call and no notice.
         return t.notices.shown.size() == 1 && t.notices.shown[0].first == u"セーブしました" &&
                t.notices.shown[0].second == 2000;
       }},
      {40010, none, [](WinAppTest& t) { return t.commands.calls.size() == 1 && t.notices.shown.empty(); }},
      {40011, [](WinAppTest& t) { t.commands.slot = 4; },
       [](WinAppTest&) { return g_PendingLoadSlot == 4 && g_TransferRequest == 2; }},
      {40011, none, [](WinAppTest& t) { return t.commands.calls.size() == 1 && g_TransferRequest == 0; }},
      {40013, none, [](WinAppTest& t) { return t.commands.calls == std::vector<std::string>{"variables"}; }},
      {40014, none, [](WinAppTest& t) { return t.commands.calls == std::vector<std::string>{"flags"}; }},
      {40027, none, [](WinAppTest& t) { return t.commands.calls == std::vector<std::string>{"sound"}; }},
      {40028, none, [](WinAppTest& t) { return t.commands.calls == std::vector<std::string>{"system"}; }},
      {40029, none, [](WinAppTest& t) { return t.commands.calls == std::vector<std::string>{"name"}; }},
      {40030, none, [](WinAppTest& t) { return t.commands.calls == std::vector<std::string>{"manual"}; }},
      {40017, none, [](WinAppTest& t) { return g_TextSpeed == 400 && t.menu.IsChecked(40017); }},
      {40020, none, [](WinAppTest& t) { return g_TextSpeed == 0 && t.menu.IsChecked(40020); }},
      {40022, none, [](WinAppTest& t) { return g_AutoWait == 1000 && t.menu.IsChecked(40022); }},
      {40025, none, [](WinAppTest& t) { return g_AutoWait == 1 && t.menu.IsChecked(40025); }},
      // 40021 has no item: the wait is set, and no check moves.
      {40021, [](WinAppTest& t) { t.menu.CheckRadio(40021, 40025, 40023); },
       [](WinAppTest& t) { return g_AutoWait == 0 && t.menu.IsChecked(40023); }},
      // Before the screen surface exists only the check mark moves.
      {40005, none, [](WinAppTest& t) { return t.menu.IsChecked(40005) && g_Config.skipFrame == 1; }},
      {40000, [](WinAppTest& t) { t.boxes.Answer(MsgResult::Yes); },
       [](WinAppTest& t) {
         // A Yes answer to the close question sets g_QuitFlag, and only one box is shown.
         return g_QuitFlag == 1 && t.boxes.Shown().size() == 1 &&
                t.boxes.Shown()[0].text == u"終了してもよろしいですか？";
       }},
      {40000, [](WinAppTest& t) { t.boxes.Answer(MsgResult::No); }, [](WinAppTest&) { return g_QuitFlag == 0; }},
      // Going back a little asks nothing without a scenario (the group's run: below).
      {40012, none, [](WinAppTest& t) { return t.boxes.Shown().empty() && g_TransferRequest == 0; }},
      // A greyed item does nothing.
      {40003, [](WinAppTest& t) { t.menu.Enable(40003, false); }, [](WinAppTest&) { return g_TransferRequest == 0; }},
      {40011, [](WinAppTest& t) { t.menu.Enable(40011, false); },
       [](WinAppTest& t) { return t.commands.calls.empty(); }},
      {40027, [](WinAppTest& t) { t.menu.Enable(40027, false); },
       [](WinAppTest& t) { return t.commands.calls.empty(); }},
  };
  // Numbers each case for the trace, since several cases share a command id (40010 appears twice,
  // 40003 twice).
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n++ << ", command " << c.id);
    // Each case rebuilds the menu and resets every fake and global first. Otherwise a check mark
    // from 40005, or a greyed item from an earlier case, would change the outcome of a later one.
    menu = BuildMainMenu();
    commands = FakeCommands{};
    notices.shown.clear();
    boxes.Clear();
    ResetFrameStep();
    ResetConfig();
    g_pCurrentGroup = nullptr;
    // Runs after the reset, so the answer, slot or greying it sets is the only state that differs
    // from a fresh window.
    c.arrange(*this);
    Send(c.id);
    EXPECT_TRUE(c.holds(*this));
  }
}

// Ctrl+Z asks only while the scenario's statements run, a game's or a replayed scene's: not at the
// title nor in its screens, which show while the scenario's group exists and has not yet run.
TEST_F(WinAppTest, GoingBackAsksOnlyWhileTheScenarioRunsItsStatements) {
  // Pairs the number of boxes shown with the transfer request, so one comparison checks both. An
  // Asked{} means nothing was asked and nothing was requested.
  struct Asked {
    size_t boxes = 0;
    int32_t request = 0;
    bool operator==(const Asked&) const = default;
  };
  // Clears the boxes and the request before IDM_BACK is sent. The answer is queued first, so a box
  // shown during Send already has it. The request is zeroed again afterwards, so each press leaves
  // 0 behind.
  auto press = [this](MsgResult answer) {
    boxes.Clear();
    g_TransferRequest = 0;
    boxes.Answer(answer);
    Send(IDM_BACK);
    const Asked asked{boxes.Shown().size(), g_TransferRequest};
    if (asked.boxes == 1) {
      EXPECT_EQ(boxes.Shown()[0].text, u"シナリオを少し戻ります。よろしいですか？");
      EXPECT_EQ(boxes.Shown()[0].caption, u"確認");
      EXPECT_EQ(boxes.Shown()[0].buttons, platform::MsgButtons::YesNo);
    }
    g_TransferRequest = 0;
    return asked;
  };
  // The run's scene is built once its statements run: the player presses Ctrl+Z there.
  struct PressingScene : scripttest::FakeScene {
    void BuildScene() override { onBuild(); }
    std::function<void()> onBuild;
  } scene;
  GameServices services;
  services.notices = &notices;
  services.scene = &scene;
  SetGameServices(services);
  AppCommandTable table;
  // The group exists and is current but has not run, which is the title state; a press here must
  // ask nothing.
  ScriptStateGroup_App group(table);
  g_pCurrentGroup = &group;
  EXPECT_EQ(press(MsgResult::Yes), Asked{}) << "at the title";

  struct Case {
    bool replay;
    MsgResult answer;
    int32_t request;
  };
  // A game answered Yes gives request 3, answered No gives 0, and a replayed scene answered Yes
  // gives 3 again.
  for (const Case& c : {Case{false, MsgResult::Yes, 3}, Case{false, MsgResult::No, 0}, Case{true, MsgResult::Yes, 3}}) {
    SCOPED_TRACE(testing::Message() << (c.replay ? "a replayed scene" : "a game") << ", answer "
                                    << (c.answer == MsgResult::Yes ? "yes" : "no"));
    g_SceneReplayMode = c.replay;
    Asked asked;
    // Captures asked by reference, so the result of the press made during the run is visible after
    // Run returns.
    scene.onBuild = [&] { asked = press(c.answer); };
    group.Run(-1);
    // Replay mode is cleared before the checks, so a failed expectation cannot leave it set for
    // the next case.
    g_SceneReplayMode = false;
    EXPECT_EQ(asked, (Asked{1, c.request}));
    // Once Run returns, the same press asks nothing again.
    EXPECT_EQ(press(MsgResult::Yes), Asked{}) << "after the run, at the title or the replay list again";
  }
  // The script history is global, so it is cleared to keep any entries from these runs out of
  // later tests.
  TextScript::g_ScriptHistory.Clear();
}

// With a screen surface present, each speed command sets both skip fields and the stored setting.
// For example, 40006 gives fields 3 and setting 4; 40009 sets all of them to 0.
TEST_F(WinAppTest, DrawingSpeedSetsTheScreensSkipFields) {
  // Allocated with new and released through Release. The app's pointer is cleared first, so it
  // never holds a released surface.
  auto* screen = new DxDraw::DxScreenSurface32();
  app.SetScreenSurface(screen);
  const struct {
    uint32_t id, fields;
    int32_t setting;
  } cases[] = {{40004, 0, 1}, {40005, 1, 2}, {40006, 3, 4}, {40007, 7, 8}, {40008, 15, 16}, {40009, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Send(c.id);
    EXPECT_EQ(screen->m_SkipFrames, c.fields);
    EXPECT_EQ(screen->m_SkipCount, c.fields);
    EXPECT_EQ(g_Config.skipFrame, c.setting);
    // The six speed items act as a radio group: after each command, only the item just sent is
    // checked.
    for (uint32_t other = 40004; other <= 40009; ++other) EXPECT_EQ(menu.IsChecked(other), other == c.id);
  }
  app.SetScreenSurface(nullptr);
  screen->Release();
}

TEST_F(WinAppTest, WindowMessages) {
  // The Yes answer is queued before the close message, so the close question quits.
  boxes.Answer(MsgResult::Yes);
  app.SendMessage(WMSG_CLOSE, 0, 0);
  EXPECT_EQ(g_QuitFlag, 1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, u"終了");
  EXPECT_EQ(boxes.Shown()[0].defaultButton, 1);

  // The character and its second parameter are stored as they arrive in g_Input.
  app.SendMessage(WMSG_CHAR, u'あ', 7);
  EXPECT_EQ(g_Input.lastChar, u'あ');
  EXPECT_EQ(g_Input.lastCharData, 7u);

  app.SendMessage(WMSG_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(g_AppActive, 0);
  app.SendMessage(WMSG_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(g_AppActive, 1);
}

TEST_F(WinAppTest, AcceleratorsOnTheMenuModel) {
  // Translate maps a key with its modifiers to a command id, looking at the menu. Unmodified
  // Return and Z give nothing.
  const platform::AcceleratorTable keys = BuildAccelerators();
  auto key = [](uint8_t code, uint32_t mods) {
    platform::Event e;
    e.type = platform::EventType::KeyDown;
    e.key = code;
    e.modifiers = mods;
    return e;
  };
  EXPECT_EQ(keys.Translate(key(platform::DIK_F10, 0), &menu), std::optional<uint32_t>(40002));
  EXPECT_EQ(keys.Translate(key(platform::DIK_RETURN, platform::kModAlt), &menu), std::optional<uint32_t>(40001));
  EXPECT_EQ(keys.Translate(key(platform::DIK_Z, platform::kModCtrl), &menu), std::optional<uint32_t>(40012));
  EXPECT_EQ(keys.Translate(key(platform::DIK_RETURN, 0), &menu), std::nullopt);
  EXPECT_EQ(keys.Translate(key(platform::DIK_Z, 0), &menu), std::nullopt);

  // The game's greying goes into the model; 40012 is no item of it, so Ctrl+Z always reaches
  // the window, which decides by the running scenario.
  MenuModelItems items(menu);
  // Greying 40010 changes the model. 40012 has no item, so greying it changes nothing, and Ctrl+Z
  // still translates.
  items.EnableMenuItem(40010, false);
  items.EnableMenuItem(40012, false);
  EXPECT_FALSE(menu.IsEnabled(40010));
  EXPECT_EQ(keys.Translate(key(platform::DIK_Z, platform::kModCtrl), &menu), std::optional<uint32_t>(40012));
}

// The combo with id 1000 lists the driver names in order, starting with index 0 selected. OK
// returns the selected index, so it is 1 after choosing and 0 untouched, and Cancel returns -1.
TEST(DisplayDriverChoice, TheComboListsTheDriversAndCancelIsMinusOne) {
  platform::headless::HeadlessDialogHost host;
  const std::vector<DxDraw::DisplayDevice> drivers = {{true, 0, u"Primary", u"display"},
                                                      {false, 1, u"Second", u"display2"}};
  host.Script({platform::headless::DialogAction::Inspect([](const platform::DialogState& s) {
                 EXPECT_EQ(s.LineCount(1000), 2);
                 EXPECT_EQ(s.GetLine(1000, 1), u"Second");
                 EXPECT_EQ(s.GetSelection(1000), 0);
               }),
               {platform::headless::DialogAction::Choose, 1000, u"", 1},
               {platform::headless::DialogAction::Click, platform::kIdOk}});
  EXPECT_EQ(ChooseDisplayDriver(host, drivers), 1);
  host.Script({{platform::headless::DialogAction::Click, platform::kIdCancel}});
  EXPECT_EQ(ChooseDisplayDriver(host, drivers), -1);
  host.Script({{platform::headless::DialogAction::Click, platform::kIdOk}});
  EXPECT_EQ(ChooseDisplayDriver(host, drivers), 0);
  // Fails the test if the scripted Inspect check never ran, since a skipped check would otherwise
  // pass silently.
  varntest::ExpectEveryCheckRan(host);
}

}  // namespace

namespace {

// The replay renames back-to-title on the menu model, and the backend sees the change.
TEST(MenuModelItemsTest, TextsAreTheModelsLabels) {
  platform::Menu menu = BuildMainMenu();
  MenuModelItems items(menu);
  EXPECT_EQ(items.MenuItemText(IDM_TITLE), u"タイトルに戻る(&X)");
  // The revision must change when a label changes, because it is how the backend learns the menu
  // was altered.
  const uint32_t before = menu.Revision();
  items.SetMenuItemText(IDM_TITLE, u"再生メニューに戻る(&X)");
  EXPECT_EQ(menu.Find(IDM_TITLE)->label, u"再生メニューに戻る(&X)");
  EXPECT_NE(menu.Revision(), before);
  // An id with no item reads as empty text.
  EXPECT_EQ(items.MenuItemText(12345), u"") << "an absent item has no text";
  // Setting text on an absent id has no checked outcome; the test only requires the call to
  // return.
  items.SetMenuItemText(12345, u"x");
}

}  // namespace
