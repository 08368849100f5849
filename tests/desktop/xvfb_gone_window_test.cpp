// Real-window test: an X error about a window that is gone ends neither a box nor the game. A box's
// window destroyed by another client while the box waits (SDL's wake-up for its wait then goes to
// a window that is no more, as it does when the game closes a box at that moment) closes the box
// as its cancel answer, its caption and text written to the error output; one answered in the
// same read of events that brings the news of the loss ends with that answer. Later boxes work,
// SDL ends cleanly, and the game itself quits with 0 after it, its global data written.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "bench/app/quit_run.h"
#include "bench/app/varn_process.h"
#include "box_user.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "tests/sanitizer.h"
#include "xvfb.h"

using namespace platform;
using namespace std::chrono_literals;

bool SendCloseBox(const std::string& display, unsigned long window);
void UseXlibOwnErrorHandler();
bool DestroyWindowFromOutside(const std::string& display, unsigned long window);
void RecordXErrors();
int RecordedXErrors();

namespace {

class XvfbGoneWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    VARN_REQUIRE_XSERVER(x);
    // From Xlib's own handler, which ends the process at an error: one the game lets through shows.
    UseXlibOwnErrorHandler();
    platform::sdl::Options options;
    options.audioSampleRate = 0;
    b = platform::sdl::CreateBackend(options);
    if (!b) FAIL() << "SDL could not open the X server that started (the backend logged why)";
    b->Install();
  }

  // The box used on another thread (box_user.h); one that stands through `patience` is ended by
  // the outside end: a box whose window is gone has no close box to click.
  xvfbtest::BoxUse Use(const MessageBoxRequest& request, const std::string& key,
                       const std::function<void(unsigned long)>& look = {}) {
    const xvfbtest::BoxUse use = xvfbtest::UseBox(
        x, request, key, 10000ms, look, [&](unsigned long) { b->dialogs->SetOutsideEnd([] { return true; }); });
    b->dialogs->SetOutsideEnd(nullptr);
    return use;
  }

  xvfbtest::Server x;
  xvfbtest::LeakCheckOff leakCheckOff;
  std::unique_ptr<platform::Backend> b;
};

TEST_F(XvfbGoneWindow, ABoxWhoseWindowIsDestroyedFromOutsideEndsAsItsCancelAnswerAndTheGameGoesOn) {
  ASSERT_TRUE(b->window->Create(WindowDesc{u"varn-xvfb-owner", 800, 600, false}));
  b->window->Show();
  const unsigned long ownerId = x.FindWindow("varn-xvfb-owner");
  ASSERT_NE(ownerId, 0u);
  bool destroyed = false;
  std::optional<platform::LogCapture> log(std::in_place);
  const xvfbtest::BoxUse gone =
      Use(MessageBoxRequest{u"終了してもよろしいですか？", u"varn-box-gone", MsgButtons::YesNo, MsgIcon::Question, 0},
          "", [&](unsigned long id) {
            // The race here is SDL's wake-up's: the window goes once the box waits for its answer.
            if (!xvfbtest::WaitDrawn(x, id)) return;
            destroyed = DestroyWindowFromOutside(x.Display(), id);
            // SDL's wait wakes itself with a message to its newest window when an event comes from
            // another thread: these go to the window that is gone.
            for (int i = 0; i < 200; ++i) {
              SDL_Event e{};
              e.type = SDL_USEREVENT;
              SDL_PushEvent(&e);
              std::this_thread::sleep_for(2ms);
            }
          });
  ASSERT_TRUE(destroyed) << "the box's window was not found or not destroyed";
  EXPECT_TRUE(gone.endedInTime) << "the box did not end by itself";
  EXPECT_EQ(int(gone.answer), int(MsgResult::No)) << "the box closed as its cancel answer";
  // Nobody read it: its caption and text are in the error output.
  EXPECT_TRUE(log->Contains(u"[message box] varn-box-gone: 終了してもよろしいですか？")) << WideToUtf8(log->Text());
  log.reset();

  // A later box is shown and answered as ever (Enter takes its default).
  const xvfbtest::BoxUse later = Use(MessageBoxRequest{u"シナリオを少し戻ります。よろしいですか？", u"varn-box-later",
                                                       MsgButtons::YesNo, MsgIcon::Question, 0},
                                     "Return");
  EXPECT_TRUE(later.endedInTime) << "the later box was not answered by its key";
  EXPECT_EQ(int(later.answer), int(MsgResult::Yes));
  b->window->Destroy();
  // SDL's end reads what is left on its connections: the test goes on past it.
  b.reset();
}

// A box answered by a key in the same read of events that brings the news of its window's
// destruction by another client (no X error has said so yet) still ends: SDL's destroy of the
// window does not wait for an unmap that has been read already.
TEST_F(XvfbGoneWindow, ABoxAnsweredAsItsWindowIsDestroyedFromOutsideEnds) {
  ASSERT_TRUE(b->window->Create(WindowDesc{u"varn-xvfb-owner", 800, 600, false}));
  b->window->Show();
  const unsigned long owner = x.FindWindow("varn-xvfb-owner");
  ASSERT_NE(owner, 0u);
  // While SDL reads the answering key, the window is destroyed: the destruction's events are read
  // in the same pass, after the key.
  struct Watch {
    std::string display;
    std::atomic<unsigned long> box{0};
    bool destroyed = false;
  } watch{x.Display()};
  const auto onEvent = [](void* data, SDL_Event* e) {
    Watch& w = *static_cast<Watch*>(data);
    if (e->type == SDL_KEYDOWN && w.box && !w.destroyed) {
      w.destroyed = DestroyWindowFromOutside(w.display, w.box.exchange(0));
      std::this_thread::sleep_for(100ms);  // the server's events about it reach the connection
    }
    return 0;
  };
  SDL_AddEventWatch(onEvent, &watch);
  // A destroy that waits for ever is a failure, not a test that never ends.
  std::atomic<bool> returned{false};
  std::thread watchdog([&] {
    if (xvfbtest::WaitUntil([&] { return returned.load(); }, 20000ms)) return;
    std::fprintf(stderr, "the box answered as its window went never returned\n");
    std::abort();
  });
  const xvfbtest::BoxUse use = Use(MessageBoxRequest{u"終了してもよろしいですか？", u"varn-box-answered-gone",
                                                     MsgButtons::YesNo, MsgIcon::Question, 0},
                                   "", [&](unsigned long id) {
                                     if (!xvfbtest::WaitDrawn(x, id)) return;
                                     watch.box = id;
                                     // Typed on the game window: the box takes the keys whichever window has them, and
                                     // no loss of the keyboard's focus makes SDL ask the server anything about the box.
                                     x.Tool("windowfocus --sync " + std::to_string(owner) + " key Return");
                                   });
  returned = true;
  watchdog.join();
  SDL_DelEventWatch(onEvent, &watch);
  EXPECT_TRUE(watch.destroyed) << "the box's window was not destroyed while its key was read";
  EXPECT_TRUE(use.endedInTime);
  EXPECT_EQ(int(use.answer), int(MsgResult::Yes)) << "the key read before the news of the loss answers the box";
  b->window->Destroy();
  b.reset();
}

// The handler that stood before the game's hears of every X error but those about a window the
// game has destroyed, and each is logged.
TEST(XvfbXErrors, OnlyErrorsAboutAWindowTheGameDestroyedAreLetGo) {
  xvfbtest::Server x;
  VARN_REQUIRE_XSERVER(x);
  xvfbtest::LeakCheckOff leakCheckOff;
  RecordXErrors();
  platform::sdl::Options options;
  options.audioSampleRate = 0;
  std::unique_ptr<platform::Backend> b = platform::sdl::CreateBackend(options);
  if (!b) FAIL() << "SDL could not open the X server that started (the backend logged why)";
  ASSERT_TRUE(b->window->Create(WindowDesc{u"varn-xvfb-destroyed", 800, 600, false}));
  b->window->Show();
  const unsigned long id = x.FindWindow("varn-xvfb-destroyed");
  ASSERT_NE(id, 0u);
  b->window->Destroy();
  platform::LogCapture log;
  // The same request, on another connection: about the game's destroyed window, and about an id
  // nobody holds.
  DestroyWindowFromOutside(x.Display(), id);
  EXPECT_EQ(RecordedXErrors(), 0) << "the error about the destroyed window was passed on";
  EXPECT_TRUE(log.Contains(u"which is gone")) << WideToUtf8(log.Text());
  DestroyWindowFromOutside(x.Display(), 0x3FFFFFF);
  EXPECT_EQ(RecordedXErrors(), 1) << "the error about a window the game never had was not passed on";
  EXPECT_TRUE(log.Contains(u"resource 0x3ffffff")) << WideToUtf8(log.Text());
}

// The game itself: at the first page, Ctrl+Z's box destroyed by another client; the game goes on,
// asks again at the next Ctrl+Z, and the close box's はい ends it with 0, its progress written.
class XvfbGoneGameBox : public ::testing::Test {
 protected:
  void SetUp() override {
    VARN_REQUIRE_XSERVER(x);
    if (varntest::kSanitized)
      GTEST_SKIP() << "the sanitized game reports the X libraries' lasting allocations as leaks and ends with an "
                      "error, and this test checks how it ends";
    game.emplace("-gone-box");
  }

  xvfbtest::Server x;
  xvfbtest::LeakCheckOff leakCheckOff;
  std::optional<xvfbbench::VarnProcess> game;
};

TEST_F(XvfbGoneGameBox, TheGameGoesOnAndItsQuitWritesTheGlobalData) {
  quitrun::Route route(x);
  ASSERT_TRUE(route.FindGame()) << "no game window";
  ASSERT_TRUE(route.StartToFirstPage()) << "no first page came to wait";
  const auto alive = [&] {
    int status = 0;
    const bool running = waitpid(game->pid, &status, WNOHANG) == 0;
    if (!running) {
      ADD_FAILURE() << "the game ended: " << quitrun::DescribeStatus(status);
      game->pid = -1;
    }
    return running;
  };

  route.Keys("ctrl+z");
  const unsigned long gone = route.WaitForBox("確認");
  ASSERT_NE(gone, 0u) << "Ctrl+Z asked nothing";
  ASSERT_TRUE(xvfbtest::WaitDrawn(x, gone)) << "the box was never drawn";
  ASSERT_TRUE(DestroyWindowFromOutside(x.Display(), gone));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(alive());

  // The box was answered いいえ: the page still waits, and the next Ctrl+Z asks again.
  unsigned long again = 0;
  for (int i = 0; i < 10 && !again; ++i) {
    route.Keys("ctrl+z");
    again = route.WaitForBox("確認", 1s);
  }
  ASSERT_NE(again, 0u) << "the second Ctrl+Z asked nothing";
  ASSERT_TRUE(route.AnswerBox("確認", again, "n")) << "the box stayed";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(alive());

  unsigned long close = 0;
  for (int i = 0; i < 50 && !close; ++i) {
    SendCloseBox(x.Display(), route.Window().id);
    close = route.WaitForBox("終了", 200ms);
  }
  ASSERT_NE(close, 0u) << "the close request asked nothing";
  route.AnswerBox("終了", close, "y");
  const std::optional<int> status = quitrun::WaitExit(game->pid, 15s);
  ASSERT_TRUE(status) << "the game did not end after はい";
  game->pid = -1;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << quitrun::DescribeStatus(*status);
  const auto save = quitrun::ReadSave(game->home / "Documents" / "quillbrook" / "varn_trial" / "save.dat");
  ASSERT_TRUE(save) << "no global data in save.dat";
  EXPECT_GT(save->readFlags, 0) << "the first page's read flag was not written";
  EXPECT_TRUE(save->HasAlbum("H01")) << "the first page's picture is not in the album";
}

}  // namespace
