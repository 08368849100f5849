// Real-window test: the pointer's shape follows what lies under it in a dialog (the I-beam over an
// edit), and the arrow comes back when the dialog closes, even closed with Enter over the edit.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/dialog.h"
#include "xvfb.h"

using namespace platform;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

using XvfbCursor = xvfbtest::Desktop;

TEST_F(XvfbCursor, TheArrowComesBackWhenADialogClosesOverItsEdit) {
  constexpr int kW = 800, kH = 600;
  Window& w = *b->window;
  ASSERT_TRUE(w.Create(WindowDesc{u"varn-xvfb-cursor", kW, kH, false}));
  w.Show();
  std::vector<uint8_t> black(size_t(kW) * kH * 4);
  w.GetPresenter().Present(ImageView{black.data(), kW, kH, kW * 4}, Rect{0, 0, kW, kH});
  w.GetPresenter().Flush();
  const unsigned long id = x.FindWindow("varn-xvfb-cursor");
  ASSERT_NE(id, 0u) << "the window never appeared";
  x.Tool("windowfocus --sync " + std::to_string(id));
  std::vector<Event> events;
  ASSERT_TRUE(xvfbtest::PumpUntil(w, events, [&] { return w.IsActive(); })) << "the window never got the focus";

  // The player's name dialog in small: an edit and the default button.
  DialogTemplate t;
  t.caption = u"主人公名変更";
  t.width = 300;
  t.height = 120;
  ControlTemplate edit;
  edit.id = 1061;
  edit.type = ControlType::Edit;
  edit.rect = Rect{20, 20, 280, 46};
  t.controls.push_back(edit);
  ControlTemplate ok;
  ok.id = kIdOk;
  ok.type = ControlType::DefaultButton;
  ok.rect = Rect{100, 70, 200, 100};
  ok.text = u"OK";
  t.controls.push_back(ok);
  // The edit's middle on the window: the dialog is centred with its title bar (the UI font and
  // its padding, 22 rows) above its face.
  const int editX = kW / 2, editY = kH / 2 - (t.height + 22) / 2 + 22 + 33;

  std::atomic<bool> ended{false}, ibeam{false};
  xvfbtest::Seen seen;
  SDL_Cursor* arrow = SDL_GetDefaultCursor();
  // Ink in the edit's left part: the typed text drawn.
  const auto typedShows = [&] {
    const std::vector<uint8_t> shot = x.Capture(id, kW, kH);
    return xvfbtest::CountIn(shot, kW, editX - 128, editY - 8, editX - 90, editY + 8,
                             [](xvfbtest::Rgb c) { return c.r < 100 && c.g < 100 && c.b < 100; }) > 10;
  };
  std::thread user([&] {
    // Each input once the one before has taken effect: the dialog drawn (its light face around
    // the edit), the letters shown in the edit with the pointer resting there.
    const bool drawn = xvfbtest::WaitUntil([&] {
      const std::vector<uint8_t> shot = x.Capture(id, kW, kH);
      return !shot.empty() && xvfbtest::Near(xvfbtest::At(shot, kW, editX, editY - 30), 240, 240, 240, 20);
    });
    if (drawn) {
      // The edit, the dialog's first control, has the focus from the start: the click keeps it.
      x.Tool("mousemove --window " + std::to_string(id) + " " + std::to_string(editX) + " " + std::to_string(editY) +
             " click 1 type abc");
      if (xvfbtest::WaitUntil(typedShows)) x.Tool("key Return");
    }
    // A dialog that missed a step is closed, so that the test fails instead of hanging.
    xvfbtest::WaitUntil([&] { return ended.load(); });
    if (!ended) x.Tool("key Escape");
  });
  const int32_t result = b->dialogs->RunModal(t, [&](DialogControls& dc, const DialogEvent& e) {
    // The procedure runs between the host's frames: the shape the pointer has over the edit.
    if (SDL_GetCursor() != arrow) ibeam = true;
    if (e.type == DialogEventType::Command) seen.Add("command " + std::to_string(e.control));
    if (e.type == DialogEventType::Command && (e.control == kIdOk || e.control == kIdCancel)) dc.End(e.control);
    return true;
  });
  ended = true;
  user.join();
  EXPECT_EQ(result, kIdOk) << "Enter over the edit took the default button: " << seen.Text();
  EXPECT_TRUE(ibeam) << "the pointer over the edit was never the I-beam";
  // The game's frames after the dialog bring the arrow back.
  EXPECT_TRUE(xvfbtest::PumpUntil(w, events, [&] { return SDL_GetCursor() == arrow; }))
      << "the dialog's I-beam stayed over the window";
  w.Destroy();
}
