// Real-window test: message boxes are windows of the game's own process, answered from the
// keyboard (Enter takes the default button, Esc the Cancel button), their text wrapped within the
// screen, centred over a full-screen game, and closed as their cancel answer by the outside end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "box_user.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/utf.h"
#include "xvfb.h"

using namespace platform;

using XvfbMessageBox = xvfbtest::Desktop;

namespace {

using namespace std::chrono_literals;

// The processes whose parent is this one and that run this program (a fork of it; the X server
// the test started is a child as well).
int ForkedChildren() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) continue;
    int ppid = 0;
    char comm[256] = {};
    char state = 0;
    const bool ok = std::fscanf(f, "%*d (%255[^)]) %c %d", comm, &state, &ppid) == 3;
    std::fclose(f);
    if (ok && ppid == getpid() && std::string(comm).rfind("desktop_tests", 0) == 0) ++count;
  }
  closedir(proc);
  return count;
}

struct Place {
  int x = 0, y = 0, w = 0, h = 0;
};

// The window's place on the screen as xwininfo reads it; false when it cannot be read.
bool PlaceOf(const xvfbtest::Server& x, unsigned long id, Place& out) {
  std::string text;
  if (!xvfbtest::Run("xwininfo -display " + x.Display() + " -id " + std::to_string(id) + " 2>/dev/null", &text))
    return false;
  const auto field = [&](const char* name, int& v) {
    const size_t at = text.find(name);
    return at != std::string::npos && std::sscanf(text.c_str() + at + std::strlen(name), " %d", &v) == 1;
  };
  return field("Absolute upper-left X:", out.x) && field("Absolute upper-left Y:", out.y) && field("Width:", out.w) &&
         field("Height:", out.h);
}

}  // namespace

TEST_F(XvfbMessageBox, EnterTakesTheDefaultAndEscTakesCancel) {
  ASSERT_TRUE(b->window->Create(WindowDesc{u"varn-xvfb-owner", 800, 600, false}));
  b->window->Show();

  struct Case {
    MessageBoxRequest request;
    const char* key;
    MsgResult expected;
  };
  const Case cases[] = {
      {{u"終了してもよろしいですか？", u"varn-box-1", MsgButtons::YesNo, MsgIcon::Question, 1},
       "Return",
       MsgResult::No},
      {{u"Assert(x);", u"varn-box-2", MsgButtons::AbortRetryIgnore, MsgIcon::Error, 0}, "Return", MsgResult::Abort},
      {{u"エラー", u"varn-box-3", MsgButtons::OkCancel, MsgIcon::Warning, 0}, "Escape", MsgResult::Cancel},
  };
  for (const Case& c : cases) {
    const std::string caption = WideToUtf8(c.request.caption);
    const xvfbtest::BoxUse shown = xvfbtest::UseBox(x, c.request, c.key, 5s);
    EXPECT_TRUE(shown.found) << caption << ": no box";
    EXPECT_TRUE(shown.endedInTime) << caption << ": the key never closed the box";
    EXPECT_EQ(shown.answer, c.expected) << caption;
  }
  b->window->Destroy();
}

// Enter struck on the game window just before a box opens (to go on through the text) is not the
// box's answer: the box stands until a key pressed while it stands answers it.
TEST_F(XvfbMessageBox, AKeyStruckJustBeforeTheBoxOpensDoesNotAnswerIt) {
  Window& w = *b->window;
  ASSERT_TRUE(w.Create(WindowDesc{u"varn-xvfb-typing", 800, 600, false}));
  w.Show();
  const unsigned long game = x.FindWindow("varn-xvfb-typing");
  ASSERT_NE(game, 0u);
  x.Tool("windowfocus --sync " + std::to_string(game));
  std::vector<Event> events;
  ASSERT_TRUE(xvfbtest::PumpUntil(w, events, [&] { return w.IsActive(); })) << "the game window never had the keyboard";
  // The key reaches the game's connection (xdotool returns once the server has taken it) and
  // waits there, unread, as the box comes.
  ASSERT_TRUE(x.Tool("key Return"));
  const MessageBoxRequest request{u"ロードしますか？", u"varn-box-typed", MsgButtons::OkCancel, MsgIcon::Question, 0};
  const xvfbtest::BoxUse shown = xvfbtest::UseBox(x, request, "Escape", xvfbtest::kPatience);
  EXPECT_TRUE(shown.found) << "the box was gone before it could be seen";
  EXPECT_EQ(shown.answer, MsgResult::Cancel)
      << "the Enter struck before the box opened answered it (OK is " << int(MsgResult::Ok) << ")";
  w.Destroy();
}

// The box that tells of a damaged save file set aside, over the game in full screen: its long
// line wraps within the screen, the box stands at the screen's centre, and no other process
// draws it (none could outlive the game).
TEST_F(XvfbMessageBox, ALongTextWrapsWithinTheScreenAndTheBoxStandsAtItsCentre) {
  Window& w = *b->window;
  ASSERT_TRUE(w.Create(WindowDesc{u"varn-xvfb-full", 800, 600, true}));
  w.Show();
  std::vector<uint8_t> black(size_t(800) * 600 * 4);
  w.GetPresenter().Present(ImageView{black.data(), 800, 600, 800 * 4}, Rect{0, 0, 800, 600});
  w.GetPresenter().Flush();
  const unsigned long game = x.FindWindow("varn-xvfb-full");
  ASSERT_NE(game, 0u);
  ASSERT_TRUE(w.SetFullScreen(true));
  std::vector<Event> events;
  Place full;
  ASSERT_TRUE(xvfbtest::PumpUntil(
      w, events,
      [&] {
        w.GetPresenter().Flush();
        return PlaceOf(x, game, full) && full.w == 1024 && full.h == 768;
      },
      3000))
      << "the window did not go full screen";

  MessageBoxRequest request;
  request.caption = u"varn-box-long";
  request.text =
      u"セーブデータ（save.dat）が壊れていたため、save.dat.old として別に残し、新しいセーブデータを作りました。"
      u"読めたスロットは 3 個です。残りのスロットは失われました。この後のセーブは新しいファイルに書かれます。"
      u"The database file is malformed: database disk image is malformed (11).";
  request.buttons = MsgButtons::Ok;
  Place box;
  bool placed = false;
  int children = -1;
  const xvfbtest::BoxUse shown = xvfbtest::UseBox(x, request, "Return", 5s, [&](unsigned long id) {
    placed = PlaceOf(x, id, box);
    children = ForkedChildren();
  });
  ASSERT_TRUE(shown.found) << "no box";
  EXPECT_EQ(shown.answer, MsgResult::Ok);
  ASSERT_TRUE(placed);
  EXPECT_GE(box.x, 0) << "the box's left edge lies on the screen";
  EXPECT_LE(box.x + box.w, 1024) << "the box is " << box.w << " pixels wide";
  EXPECT_GT(box.h, 100) << "the text is wrapped over several lines";
  EXPECT_NEAR(box.x + box.w / 2, 512, 4) << "centred across the screen";
  EXPECT_NEAR(box.y + box.h / 2, 384, 4) << "centred down the screen";
  EXPECT_EQ(children, 0) << "the box is drawn by another process";
  w.SetFullScreen(false);
  w.Destroy();
}

// The outside end (a termination) closes an open box as its cancel answer, soon after it comes.
TEST_F(XvfbMessageBox, TheOutsideEndClosesAnOpenBoxAsItsCancelAnswer) {
  ASSERT_TRUE(b->window->Create(WindowDesc{u"varn-xvfb-owner", 800, 600, false}));
  b->window->Show();
  const struct {
    MsgButtons buttons;
    MsgResult expected;
  } cases[] = {{MsgButtons::YesNo, MsgResult::No}, {MsgButtons::OkCancel, MsgResult::Cancel}};
  for (const auto& c : cases) {
    MessageBoxRequest request{u"シナリオを少し戻ります。よろしいですか？", u"varn-box-end", c.buttons,
                              MsgIcon::Question, 0};
    std::atomic<bool> ended{false};
    b->dialogs->SetOutsideEnd([&] { return ended.load(); });
    std::chrono::steady_clock::time_point at;
    // Once the box is up, the end comes; Enter (the first button) answers a box that stays.
    const xvfbtest::BoxUse shown = xvfbtest::UseBox(x, request, "Return", 5s, [&](unsigned long) {
      at = std::chrono::steady_clock::now();
      ended = true;
      std::this_thread::sleep_for(500ms);
    });
    const auto took = std::chrono::steady_clock::now() - at;
    b->dialogs->SetOutsideEnd(nullptr);
    ASSERT_TRUE(shown.found) << "no box";
    EXPECT_EQ(shown.answer, c.expected);
    EXPECT_LT(took, 2s) << "closed soon after the end came, on a machine busy enough to stretch the box's turns";
  }
  b->window->Destroy();
}
