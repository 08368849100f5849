// The player's words for a failure of the save file.
#include "script/save/savefailure.h"

#include <sqlite3.h>

#include "lib/wstring.h"
#include "platform/msgbox.h"
#include "platform/utf.h"

namespace {

// The box's first sentence, saying what was not done. The slot number goes into the sentences of
// tasks that have one; QuickSave and List leave it unused.
std::u16string TaskSentence(SaveTask task, int32_t slot) {
  switch (task) {
    case SaveTask::Save:
      return FormatWide(u"%d番にセーブできませんでした。セーブデータは作られていません。", slot);
    case SaveTask::QuickSave:
      return u"クイックセーブできませんでした。セーブデータは作られていません。";
    case SaveTask::Load:
      return FormatWide(u"%d番のデータをロードできませんでした。", slot);
    case SaveTask::Delete:
      return FormatWide(u"%d番のデータを削除できませんでした。データはそのまま残っています。", slot);
    case SaveTask::Comment:
      return FormatWide(u"%d番のコメントを変更できませんでした。", slot);
    case SaveTask::List:
      return u"セーブデータの一覧を読めませんでした。";
  }
  // Reached only for a value outside the enum's named cases; the box then begins with an empty
  // sentence.
  return {};
}

}  // namespace

std::u16string SaveFailureCause(std::u16string_view detail) {
  struct Known {
    int code;
    const char16_t* cause;
  };
  static const Known kKnown[] = {
      {SQLITE_READONLY, u"セーブフォルダかセーブファイルが読み取り専用のため、書き込めません。"},
      {SQLITE_FULL, u"ディスクがいっぱいで、書き込めません。"},
      {SQLITE_BUSY, u"セーブファイルがほかのプログラムに使われています。"},
      {SQLITE_LOCKED, u"セーブファイルがほかのプログラムに使われています。"},
      {SQLITE_CANTOPEN, u"セーブファイルを開けません。"},
      {SQLITE_CORRUPT, u"セーブファイルが壊れています。"},
      {SQLITE_NOTADB, u"セーブファイルが壊れています。"},
      {SQLITE_IOERR, u"ディスクの読み書きに失敗しました。"},
      {SQLITE_PERM, u"セーブファイルに書き込む権限がありません。"},
  };
  // The detail must equal the library's text for a code exactly, after conversion to UTF-16. Any
  // extra characters match no entry and give no cause. Codes with the same meaning for the player,
  // such as BUSY and LOCKED, share one sentence.
  for (const Known& k : kKnown)
    if (detail == platform::Utf8ToWide(sqlite3_errstr(k.code))) return k.cause;
  return {};
}

std::u16string SaveFailureText(SaveTask task, int32_t slot, std::u16string_view detail) {
  while (!detail.empty() && (detail.back() == u'\n' || detail.back() == u'\r')) detail.remove_suffix(1);
  std::u16string text = TaskSentence(task, slot);
  const std::u16string cause = SaveFailureCause(detail);
  if (!cause.empty()) text += u"\n" + cause;
  // The detail follows after a blank line, and only when there is one.
  if (!detail.empty()) text += u"\n\n詳細: " + std::u16string(detail);
  return text;
}

// The debugger line and the box carry the same text.
void ShowSaveFailure(SaveTask task, int32_t slot, const ExceptionHandle& e) {
  const std::u16string text = SaveFailureText(task, slot, e.m_Message);
  DebugPrintf(u"save: %s\n", text.c_str());
  platform::ShowMessageBox(text, u"エラー", platform::MsgButtons::Ok, platform::MsgIcon::Error);
}
