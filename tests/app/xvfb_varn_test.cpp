// Real-window test: build/bin/varn started under a private Xvfb: its caption, the 800x600 picture
// below the menu strip, a menu command chosen with the mouse, the window manager's close request
// answered "いいえ" (the game runs on), and the termination signal ending it with 0, also while a
// dialog is open, and over the boxes that end the game, whose caption and text it writes to its error
// output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "tests/desktop/xvfb.h"
#include "tests/sanitizer.h"

bool SendCloseBox(const std::string& display, unsigned long window);

namespace {

using varntest::kSanitized;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Light(xvfbtest::Rgb c) {
  return c.r > 150 && c.g > 150 && c.b > 150;
}

class XvfbVarn : public ::testing::Test {
 protected:
  void SetUp() override {
    VARN_REQUIRE_XSERVER(x);
    if (kSanitized)
      GTEST_SKIP() << "the sanitized game reports the X libraries' lasting allocations as leaks and ends "
                      "with an error, and these tests check how it ends";
    home = fs::temp_directory_path() / ("varn-xvfb-home-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (!home.empty()) fs::remove_all(home);
  }

  // The game, with one option when one is given.
  void Launch(const char* option = nullptr) {
    pid = fork();
    if (pid == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
      // The instance lock of its own, so that a game another test plays does not make it a
      // second instance.
      setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
      unsetenv("VARN_BACKEND");
      if (!errorLog.empty()) {
        const int fd = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) dup2(fd, 2);
      }
      execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Sends the termination signal; true when the game then ended with 0 (waited for as long as a
  // loaded machine may take).
  bool TerminatesCleanly() { return TerminatesWith(0, xvfbtest::kPatience); }
  // Sends the termination signal; true when the game then ended with this code within the time.
  bool TerminatesWith(int code, std::chrono::milliseconds within) {
    kill(pid, SIGTERM);
    if (!xvfbtest::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, within)) return false;
    pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
  }
  bool Running() { return pid > 0 && waitpid(pid, &status, WNOHANG) == 0; }
  // Waits for the box with this caption, answers it with Return (its default) until it is gone.
  bool AnswerBox(const std::string& caption) {
    unsigned long box = 0;
    if (!xvfbtest::WaitUntil([&] { return (box = x.FindWindowNow(caption)) != 0; })) return false;
    const auto deadline = std::chrono::steady_clock::now() + xvfbtest::kPatience;
    while (x.FindWindowNow(caption) == box && std::chrono::steady_clock::now() < deadline) {
      x.Tool("windowfocus " + std::to_string(box) + " key Return");
      xvfbtest::WaitUntil([&] { return x.FindWindowNow(caption) != box; }, 150ms);
    }
    return x.FindWindowNow(caption) != box;
  }
  std::vector<uint8_t> CaptureUntil(unsigned long id, int h,
                                    const std::function<bool(const std::vector<uint8_t>&)>& ok) {
    std::vector<uint8_t> shot;
    const auto deadline = std::chrono::steady_clock::now() + xvfbtest::kPatience;
    do {
      shot = x.Capture(id, 800, h);
      if (!shot.empty() && ok(shot)) return shot;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return shot;
  }

  xvfbtest::Server x;
  xvfbtest::LeakCheckOff leakCheckOff;
  std::string program = std::string(VARN_BINARY_DIR) + "/bin/varn";
  fs::path home;
  fs::path errorLog;  // where the game's error output goes, when set
  pid_t pid = -1;
  int status = 0;
};

TEST_F(XvfbVarn, TheWindowItsMenuAndTheCloseQuestion) {
  Launch();
  const unsigned long id = x.FindWindow("Lanternfall");
  ASSERT_NE(id, 0u) << "no game window";
  std::string name;
  ASSERT_TRUE(x.Tool("getwindowname " + std::to_string(id), &name));
  EXPECT_EQ(name, "Lanternfall　体験版\n");

  std::string geometry;
  int w = 0, h = 0;
  ASSERT_TRUE(x.WindowSize(id, w, h, &geometry)) << geometry;
  EXPECT_EQ(w, 800);
  const int strip = h - 600;
  ASSERT_GT(strip, 10) << "no menu strip above the picture";

  // The title of the game waits on black below the light menu bar.
  std::vector<uint8_t> shot = CaptureUntil(id, h, [&](const std::vector<uint8_t>& s) {
    return Light(xvfbtest::At(s, 800, 600, strip / 2)) &&
           xvfbtest::Near(xvfbtest::At(s, 800, 400, strip + 300), 0, 0, 0);
  });
  ASSERT_FALSE(shot.empty());
  xvfbtest::Dump("varn-title", shot, 800, h);
  EXPECT_TRUE(Light(xvfbtest::At(shot, 800, 600, strip / 2))) << "the menu bar is drawn in the strip";
  EXPECT_TRUE(xvfbtest::Near(xvfbtest::At(shot, 800, 2, strip), 0, 0, 0)) << "the picture starts below the strip";
  EXPECT_TRUE(xvfbtest::Near(xvfbtest::At(shot, 800, 797, h - 2), 0, 0, 0));

  // "システム" opened with the mouse; its last item, "終了(&X)", asks the close question.
  x.Tool("windowfocus --sync " + std::to_string(id));
  ASSERT_TRUE(x.Tool("mousemove --window " + std::to_string(id) + " 24 " + std::to_string(strip / 2) + " click 1"));
  shot =
      CaptureUntil(id, h, [&](const std::vector<uint8_t>& s) { return Light(xvfbtest::At(s, 800, 133, strip + 20)); });
  ASSERT_FALSE(shot.empty());
  xvfbtest::Dump("varn-menu", shot, 800, h);
  int bottom = strip + 20;
  // Down the popup's right margin, clear of its labels, to its lower border.
  while (bottom + 1 < h && Light(xvfbtest::At(shot, 800, 133, bottom + 1))) ++bottom;
  ASSERT_GT(bottom, strip + 60) << "the popup is open";
  ASSERT_TRUE(x.Tool("mousemove --window " + std::to_string(id) + " 40 " + std::to_string(bottom - 10) + " click 1"));
  EXPECT_TRUE(AnswerBox("終了")) << "the menu's exit item asked nothing";

  // The window manager's close request asks the same (so いいえ kept the game running), and
  // いいえ (the default) keeps it running again: a second request asks once more.
  for (int ask = 0; ask < 2; ++ask) {
    ASSERT_TRUE(Running()) << "いいえ keeps the game running";
    ASSERT_TRUE(SendCloseBox(x.Display(), id));
    EXPECT_TRUE(AnswerBox("終了")) << "the close request asked nothing";
  }
  EXPECT_TRUE(Running());

  // A log-out's termination signal ends it without a question, writing its configuration.
  EXPECT_TRUE(TerminatesCleanly()) << "the game did not end with 0 on SIGTERM: " << status;
  EXPECT_TRUE(fs::exists(home / "Documents" / "quillbrook" / "varn_trial" / "varn.ini"));
}

// The termination signal while a dialog waits for the player (the display-driver choice at start):
// the dialog closes as Cancel and the game ends with 0, writing its configuration.
TEST_F(XvfbVarn, TheTerminationSignalClosesAnOpenDialog) {
  Launch("--seldriver");
  const unsigned long id = x.FindWindow("Lanternfall");
  ASSERT_NE(id, 0u) << "no game window";
  std::string geometry;
  int w = 0, h = 0;
  ASSERT_TRUE(x.WindowSize(id, w, h, &geometry)) << geometry;
  // The dialog's light face in the middle of the picture.
  const std::vector<uint8_t> shot =
      CaptureUntil(id, h, [&](const std::vector<uint8_t>& s) { return Light(xvfbtest::At(s, 800, 400, h - 300)); });
  xvfbtest::Dump("varn-driver-dialog", shot, 800, h);
  ASSERT_TRUE(!shot.empty() && Light(xvfbtest::At(shot, 800, 400, h - 300))) << "the driver dialog is not shown";
  ASSERT_TRUE(Running()) << "the dialog waits for an answer";
  EXPECT_TRUE(TerminatesCleanly()) << "the game did not end with 0 on SIGTERM: " << status;
  EXPECT_TRUE(fs::exists(home / "Documents" / "quillbrook" / "varn_trial" / "varn.ini"));
}

// A box open when the game ends: the termination signal closes the close question as its cancel
// answer and the game ends with 0; a game killed outright leaves no box on the screen.
TEST_F(XvfbVarn, NoBoxOutlivesTheGame) {
  Launch();
  unsigned long id = x.FindWindow("Lanternfall");
  ASSERT_NE(id, 0u) << "no game window";
  // A request that came before the game could take one is asked again.
  const auto openCloseQuestion = [&] {
    unsigned long box = 0;
    xvfbtest::WaitUntil([&] {
      SendCloseBox(x.Display(), id);
      xvfbtest::WaitUntil([&] { return (box = x.FindWindowNow("終了")) != 0; }, 2s);
      return box != 0;
    });
    return box;
  };
  ASSERT_NE(openCloseQuestion(), 0u) << "the close request asked nothing";
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_TRUE(TerminatesCleanly()) << "the game did not end with 0 on SIGTERM while its box was open: " << status;
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 5s);
  EXPECT_EQ(x.FindWindowNow("終了"), 0u) << "the box stayed";

  Launch();
  id = x.FindWindow("Lanternfall");
  ASSERT_NE(id, 0u) << "no game window";
  ASSERT_NE(openCloseQuestion(), 0u) << "the close request asked nothing";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
  EXPECT_TRUE(xvfbtest::WaitUntil([&] { return x.FindWindowNow("終了") == 0; })) << "the box outlived the killed game";
}

// Full screen: the menu bar shows while the pointer is at the screen's top edge, and goes with
// the one move that leaves the top rows, a jump included.
TEST_F(XvfbVarn, TheFullScreenMenuBarGoesWithTheMoveThatLeavesTheTop) {
  const fs::path folder = home / "Documents" / "quillbrook" / "varn_trial";
  fs::create_directories(folder);
  std::ofstream(folder / "varn.ini") << "[varn]\nFullScreen=1\n";
  Launch();
  const unsigned long id = x.FindWindow("Lanternfall");
  ASSERT_NE(id, 0u) << "no game window";
  int w = 0, h = 0;
  xvfbtest::WaitUntil([&] { return x.WindowSize(id, w, h) && w == 1024 && h == 768; });
  ASSERT_TRUE(w == 1024 && h == 768) << "the game is not full screen: " << w << "x" << h;
  const auto capture = [&] { return x.Capture(id, 1024, 768); };
  // Captures until `ok` holds (bounded).
  const auto until = [&](const std::function<bool(const std::vector<uint8_t>&)>& ok) {
    std::vector<uint8_t> shot;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    do {
      shot = capture();
      if (!shot.empty() && ok(shot)) break;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return shot;
  };
  const auto barShown = [](const std::vector<uint8_t>& s) {
    if (s.size() != size_t(1024) * 768 * 3) return false;
    int light = 0;
    for (int x0 = 300; x0 < 1000; x0 += 10) light += Light(xvfbtest::At(s, 1024, x0, 10));
    return light > 60;
  };
  x.Tool("mousemove 600 400");
  const std::vector<uint8_t> before = until([&](const std::vector<uint8_t>& s) { return !barShown(s); });
  ASSERT_FALSE(before.empty());
  if (barShown(before)) GTEST_SKIP() << "the picture's top rows are as light as the menu bar";
  // To the top edge (again, while the game may still be placing its window over the screen).
  std::vector<uint8_t> shown;
  for (int i = 0; i < 5 && !barShown(shown); ++i) {
    x.Tool("mousemove 600 300 sleep 0.05 mousemove 600 0");
    shown = until(barShown);
  }
  xvfbtest::Dump("varn-full-menu", shown, 1024, 768);
  ASSERT_TRUE(barShown(shown)) << "the pointer at the top edge shows no menu bar";
  x.Tool("mousemove 600 10");  // onto the bar: it stays, in every capture for a while
  const auto watchUntil = std::chrono::steady_clock::now() + 500ms;
  do ASSERT_TRUE(barShown(capture())) << "the bar went while the pointer was on it";
  while (std::chrono::steady_clock::now() < watchUntil);
  x.Tool("mousemove 600 500");  // one jump down to the picture, and no further move
  const std::vector<uint8_t> after = until([&](const std::vector<uint8_t>& s) { return !barShown(s); });
  xvfbtest::Dump("varn-full-jump", after, 1024, 768);
  EXPECT_FALSE(barShown(after)) << "the menu bar stayed after the pointer jumped out of the top rows";
  EXPECT_TRUE(TerminatesCleanly());
}

// The termination signal over the boxes that end the game: the missing-data box, shown after the
// tear-down, and the box of a quit the signal began that could not save (the save file replaced
// by a folder during play). Each closes as its cancel answer, and the game ends within 5 s with 1.
TEST_F(XvfbVarn, TheTerminationSignalClosesTheBoxesThatEndTheGame) {
  // A copy of the game with no data beside it.
  fs::create_directories(home / "bin");
  fs::copy_file(program, home / "bin" / "varn");
  const std::string installed = program;
  program = (home / "bin" / "varn").string();
  // The boxes nobody read leave their caption and text in the error output.
  errorLog = home / "stderr.txt";
  const auto errors = [&] {
    std::ifstream in(errorLog);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  Launch();
  // (xdotool's search does not match the box's Japanese name; xwininfo does.)
  unsigned long box = 0;
  for (int i = 0; i < 100 && !box; ++i) {
    std::this_thread::sleep_for(100ms);
    box = x.FindWindowNow("エラー");
  }
  ASSERT_NE(box, 0u) << "no missing-data box";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(Running()) << "the box waits for an answer";
  EXPECT_TRUE(TerminatesWith(1, 5s)) << "the missing-data box outlived the signal: " << status;
  EXPECT_NE(errors().find("[message box] エラー: "), std::string::npos) << errors();
  fs::remove(errorLog);

  program = installed;
  Launch();
  ASSERT_NE(x.FindWindow("Lanternfall"), 0u) << "no game window";
  // The run has read the save file (made at its start) before it is taken away.
  const fs::path save = home / "Documents" / "quillbrook" / "varn_trial" / "save.dat";
  for (int i = 0; i < 100 && !fs::exists(save); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(fs::exists(save));
  std::this_thread::sleep_for(500ms);
  fs::remove(save);
  fs::create_directory(save);
  EXPECT_TRUE(TerminatesWith(1, 5s)) << "the lost-progress box outlived the signal: " << status;
  EXPECT_EQ(x.FindWindowNow("エラー"), 0u) << "the box stayed";
  EXPECT_NE(errors().find("[message box] エラー: "), std::string::npos) << errors();
}

}  // namespace
