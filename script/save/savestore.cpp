// The save store and the player's options over the store's and the accessors' functions.
#include "script/save/savestore.h"

#include "lib/error.h"
#include "platform/msgbox.h"
#include "script/save/options.h"
#include "script/save/savefailure.h"
#include "script/save/slots.h"
#include "script/scenario.h"

// Setting the folder also discards any global data a failed write left pending, so a new store
// starts with the file as the truth.
SaveStore::SaveStore(std::u16string_view saveFolder, IArchive* scriptArchive) {
  SetSaveFolder(saveFolder);
  SetThumbnailArchive(scriptArchive);
}

SaveStore::~SaveStore() {
  // Writes again only when an earlier write failed and its data is still pending; a successful
  // write clears that state.
  if (!GlobalDataUnwritten()) return;
  // The program's end: the last chance for the progress the run's end could not write.
  try {
    ::SaveGlobalData();
  } catch (const ExceptionHandle& e) {
    // The one box the program's end gives: the run's progress was lost, with the file's path.
    TellUnwritten(e, AfterRun::ProgramEnds);
  } catch (...) {
    // Nothing leaves the store's end; the log has the write's own error.
  }
}

void SaveStore::LoadGlobalData() {
  ::LoadGlobalData(g_pCurrentGroup);
}

void SaveStore::SaveGlobalData(AfterRun after) {
  try {
    ::SaveGlobalData(g_pCurrentGroup);
  } catch (const ExceptionHandle& e) {
    // A quit is not a save failure and passes through untold, here and in every wrapper below.
    if (e.IsQuit()) throw;
    if (after == AfterRun::ProgramEnds) {
      // The store's end, which comes next, tries once more and tells the player how it ended:
      // one box, and a true one.
      DebugPrintf(u"save: the global data was not written: %s\n", e.m_Message);
      // Logged only; showing a box here as well would give the player two boxes for one outcome.
      return;
    }
    TellUnwritten(e, after);
  }
}

// Builds its text like SaveFailureText, but with its own sentence and a tail chosen by whether the
// program ends. Ending shows the file's path and an error icon. Going on says play continues and
// the write is retried, with a warning icon.
void SaveStore::TellUnwritten(const ExceptionHandle& e, AfterRun after) {
  DebugPrintf(u"save: the global data was not written: %s\n", e.m_Message);
  const bool ending = after == AfterRun::ProgramEnds;
  std::u16string detail = e.m_Message;
  while (!detail.empty() && (detail.back() == u'\n' || detail.back() == u'\r')) detail.pop_back();
  std::u16string text =
      u"ゲームの進行状況（既読のページ、名前、シーンとCGの記録）をセーブファイルに書き込めませんでした。";
  const std::u16string cause = SaveFailureCause(detail);
  if (!cause.empty()) text += u"\n" + cause;
  if (ending) {
    text += u"\n今回の進行状況は保存されないまま終了します。";
    text += u"\n\nセーブファイル: " + g_SaveDB.Path();
  } else {
    text +=
        u"\nゲームはこのまま続けられます。進行状況はなくならず、"
        u"タイトルに戻るときと終了するときにもう一度書き込みます。\n";
  }
  text += u"\n詳細: " + detail;
  platform::ShowMessageBox(text, u"エラー", platform::MsgButtons::Ok,
                           ending ? platform::MsgIcon::Error : platform::MsgIcon::Warning);
}

bool SaveStore::QuickSave() {
  try {
    // The quick save succeeds when ::QuickSave returns 1.
    return ::QuickSave() == 1;
  } catch (const ExceptionHandle& e) {
    if (e.IsQuit()) throw;
    // Slot 0: the quick-save sentence carries no number.
    ShowSaveFailure(SaveTask::QuickSave, 0, e);
    return false;
  }
}

int32_t SaveStore::NewestQuickSaveSlot() {
  try {
    return ::NewestQuickSaveSlot();
  } catch (const ExceptionHandle& e) {
    if (e.IsQuit()) throw;
    // A failure is told as a load of the first quick-save slot; -1 means no slot, as
    // FindNewestQuickSave gives it.
    ShowSaveFailure(SaveTask::Load, kQuickSaveFirst, e);
    return -1;
  }
}

// Reads and holds the slot's record ahead of time. LoadSlot then takes the held record when its
// slot matches, and otherwise reads the slot again.
bool SaveStore::ReadSlotForLoad(int32_t slot) {
  try {
    HoldSlotForLoad(slot);
    return true;
  } catch (const ExceptionHandle& e) {
    if (e.IsQuit()) throw;
    ShowSaveFailure(SaveTask::Load, slot, e);
    return false;
  }
}

bool SaveStore::LoadSlot(int32_t slot) {
  try {
    RestoreSlot(TakeSlotForLoad(slot));
    return true;
  } catch (const ExceptionHandle& e) {
    if (e.IsQuit()) throw;
    ShowSaveFailure(SaveTask::Load, slot, e);
    return false;
  }
}

// Each option forwards to the settings accessors or their globals; the text timings are cast to
// unsigned as they are.
bool PlayerOptions::AskYesNo(const char16_t* question) {
  return ::AskYesNo(question);
}
void PlayerOptions::MarkPageRead(int32_t page) {
  ::MarkPageRead(page);
}
bool PlayerOptions::IsPageRead(int32_t page) const {
  return ::IsPageRead(page);
}
uint32_t PlayerOptions::TextSpeed() const {
  return static_cast<uint32_t>(g_TextSpeed);
}
uint32_t PlayerOptions::AutoWait() const {
  return static_cast<uint32_t>(g_AutoWait);
}
void PlayerOptions::SetPrologueSeen() {
  ::SetPrologueSeen();
}
