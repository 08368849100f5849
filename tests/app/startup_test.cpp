// The program from its start to its end on the headless backend: the title reached and left
// through the close question, every failure row with its box, log lines and exit code, a second
// instance, the termination signal during a page and during a dialog, and full screen with its menu.
#include "app/startup.h"

#include <sqlite3.h>

#include <csignal>

#include "app/config.h"
#include "lib/sjis.h"
#include "lib/tokenizer.h"
#include "platform/instance.h"
#include "script/dialogs/templates.h"
#include "script/messagewindow.h"
#include "script/save/savedb.h"
#include "script/save/slots.h"
#include "script/services.h"
#include "startfixture.h"
#include "textscript/statement.h"

namespace {

using platform::MsgResult;
using starttest::StartTest;
using starttest::fs::path;

// A 1 x 1 black 24-bit picture: the brand logo of the development folders.
std::string OnePixelBmp() {
  std::string b(58, '\0');
  auto put = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B', b[1] = 'M';
  put(2, 58), put(10, 54), put(14, 40), put(18, 1), put(22, 1), put(34, 4);
  b[26] = 1, b[28] = 24;
  return b;
}

TEST_F(StartTest, TheGameReachesTheTitleAndQuitsThroughTheCloseQuestion) {
  onFrame = [this](int) {
    if (AtTitle() && boxes->shown.empty()) Close(MsgResult::Yes);
  };
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(boxes->shown.size(), 1u);
  const starttest::ShownBox& box = boxes->shown[0];
  EXPECT_EQ(box.request.text, u"終了してもよろしいですか？");
  EXPECT_EQ(box.request.caption, u"終了");
  EXPECT_EQ(box.request.buttons, platform::MsgButtons::YesNo);
  EXPECT_EQ(box.request.icon, platform::MsgIcon::Question);
  EXPECT_EQ(box.request.defaultButton, 1) << "No is the default";
  EXPECT_TRUE(box.inRun);
  EXPECT_TRUE(box.enabled.at(40003)) << "the run enables back-to-title";
  EXPECT_FALSE(box.enabled.at(40010)) << "no save at the title";
  EXPECT_FALSE(box.enabled.at(40011)) << "the load item waits for the run";
  EXPECT_TRUE(box.enabled.at(40027)) << "the settings are enabled again after the logo";

  EXPECT_EQ(window->Caption(), u"Lanternfall　体験版");
  EXPECT_TRUE(window->IsShown());
  EXPECT_FALSE(window->IsAlive()) << "the window goes at the end";
  EXPECT_EQ(window->GetMenu(), nullptr) << "the window lets go of the menu at the end";
  EXPECT_EQ(box.menus, (std::vector<std::u16string>{u"システム", u"シナリオ"})) << "no debug menu without -D";
  const std::string ini = Ini();
  for (const char* line : {"[varn]", "FullScreen=0", "MessageWait=2", "MessageSkip=3", "StreamSize=4"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
  EXPECT_EQ(ini.find("Options"), std::string::npos);
  EXPECT_TRUE(log.Contains(u"DirectX=800"));
  EXPECT_FALSE(log.Contains(u"Exception Error")) << platform::WideToUtf8(log.Text());
}

// A scene with its first page's picture on the screen.
bool OnFirstPage(const starttest::StartRig& t) {
  return g_SceneRoot && TextScript::g_CurrentPage > 0 && t.window->Front().PixelAt(400, 250) != 0;
}

// The real parts in turn: the brand logo, the title's picture, and its new-game button leading to
// the story's first page; the close then writes the settings and the global data.
TEST_F(StartTest, TheLogoTheTitleAndANewGameReachTheFirstPage) {
  bool logo = false, title = false, page = false;
  onFrame = [&](int) {
    const uint32_t centre = window->Front().PixelAt(400, 250);
    // The logo's lantern (orange), before any run.
    if (!g_pCurrentGroup && (centre >> 16) > 0xC0 && (centre & 0xFF) < 0x80) logo = true;
    if (AtTitle() && logo && window->Front().PixelAt(NewGameButton().x, NewGameButton().y) != 0) title = true;
    ClickNewGame();
    if (OnFirstPage(*this) && title && !page) {
      page = true;
      Close(MsgResult::Yes);
    }
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(logo) << "the brand logo was shown";
  EXPECT_TRUE(title) << "then the title's picture";
  EXPECT_TRUE(page) << "the new game printed the first page";
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].request.text, u"終了してもよろしいですか？");
  EXPECT_TRUE(starttest::fs::exists(SaveFolder() / "varn.ini"));
  EXPECT_TRUE(starttest::fs::exists(SaveFolder() / "save.dat"));
  EXPECT_FALSE(log.Contains(u"Exception Error")) << platform::WideToUtf8(log.Text());
}

TEST_F(StartTest, TheButtonBarsQuickSaveWritesASlot) {
  int onPage = 0;
  bool closed = false;
  onFrame = [&](int) {
    ClickNewGame();
    onPage = OnFirstPage(*this) ? onPage + 1 : 0;
    // Once the page's text is out and it waits: the quick-save button, then the close a while later.
    if (onPage >= 400 && onPage < 406) {
      const platform::Rect r = GameButtons().HitRects()[MBUTTON_QUICKSAVE];
      ClickAt(platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, onPage - 400);
    }
    if (onPage == 600 && !closed) {
      closed = true;
      Close(MsgResult::Yes);
    }
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(closed) << "the page stayed while it saved";
  EXPECT_TRUE(SlotExists(kQuickSaveFirst)) << "the newest quick save";
  EXPECT_FALSE(SlotExists(kQuickSaveFirst + 1));
}

// A quick load of a quick save that cannot be read: the box says so and why, and the game stays on
// its page (it neither ends nor goes to the title).
TEST_F(StartTest, AQuickLoadOfADamagedSlotIsToldAndThePageStays) {
  int onPage = 0;
  bool closed = false;
  const auto click = [&](int button, int step) {
    const platform::Rect r = GameButtons().HitRects()[button];
    ClickAt(platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, step);
  };
  onFrame = [&](int) {
    ClickNewGame();
    onPage = OnFirstPage(*this) ? onPage + 1 : 0;
    if (onPage >= 400 && onPage < 406) click(MBUTTON_QUICKSAVE, onPage - 400);
    if (onPage == 450) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open((SaveFolder() / "save.dat").c_str(), &db), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, "UPDATE entry SET header=x'00' WHERE number=91;", nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    if (onPage >= 600 && onPage < 606) click(MBUTTON_QUICKLOAD, onPage - 600);
    // "はい" of the question on the game screen.
    if (onPage >= 640 && onPage < 646) ClickAt(platform::Point{330, 210}, onPage - 640);
    if (onPage == 900 && !closed) {
      closed = true;
      Close(MsgResult::Yes);
    }
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(closed) << "the page stayed";
  ASSERT_EQ(boxes->shown.size(), 2u);
  const std::u16string& told = boxes->shown[0].request.text;
  EXPECT_EQ(told.rfind(u"91番のデータをロードできませんでした。\n\n詳細: セーブデータが壊れています", 0), 0u)
      << platform::WideToUtf8(told);
  EXPECT_EQ(boxes->shown[0].request.caption, u"エラー");
  EXPECT_EQ(boxes->shown[1].request.text, u"終了してもよろしいですか？");
}

// The menu's manual item opens the manual over the title: its first page replaces the picture.
TEST_F(StartTest, TheMenusManualShowsOverTheTitle) {
  int atTitle = 0;
  uint32_t titlePixel = 0, manualPixel = 0;
  onFrame = [&](int) {
    atTitle = g_pCurrentGroup ? atTitle + 1 : 0;
    if (atTitle == 30) {
      titlePixel = window->Front().PixelAt(200, 200);
      Command(40030);
    }
    if (atTitle == 90) {
      manualPixel = window->Front().PixelAt(200, 200);
      Close(MsgResult::Yes);
    }
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_NE(titlePixel, 0u);
  EXPECT_NE(manualPixel, titlePixel);
  EXPECT_EQ(boxes->shown.size(), 1u) << "the close question came during the manual";
}

TEST_F(StartTest, NoToTheCloseQuestionKeepsTheGameRunning) {
  int askedAt = 0;
  onFrame = [&](int frame) {
    if (!AtTitle()) return;
    if (boxes->shown.empty()) {
      Close(MsgResult::No);
      askedAt = frame;
    } else if (boxes->shown.size() == 1 && frame == askedAt + 30) {
      Close(MsgResult::Yes);
    }
  };
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(boxes->shown.size(), 2u);
  EXPECT_TRUE(boxes->shown[1].inRun) << "the title still waited after the No";
  EXPECT_GE(frames, askedAt + 30);
}

TEST_F(StartTest, TheDebugOptionKeepsTheDebugMenu) {
  WriteIni("[varn]\nOptions=-D\n");
  onFrame = [this](int) {
    if (AtTitle() && boxes->shown.empty()) Close(MsgResult::Yes);
  };
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].menus, (std::vector<std::u16string>{u"システム", u"シナリオ", u"デバッグ"}));
}

// Each way the start can fail: what the player sees, what the log says, the exit code, and
// whether "varn.ini" was written back.
TEST(StartFailures, TheFailureRows) {
  struct Row {
    const char* name;
    std::function<void(starttest::StartRig&)> arrange;
    int exitCode;
    std::u16string box;  // the beginning of the last box's text (empty: no box at all)
    std::u16string logLine;
    bool iniWritten;
  };
  const Row rows[] = {
      // After the tear-down, the box names what is missing by its full path (<data> stands for the
      // rig's data folder).
      {"no archives", [](starttest::StartRig& t) { starttest::fs::remove_all(t.root / "data"); }, 1,
       u"データがありません。\n\n<data>/system.pux\n<data>/script.pux\n<data>/sound.pux",
       u"The game data is missing: <data>/system.pux", true},
      {"no sound archive", [](starttest::StartRig& t) { starttest::fs::remove(t.root / "data" / "sound.pux"); }, 1,
       u"データがありません。\n\n<data>/sound.pux", u"The game data is missing: <data>/sound.pux", true},
      {"a damaged script archive",
       [](starttest::StartRig& t) {
         std::ofstream(t.root / "data" / "script.pux", std::ios::binary) << "not an archive";
       },
       1, u"データがありません。\n\n<data>/script.pux", u"<data>/script.pux", true},
      {"the archives beside the program",
       [](starttest::StartRig& t) {
         starttest::fs::rename(t.root / "data", t.root / "bin2"), starttest::fs::remove_all(t.root / "bin"),
             starttest::fs::rename(t.root / "bin2", t.root / "bin");
       },
       0, u"終了してもよろしいですか？", u"DirectX=800", true},
      {"a save folder that cannot be made",
       [](starttest::StartRig& t) { std::ofstream(t.root / "Documents") << "a file"; }, 1,
       u"Error: 無効なディレクトリ名です。", u"", false},
      {"no display device", [](starttest::StartRig& t) { t.host.backend->hdisplay->SetDevices({}); }, 1,
       u"ディスプレイの初期化に失敗しました。", u"DirectX=800", true},
      // The input layer's own box; the display, sound and window are torn down, "varn.ini" written.
      {"no input device", [](starttest::StartRig& t) { t.host.backend->input.reset(); }, 1, u"エラーコード：80004005",
       u"DirectX=800", true},
      {"no sound device: the game runs silent", [](starttest::StartRig& t) { t.host.backend->audio.reset(); }, 0,
       u"終了してもよろしいですか？", u"DirectX=800", true},
      {"no display service", [](starttest::StartRig& t) { t.host.backend->display.reset(); }, 1,
       u"このゲームをプレイするには DirectX7か、それ以上のバーションをインストールする必要があります。", u"DirectX=0",
       true},
      // With no backend the last-resort box can only go to the log.
      {"no backend at all", [](starttest::StartRig& t) { t.host.noBackend = true; }, 1, u"",
       u"Message: ウィンドウを開けません（ディスプレイがありません）。", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row on a fresh tree and backend.
    starttest::StartRig t;
    const auto withData = [&t](std::u16string text) {
      const std::u16string data = platform::Utf8ToWide((t.root / "data").string());
      for (size_t at; (at = text.find(u"<data>")) != std::u16string::npos;) text.replace(at, 6, data);
      return text;
    };
    const std::u16string box = withData(row.box), logLine = withData(row.logLine);
    row.arrange(t);
    t.CloseAtTitle();
    EXPECT_EQ(t.Start(), row.exitCode);
    if (box.empty()) {
      EXPECT_TRUE(t.boxes->shown.empty()) << platform::WideToUtf8(t.boxes->shown[0].request.text);
    } else {
      // The display layer may show its own box first; the start-up's comes last.
      ASSERT_FALSE(t.boxes->shown.empty());
      const std::u16string& last = t.boxes->shown.back().request.text;
      EXPECT_EQ(last.rfind(box, 0), 0u) << platform::WideToUtf8(last);
    }
    if (!logLine.empty()) {
      EXPECT_TRUE(t.log.Contains(logLine)) << platform::WideToUtf8(t.log.Text());
    }
    EXPECT_FALSE(t.log.Contains(u"Exception Error:\n")) << "no error lines from the devices";
    EXPECT_EQ(starttest::fs::exists(t.SaveFolder() / "varn.ini"), row.iniWritten);
  }
}

// Errors that end the game once the window is up: the tear-down runs and "varn.ini" is written,
// then one box in the last-resort box's form tells the error, with the window gone, and the exit
// code is 1.
TEST(StartFailures, AnErrorThatEndsTheGameIsShownAfterTheTearDown) {
  struct Row {
    const char* name;
    std::function<void(starttest::StartRig&)> arrange;
    std::u16string message;  // the end of the box's text
  };
  const Row rows[] = {
      {"a system archive cut in half",
       [](starttest::StartRig& t) {
         const path system = t.root / "data" / "system.pux";
         starttest::fs::resize_file(system, starttest::fs::file_size(system) / 2);
       },
       u"Message: LoadSurfaceArchive_Dx: file not found 'SYSTEM.png'.\n"},
      {"a save file that is a folder",
       [](starttest::StartRig& t) { starttest::fs::create_directories(t.SaveFolder() / "save.dat"); },
       u"Message: セーブファイルを開けません\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    starttest::StartRig t;
    row.arrange(t);
    t.CloseAtTitle();
    EXPECT_EQ(t.Start(), 1);
    ASSERT_EQ(t.boxes->shown.size(), 1u) << platform::WideToUtf8(t.log.Text());
    const starttest::ShownBox& box = t.boxes->shown[0];
    EXPECT_EQ(box.request.caption, u"Lanternfall　体験版 Exception Error");
    EXPECT_EQ(box.request.text.rfind(u"Type: 0\r\nSource: ", 0), 0u) << platform::WideToUtf8(box.request.text);
    const std::u16string& text = box.request.text;
    EXPECT_TRUE(text.size() >= row.message.size() &&
                text.compare(text.size() - row.message.size(), row.message.size(), row.message) == 0)
        << platform::WideToUtf8(text);
    EXPECT_FALSE(box.windowAlive) << "the window is gone first";
    EXPECT_NE(t.Ini().find("[varn]"), std::string::npos) << "the settings were written first";
  }
}

// A response file that names no file, on the command line or in "Options": its box is shown
// before the window exists, and the program ends with 1.
TEST(StartFailures, AMissingResponseFileIsShownBeforeTheWindow) {
  const ArgTokenizer::ExitHook previous =
      ArgTokenizer::SetExitHook([](int code) { ThrowException(u"test", 0, 1, uintptr_t(code), u"exit"); });
  for (bool inOptions : {false, true}) {
    SCOPED_TRACE(inOptions ? "Options" : "command line");
    starttest::StartRig t;
    const std::string missing = (t.root / "nothere.txt").string();
    if (inOptions) t.WriteIni("[varn]\nOptions=@" + missing + "\n");
    EXPECT_EQ(t.Start(inOptions ? "" : "@" + missing), 1);
    ASSERT_EQ(t.boxes->shown.size(), 1u);
    EXPECT_EQ(t.boxes->shown[0].request.text, u"File not found '" + platform::Utf8ToWide(missing) + u"'");
    EXPECT_FALSE(t.boxes->shown[0].windowAlive);
  }
  ArgTokenizer::SetExitHook(previous);
}

// A quit ends the game without a word and with 0: F12 held at the title.
TEST_F(StartTest, F12EndsTheGameQuietly) {
  onFrame = [this](int) {
    if (AtTitle()) input->SetKey(platform::DIK_F12, true);
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(boxes->shown.empty());
  EXPECT_LT(frames, kMaxFrames);
}

TEST_F(StartTest, AFullScreenThatFailsIsWrittenBackAsWindowed) {
  WriteIni("[varn]\nFullScreen=1\n");
  host.backend->hdisplay->SetDevices({});
  EXPECT_EQ(Start(), 1);
  EXPECT_NE(Ini().find("FullScreen=0"), std::string::npos) << Ini();
}

TEST(StartErrors, ScenarioErrorsAreReportedOnce) {
  using starttest::StartRig;
  // The development folders: a scenario that does not compile.
  {
    StartRig t;
    const path data = t.root / "data" / "script" / "data";
    starttest::fs::create_directories(data);
    starttest::fs::create_directories(t.root / "data" / "script" / "sound");
    std::ifstream xml(path(VARN_SOURCE_DIR) / "sample" / "script" / "config.xml", std::ios::binary);
    const std::string utf8((std::istreambuf_iterator<char>(xml)), {});
    std::ofstream(data / "config.xml", std::ios::binary) << WideToSjis(platform::Utf8ToWide(utf8));
    std::ofstream(data / "iv.txt", std::ios::binary) << "";
    std::ofstream(data / "brand.bmp", std::ios::binary) << OnePixelBmp();
    std::ofstream(data / "_start.txt", std::ios::binary) << ".NOPE\n";
    EXPECT_EQ(t.Start(), 1) << "a scenario error ends the game as a failure";
    EXPECT_TRUE(t.log.Contains(u"_start.txt(1): Compile Error:")) << platform::WideToUtf8(t.log.Text());
    EXPECT_FALSE(t.log.Contains(u"Exception Error:")) << "the compiler's line was its report";
    ASSERT_EQ(t.boxes->shown.size(), 1u);
    EXPECT_EQ(t.boxes->shown[0].request.text,
              u"Type: 0\r\nSource: _start.txt\r\nLine: 1\r\nPtr: 0000000000000000\r\nMessage: コマンド名が違います。")
        << "the box shows the error";
  }
  // With -A the archives win over the folders, and the sample runs.
  {
    StartRig t;
    starttest::fs::create_directories(t.root / "data" / "script" / "data");
    std::ofstream(t.root / "data" / "script" / "data" / "_start.txt") << ".NOPE\n";
    t.onFrame = [&t](int) {
      if (t.AtTitle() && t.boxes->shown.empty()) t.Close(MsgResult::Yes);
    };
    EXPECT_EQ(t.Start("-A"), 0);
    EXPECT_EQ(t.boxes->shown.size(), 1u) << "the title was reached";
  }
  // Without "config.xml" the error is not the compiler's: its lines are printed.
  {
    StartRig t;
    starttest::fs::create_directories(t.root / "data" / "script" / "data");
    starttest::fs::create_directories(t.root / "data" / "script" / "sound");
    std::ofstream(t.root / "data" / "script" / "data" / "_start.txt") << "あ\n";
    EXPECT_EQ(t.Start(), 1);
    EXPECT_TRUE(t.log.Contains(u"Exception Error:\n")) << platform::WideToUtf8(t.log.Text());
    EXPECT_TRUE(t.log.Contains(u"  Source: "));
  }
}

// Values a hand edit put beyond their ranges start as their keys' rules say: the title is drawn,
// no refresh-rate box comes at a full-screen start, the speed menus have their checks, and the
// file is written back with what the game ran with.
TEST_F(StartTest, SettingsOutOfRangeStartTheGameAsTheirRulesSay) {
  WriteIni("[varn]\nFullScreen=1\nRefreshRate=1000000\nSkipFrame=100000\nMessageWait=9\nMessageSkip=9\n");
  bool drawn = false;
  std::vector<uint32_t> checked;
  onFrame = [&](int) {
    titleFrames = AtTitle() ? titleFrames + 1 : 0;
    if (titleFrames != 60) return;
    drawn = window->Front().PixelAt(NewGameButton().x, NewGameButton().y) != 0;
    for (uint32_t id = 40004; id <= 40025; ++id)
      if (window->GetMenu()->IsChecked(id)) checked.push_back(id);
    Close(MsgResult::Yes);
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(drawn) << "the title's picture reached the screen";
  ASSERT_EQ(boxes->shown.size(), 1u) << platform::WideToUtf8(boxes->shown[0].request.text);
  EXPECT_EQ(boxes->shown[0].request.text, u"終了してもよろしいですか？");
  EXPECT_EQ(checked, (std::vector<uint32_t>{40004, 40018, 40023})) << "drawing, text and auto speed";
  const std::string ini = Ini();
  for (const char* line : {"RefreshRate=0\n", "SkipFrame=1\n", "MessageWait=2\n", "MessageSkip=3\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
}

TEST_F(StartTest, ASecondInstanceExitsAtOnce) {
  const auto held = platform::AcquireInstanceLock(host.InstanceName());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Start(), 0);
  EXPECT_FALSE(window->IsShown()) << "no window was made";
  EXPECT_TRUE(boxes->shown.empty());
  EXPECT_FALSE(starttest::fs::exists(SaveFolder() / "varn.ini"));
}

TEST_F(StartTest, TheTerminationSignalDuringAPageEndsTheGameAsAConfirmedClose) {
  InstallTerminateHandler();
  bool raised = false;
  onFrame = [&](int frame) {
    ClickNewGame();
    if (g_SceneRoot && !raised && frame % 50 == 0) {
      raised = true;
      std::raise(SIGTERM);
    }
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(raised) << "a page was shown";
  EXPECT_TRUE(boxes->shown.empty()) << "no question";
  EXPECT_LT(frames, kMaxFrames);
  EXPECT_NE(Ini().find("[varn]"), std::string::npos);
  std::signal(SIGTERM, SIG_DFL);
}

// Whether the read flag of the page is set in the global data the save file holds.
bool StoredPageRead(int32_t page) {
  std::vector<uint8_t> bytes;
  {
    SaveDBScope db;
    g_SaveDB.ReadCommon(&bytes);
    db.Commit();
  }
  COMMONDATA common;
  if (page < 0 || !DecodeCommon(bytes.data(), bytes.size(), &common)) return false;
  return (common.m_ReadFlags[page / 8] & (0x80 >> (page % 8))) != 0;
}

// The signal while a dialog of the menu is open: the dialog is closed as Cancel before the OK the
// player was about to give, and the game ends as after a confirmed close, with the settings and the
// global data written and nothing of the dialog's stored. change: what the player did in the
// dialog before the signal. (One run per test: a process plays one game.)
void TerminateDuringDialog(starttest::StartRig& t, uint32_t command, platform::headless::DialogAction change) {
  using platform::headless::DialogAction;
  InstallTerminateHandler();
  int32_t page = -1;
  t.host.backend->hdialogs->Script({change,
                                    DialogAction::Inspect([&](const platform::DialogState&) {
                                      page = TextScript::g_CurrentPage;
                                      std::raise(SIGTERM);
                                    }),
                                    {DialogAction::Click, platform::kIdOk}});
  int onPage = 0;
  t.onFrame = [&](int) {
    t.ClickNewGame();
    onPage = OnFirstPage(t) ? onPage + 1 : 0;
    if (onPage == 300) t.Command(command);
  };
  EXPECT_EQ(t.Start(), 0);
  std::signal(SIGTERM, SIG_DFL);
  const auto& finished = t.host.backend->hdialogs->Finished();
  ASSERT_EQ(finished.size(), 1u) << "the dialog opened";
  EXPECT_EQ(finished[0].Result(), -1) << "closed as Cancel";
  EXPECT_TRUE(t.boxes->shown.empty()) << "no question";
  EXPECT_LT(t.frames, starttest::StartRig::kMaxFrames) << "the game ended by itself";
  const std::string ini = t.Ini();
  EXPECT_NE(ini.find("[varn]"), std::string::npos);
  EXPECT_NE(ini.find("DisplaySpeed=0"), std::string::npos) << "the settings' OK never came\n" << ini;
  EXPECT_FALSE(SlotExists(1)) << "the save's OK never came";
  EXPECT_TRUE(StoredPageRead(page)) << "the global data of the run was written, page " << page;
}

TEST_F(StartTest, TheTerminationSignalClosesAnOpenSaveDialogAsCancel) {
  TerminateDuringDialog(*this, 40010, {platform::headless::DialogAction::Choose, IDC_SLOTLIST, {}, 0});
}

TEST_F(StartTest, TheTerminationSignalClosesAnOpenSettingsDialogAsCancel) {
  TerminateDuringDialog(*this, 40028, {platform::headless::DialogAction::Click, IDC_SPEED_FAST});
}

TEST_F(StartTest, FullScreenKeepsTheMenuStatesAndWritesItselfBack) {
  WriteIni("[varn]\nFullScreen=1\n");
  std::vector<std::string> seen;
  onFrame = [&](int frame) {
    if (frame == 5) {
      seen.push_back(std::string(window->IsFullScreen() ? "full" : "window") + (window->IsMenuShown() ? "+menu" : ""));
      EXPECT_FALSE(window->GetMenu()->IsEnabled(40010)) << "greyed in full screen as well";
      platform::Event alt;
      alt.type = platform::EventType::KeyDown;
      alt.key = platform::DIK_RETURN;
      alt.modifiers = platform::kModAlt;
      window->PostEvent(alt);
    } else if (frame == 10) {
      seen.push_back(std::string(window->IsFullScreen() ? "full" : "window") + (window->IsMenuShown() ? "+menu" : ""));
      Command(40001);
    } else if (frame == 15) {
      seen.push_back(std::string(window->IsFullScreen() ? "full" : "window") + (window->IsMenuShown() ? "+menu" : ""));
      Close(MsgResult::Yes);
    }
  };
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"full", "window+menu", "full"}));
  EXPECT_NE(Ini().find("FullScreen=1"), std::string::npos) << Ini();
}

// Ctrl+Z, with yes ready for a question, at the title and in each of its screens (the manual, the
// title's settings, the extras, the CG album, the replay list): nothing asks and nothing on the
// screen changes. On the story's first page it asks, and the page starts again.
TEST_F(StartTest, GoingBackALittleAsksOnlyOnceTheStoryRuns) {
  enum Kind { kCheck, kClick, kRight };
  struct Step {
    Kind kind;
    int slot;  // a title or extras button for kClick
    const char* screen = "";
  };
  const Step steps[] = {
      {kCheck, 0, "the title"},
      {kClick, 0},
      {kCheck, 0, "the manual"},
      {kRight, 0},
      {kClick, 3},
      {kCheck, 0, "the title's settings"},
      {kRight, 0},
      {kClick, 4},
      {kCheck, 0, "the extras"},
      {kClick, 0},
      {kCheck, 0, "the CG album"},
      {kRight, 0},
      {kClick, 1},
      {kCheck, 0, "the replay list"},
      {kRight, 0},
      {kRight, 0},
      {kCheck, 0, "the title again"},
      {kClick, 1},
  };
  constexpr int kStepFrames = 90;  // the screen settles, and a question would have come and gone
  struct Seen {
    std::string screen;
    uint64_t before = 0, after = 0;
    size_t boxes = 0;
  };
  std::vector<Seen> seen;
  auto picture = [this] {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < 600; y += 4)
      for (int x = 0; x < 800; x += 4) h = (h ^ window->Front().PixelAt(x, y)) * 1099511628211ull;
    return h;
  };
  auto ctrlZ = [this] {
    platform::Event z;
    z.type = platform::EventType::KeyDown;
    z.key = platform::DIK_Z;
    z.modifiers = platform::kModCtrl;
    window->PostEvent(z);
  };
  int since = -30;  // frames into the steps; the title fades in first
  int onPage = 0, afterBack = 0;
  bool wentBack = false;
  onFrame = [&](int) {
    if (since < 0) {
      if (AtTitle()) ++since;
      return;
    }
    const size_t i = size_t(since / kStepFrames);
    const int f = since % kStepFrames;
    ++since;
    if (i < std::size(steps)) {
      const Step& s = steps[i];
      const platform::Point button{g_TitleMenuPos.x + 124, g_TitleMenuPos.y + 48 * s.slot + 20};
      if (s.kind == kClick) ClickAt(button, f);
      if (s.kind == kRight && f == 5) input->TapButton(1);
      if (s.kind == kCheck && f == 0) {
        seen.push_back({s.screen, picture(), 0, boxes->shown.size()});
        boxes->answers = {MsgResult::Yes};
        ctrlZ();
      }
      if (s.kind == kCheck && f == kStepFrames - 1) {
        seen.back().after = picture();
        seen.back().boxes = boxes->shown.size() - seen.back().boxes;
        boxes->answers.clear();
      }
      return;
    }
    // The new game: once its first page has waited a while, back a little; then the close.
    onPage = OnFirstPage(*this) ? onPage + 1 : 0;
    if (onPage == 300 && !wentBack) {
      wentBack = true;
      boxes->answers = {MsgResult::Yes};
      ctrlZ();
    }
    if (wentBack && ++afterBack == 120) Close(MsgResult::Yes);
  };
  EXPECT_EQ(Start(), 0);
  ASSERT_EQ(seen.size(), 7u);
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(seen[i].screen);
    EXPECT_EQ(seen[i].boxes, 0u) << "no question";
    EXPECT_EQ(seen[i].after, seen[i].before) << "the screen stays as it was";
    if (i > 0) EXPECT_NE(seen[i].before, seen[i - 1].before) << "a screen of its own";
  }
  ASSERT_TRUE(wentBack) << "the story's first page was reached";
  ASSERT_EQ(boxes->shown.size(), 2u);
  EXPECT_EQ(boxes->shown[0].request.text, u"シナリオを少し戻ります。よろしいですか？");
  EXPECT_EQ(boxes->shown[0].request.caption, u"確認");
  EXPECT_TRUE(boxes->shown[0].inRun);
  EXPECT_EQ(boxes->shown[1].request.text, u"終了してもよろしいですか？");
  EXPECT_TRUE(boxes->shown[1].inRun) << "the story went on after going back";
}

// ---- A quit that cannot save ----------------------------------------------------------------

// The ways a player or the desktop ends the game at the title.
enum class Quit { Signal, F12, MenuExit, CloseBox };

// A quit whose writes fail: "save.dat" replaced by a folder once the run has read it (so that the
// run's end and the store's end both fail to write), "varn.ini" a folder from the start, or both.
// What could not be saved is told once each, truthfully and with the file's full path, and the
// program ends with 1. A box that comes during a quit the signal began would close at once.
TEST(StartQuits, AQuitThatCouldNotSaveSaysSoOnceAndEndsWithOne) {
  struct Row {
    const char* name;
    Quit quit;
    bool saveFails, iniFails;
  };
  const Row rows[] = {
      {"the signal", Quit::Signal, true, false},        {"F12", Quit::F12, true, false},
      {"the menu's 終了", Quit::MenuExit, true, false}, {"the close box", Quit::CloseBox, true, false},
      {"varn.ini", Quit::CloseBox, false, true},        {"both files", Quit::Signal, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    starttest::StartRig t;
    const path save = t.SaveFolder() / "save.dat", ini = t.SaveFolder() / "varn.ini";
    if (row.iniFails) starttest::fs::create_directories(ini);
    if (row.quit == Quit::Signal) InstallTerminateHandler();
    bool quit = false;
    t.onFrame = [&](int) {
      if (!t.AtTitle() || quit) return;
      quit = true;
      if (row.saveFails) {
        starttest::fs::remove(save);
        starttest::fs::create_directory(save);
      }
      switch (row.quit) {
        case Quit::Signal:
          std::raise(SIGTERM);
          break;
        case Quit::F12:
          t.input->SetKey(platform::DIK_F12, true);
          break;
        case Quit::MenuExit:
          t.boxes->answers.push_back(MsgResult::Yes);
          t.Command(40000);
          break;
        case Quit::CloseBox:
          t.Close(MsgResult::Yes);
          break;
      }
    };
    EXPECT_EQ(t.Start(), 1) << "a quit that lost something is no normal end";
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_LT(t.frames, starttest::StartRig::kMaxFrames);

    std::vector<starttest::ShownBox> told;
    for (const starttest::ShownBox& box : t.boxes->shown)
      if (box.request.text != u"終了してもよろしいですか？") told.push_back(box);
    ASSERT_EQ(told.size(), size_t(row.saveFails) + size_t(row.iniFails));
    for (const starttest::ShownBox& box : told) {
      const std::u16string& text = box.request.text;
      SCOPED_TRACE(platform::WideToUtf8(text));
      EXPECT_EQ(box.request.caption, u"エラー");
      EXPECT_EQ(text.find(u"続けられます"), std::u16string::npos);
      EXPECT_EQ(text.find(u"もう一度"), std::u16string::npos);
      EXPECT_EQ(box.endRequested, row.quit == Quit::Signal) << "the signal closes the boxes of its quit";
    }
    if (row.saveFails) {
      const std::u16string& text = told[0].request.text;
      EXPECT_NE(text.find(u"今回の進行状況は保存されないまま終了します。"), std::u16string::npos);
      EXPECT_NE(text.find(u"セーブファイル: " + platform::Utf8ToWide(save.string()) + u"\n"), std::u16string::npos);
    }
    if (row.iniFails) {
      const std::u16string& text = told.back().request.text;
      EXPECT_NE(text.find(u"今回の設定は保存されないまま終了します。"), std::u16string::npos);
      EXPECT_NE(text.find(u"設定ファイル: " + platform::Utf8ToWide(ini.string())), std::u16string::npos);
    }
  }
}

// The signal reaches the box that comes after the tear-down too: a start without game data,
// signalled while its box stands.
TEST_F(StartTest, TheSignalClosesTheBoxAfterTheTearDown) {
  InstallTerminateHandler();
  starttest::fs::remove_all(root / "data");
  boxes->onShow = [](const platform::MessageBoxRequest&) { std::raise(SIGTERM); };
  EXPECT_EQ(Start(), 1);
  std::signal(SIGTERM, SIG_DFL);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].request.text.rfind(u"データがありません。", 0), 0u);
  EXPECT_FALSE(boxes->shown[0].windowAlive);
  EXPECT_TRUE(boxes->shown[0].endRequested) << "the box would stand until clicked";
}

// A game whose window is not the active one stands still, but not on its way out: a quit that
// comes while another window is active (the signal, a confirmed close) ends it at once.
TEST(StartQuits, AQuitWhileAnotherWindowIsActiveEndsTheGame) {
  for (const Quit quit : {Quit::Signal, Quit::CloseBox}) {
    SCOPED_TRACE(quit == Quit::Signal ? "the signal" : "the close box");
    starttest::StartRig t;
    if (quit == Quit::Signal) InstallTerminateHandler();
    int onPage = 0, since = -1;
    int32_t page = -1;
    t.onFrame = [&](int) {
      if (since >= 0) {
        ++since;
        return;
      }
      t.ClickNewGame();
      onPage = OnFirstPage(t) ? onPage + 1 : 0;
      if (onPage < 300) return;
      t.window->SetActive(false);
      since = 0;
      page = TextScript::g_CurrentPage;
      if (quit == Quit::Signal)
        std::raise(SIGTERM);
      else
        t.Close(MsgResult::Yes);
    };
    EXPECT_EQ(t.Start(), 0);
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_GE(since, 0) << "the page was reached";
    EXPECT_LT(since, 100) << "frames between the quit and the end";
    EXPECT_LE(t.boxes->shown.size(), 1u) << "no second close question";
    EXPECT_TRUE(StoredPageRead(page)) << "the global data was written, page " << page;
  }
}

}  // namespace
