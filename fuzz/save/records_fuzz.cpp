// Fuzzes the save records read back from a save file: any bytes as a slot's header and variables
// and as the global rows, through the store's loads; only the game's error may come out, and
// variables read whole are exactly their items. With the
// mode byte's top bit, the salvage of a damaged file instead: a sound save file with the input's
// byte changes (or, with bit 6 as well, the input itself) is salvaged into a new database, and
// every row that comes over must read back.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/error.h"
#include "platform/dialog_state.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "script/executor.h"
#include "script/save/salvage.h"
#include "script/save/slots.h"
#include "script/scenario.h"
#include "script/scene.h"
#include "textscript/variables.h"

namespace {

sqlite3* g_Raw = nullptr;
std::u16string g_Folder;
std::vector<uint8_t> g_Sound;  // a small sound save file: three slots and the global rows

// Small pages keep the file small and give the damage many pages to land on.
void MakeSoundFile() {
  const std::u16string path = g_Folder + u"/sound.dat";
  sqlite3* db = nullptr;
  sqlite3_open(platform::HostPath(path).c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA page_size=512; PRAGMA encoding='UTF-16le';"
               "CREATE TABLE global (id INTEGER PRIMARY KEY, name TEXT, value_text TEXT, value_bin BLOB);"
               "CREATE TABLE entry (id INTEGER PRIMARY KEY, number INTEGER, header BLOB, backlog BLOB, value_data "
               "BLOB);"
               "INSERT INTO global(name) VALUES('SCENE'),('ALBUM'),('COMMON');"
               "UPDATE global SET value_bin=zeroblob(2308) WHERE name='COMMON';"
               "UPDATE global SET value_bin=x'5343303100' WHERE name IN ('SCENE','ALBUM');"
               "INSERT INTO entry(number, header, value_data) VALUES"
               "(1, zeroblob(65796), x'4e000100000000'), (2, randomblob(65796), x'00'), (91, zeroblob(65796), NULL);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  platform::ReadWholeFile(path, g_Sound);
}

// The salvage into a new database in memory, and every row that came over read back.
void FuzzSalvage(const uint8_t* data, size_t size, bool whole) {
  std::vector<uint8_t> file;
  if (whole) {
    file.assign(data, data + size);
  } else {
    file = g_Sound;
    // Each four bytes: a 24-bit offset and the byte to put there; a last short piece cuts the file.
    size_t at = 0;
    for (; at + 4 <= size; at += 4)
      file[(data[at] | data[at + 1] << 8 | data[at + 2] << 16) % file.size()] = data[at + 3];
    if (at + 2 <= size) file.resize((data[at] | data[at + 1] << 8) * file.size() / 65536);
  }
  const std::u16string path = g_Folder + u"/damaged.dat";
  platform::WriteWholeFileAtomic(path, file.data(), file.size());
  sqlite3* target = nullptr;
  sqlite3_open(":memory:", &target);
  sqlite3_exec(target,
               "CREATE TABLE global (id INTEGER PRIMARY KEY, name TEXT, value_text TEXT, value_bin BLOB);"
               "CREATE TABLE entry (id INTEGER PRIMARY KEY, number INTEGER, header BLOB, backlog BLOB, value_data "
               "BLOB);"
               "INSERT INTO global(name) VALUES('SCENE'),('ALBUM'),('COMMON'); BEGIN;",
               nullptr, nullptr, nullptr);
  const SalvageResult r = SalvageSaveFile(path, target);
  if (r.error != 0 || r.slots > 99) __builtin_trap();
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(target, "SELECT number, header, value_data FROM entry;", -1, &s, nullptr);
  int rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++rows;
    const int number = sqlite3_column_int(s, 0);
    SAVEDATA2 record;
    const auto* header = static_cast<const uint8_t*>(sqlite3_column_blob(s, 1));
    if (number < 1 || number > 99 || !DecodeSaveData(header, size_t(sqlite3_column_bytes(s, 1)), &record))
      __builtin_trap();
    std::vector<SavedVariable> variables;
    DecodeVariables(static_cast<const uint8_t*>(sqlite3_column_blob(s, 2)), size_t(sqlite3_column_bytes(s, 2)),
                    &variables);
  }
  sqlite3_finalize(s);
  if (rows != r.slots) __builtin_trap();
  sqlite3_close(target);
}

void Prepare() {
  platform::SetLogSink([](std::u16string_view) {});
  RegisterGameScriptGlobals();
  const std::u16string folder = platform::MakeTempFolder(u"varn-fuzz-save-");
  g_Folder = folder;
  MakeSoundFile();
  SetSaveFolder(folder);
  SlotExists(1);  // makes the file and its tables
  sqlite3_open(platform::HostPath(folder + u"/save.dat").c_str(), &g_Raw);
  sqlite3_exec(g_Raw, "PRAGMA synchronous=OFF; INSERT INTO entry(number) VALUES(1);", nullptr, nullptr, nullptr);
}

void Store(const char* sql, const std::vector<uint8_t>& blob) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(g_Raw, sql, -1, &s, nullptr);
  sqlite3_bind_blob(s, 1, blob.data(), int(blob.size()), SQLITE_STATIC);
  sqlite3_step(s);
  sqlite3_finalize(s);
}

platform::ControlTemplate ListBox(uint32_t id) {
  platform::ControlTemplate c;
  c.id = id;
  c.type = platform::ControlType::ListBox;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Prepare(), true);
  (void)ready;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  if (mode & 0x80) {
    FuzzSalvage(data + 1, size - 1, (mode & 0x40) != 0);
    return 0;
  }
  std::vector<uint8_t> blob(data + 1, data + size);
  // A blob read whole is nothing but its items and the closing zero byte: written again item by
  // item, it is the same bytes.
  std::vector<SavedVariable> items;
  if (DecodeVariables(blob.data(), blob.size(), &items)) {
    std::vector<uint8_t> again;
    for (const auto& [name, value] : items) {
      if (name.empty() || name.size() > kVariableNameLimit) __builtin_trap();
      again.insert(again.end(), name.begin(), name.end());
      again.push_back(0);
      for (int i = 0; i < 4; ++i) again.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    }
    again.push_back(0);
    if (again != blob) __builtin_trap();
  }
  // Mostly as the right size, so the fields' contents are read and not only the size check.
  std::vector<uint8_t> header = blob, common = blob;
  if (mode & 1) header.resize(kSaveDataSize);
  if (mode & 2) common.resize(kCommonSize);
  Store("UPDATE entry SET header=? WHERE number=1;", header);
  Store("UPDATE entry SET value_data=? WHERE number=1;", blob);
  Store("UPDATE global SET value_bin=? WHERE name='COMMON';", common);
  Store("UPDATE global SET value_bin=? WHERE name IN ('SCENE','ALBUM');", blob);

  try {
    LoadSlot(1);
    for (const SCENESTATE& s : g_SceneState) {
      std::u16string name;
      GetSceneStateName(s, &name);
    }
  } catch (const ExceptionHandle& e) {
    if (e.m_Message[0] == 0) __builtin_trap();
  }
  try {
    std::vector<uint8_t> thumb(kThumbnailSize);
    ReadSlotThumbnail(1, thumb.data());
    platform::DialogTemplate dialog;
    dialog.controls.push_back(ListBox(1));
    platform::DialogState list(dialog);
    FillSlotList(list, 1, 1, 0);
  } catch (const ExceptionHandle& e) {
    if (e.m_Message[0] == 0) __builtin_trap();
  }
  static const AppCommandTable commands;
  ScriptStateGroup_App group(commands);
  LoadGlobalData(&group);
  if (g_SaveDB.Nesting() != 0) __builtin_trap();
  // A COMMON record of the wrong size has the file copied aside: one copy at a time here.
  platform::RemoveFile(g_Folder + u"/save.dat.old");
  g_AlbumNames.reset();
  g_Variables.Clear();
  g_SavedVariables.Clear();
  ClearSceneStates();
  return 0;
}
