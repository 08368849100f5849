// A save made by the whole program started in-process on the headless backend: for the runs
// and soaks that start the game with a save.dat that holds a slot.
#pragma once

#include <filesystem>

#include "bench/play/route.h"
#include "dxdraw/sprite.h"
#include "script/dialogs/templates.h"
#include "script/messagewindow.h"
#include "tests/app/startfixture.h"

namespace playsave {

namespace fs = std::filesystem;
using platform::headless::DialogAction;

// A page end waits for the reader: its mark sprite is the message window's topmost child.
inline bool PageWaits() {
  if (!g_MessageWindow) return false;
  ssView* last = g_MessageWindow->GetLastChild();
  return last != static_cast<ssView*>(g_MessageWindow->m_pButtons[kMessageButtons - 1]) &&
         dynamic_cast<DxDraw::DxSprite*>(last) != nullptr;
}

// A save in the first slot of the save dialog, made once on a waiting page; its files are kept
// in `into` for the runs that load it.
inline bool MakeSave(const fs::path& into) {
  starttest::StartRig rig;
  int waiting = 0;
  bool saved = false;
  rig.onFrame = [&](int) {
    rig.ClickNewGame();
    waiting = PageWaits() ? waiting + 1 : 0;
    if (waiting == 30 && !saved) {
      saved = true;
      rig.host.backend->hdialogs->Script({DialogAction(DialogAction::Choose, IDC_SLOTLIST, {}, playroute::kSlotLine),
                                          DialogAction(DialogAction::Click, platform::kIdOk)});
      rig.boxes->answers.push_back(platform::MsgResult::Yes);
      rig.Command(playroute::kSaveCommand);
    }
    if (saved && waiting == 60) rig.Close(platform::MsgResult::Yes);
  };
  rig.Start();
  if (!saved) return false;
  fs::remove_all(into);
  fs::create_directories(into);
  for (const auto& f : fs::directory_iterator(rig.SaveFolder()))
    if (f.path().filename() != "varn.ini") fs::copy_file(f.path(), into / f.path().filename());
  return fs::exists(into / "save.dat");
}

}  // namespace playsave
