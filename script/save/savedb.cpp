// The save database: record layouts, the nested open with one transaction per outermost
// operation, rollback on every error, and the check that the file is ours.
#include "script/save/savedb.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/sjis.h"
#include "lib/sqlite.h"
#include "platform/assert.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "script/save/salvage.h"
#include "textscript/variables.h"

SaveDB g_SaveDB;
void (*g_SaveTestSeam)(SavePoint point) = nullptr;

namespace {

constexpr const char16_t* kSource = u"script/scr_gui";
constexpr const char16_t* kCannotOpen = u"セーブファイルを開けません\n";
// BEGIN and COMMIT each wait the busy timeout this many times before the operation gives up.
constexpr int kLockAttempts = 3;

// A file that is not a database, or not a sound one.
bool Damaged(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || rc == SQLITE_FORMAT;
}

// ---- Field helpers -------------------------------------------------------------------------------

void StoreSystemTime(uint8_t* p, const SYSTEMTIME& t) {
  const uint16_t v[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  for (int i = 0; i < 8; ++i) StoreLE16(p + 2 * i, v[i]);
}

SYSTEMTIME LoadSystemTime(const uint8_t* p) {
  SYSTEMTIME t;
  t.wYear = LoadLE16(p);
  t.wMonth = LoadLE16(p + 2);
  t.wDayOfWeek = LoadLE16(p + 4);
  t.wDay = LoadLE16(p + 6);
  t.wHour = LoadLE16(p + 8);
  t.wMinute = LoadLE16(p + 10);
  t.wSecond = LoadLE16(p + 12);
  t.wMilliseconds = LoadLE16(p + 14);
  return t;
}

// A C string of at most size bytes (its terminator included when there is room).
size_t BoundedLength(const void* p, size_t size) {
  const void* nul = std::memchr(p, 0, size);
  return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - static_cast<const uint8_t*>(p)) : size;
}

void StoreHeader(uint8_t* p, const SAVEHEADER& h) {
  StoreLE32(p, h.m_Reserved);
  const size_t n = std::min(BoundedLength(h.m_Comment, kCommentSize), kCommentSize - 1);
  std::memcpy(p + 4, h.m_Comment, n);
  StoreSystemTime(p + 40, h.m_Time);
}

void LoadHeader(const uint8_t* p, SAVEHEADER* h) {
  h->m_Reserved = LoadLE32(p);
  std::memcpy(h->m_Comment, p + 4, kCommentSize);
  h->m_Comment[kCommentSize - 1] = 0;
  h->m_Time = LoadSystemTime(p + 40);
}

void StoreUnits(uint8_t* p, const char16_t* units, size_t count) {
  const size_t n = std::min(std::char_traits<char16_t>::length(units), count - 1);
  for (size_t i = 0; i < n; ++i) StoreLE16(p + 2 * i, units[i]);
}

// Up to count units of a field of capacity units, the rest zero and the last always zero.
void LoadUnits(const uint8_t* p, char16_t* units, size_t count, size_t capacity) {
  for (size_t i = 0; i < capacity; ++i) units[i] = i < count ? LoadLE16(p + 2 * i) : 0;
  units[capacity - 1] = 0;
}

}  // namespace

// ---- Records -----------------------------------------------------------------------------------

std::vector<uint8_t> EncodeSaveData(const SAVEDATA2& r) {
  std::vector<uint8_t> out(kSaveDataSize, 0);
  StoreHeader(out.data(), r.m_Header);
  StoreLE32(out.data() + 56, r.m_ResumePage);
  std::memcpy(out.data() + kThumbnailOffset, r.m_Thumbnail, kThumbnailSize);
  for (int i = 0; i < kSceneBuffers; ++i) {
    const auto* state = reinterpret_cast<const uint8_t*>(&r.m_Scene[i]);
    const size_t n = BoundedLength(state, sizeof(SCENESTATE));
    std::memcpy(out.data() + kSceneStateOffset + 32 * i, state, n);
  }
  return out;
}

bool DecodeSaveData(const uint8_t* data, size_t size, SAVEDATA2* out) {
  if (!data || size != kSaveDataSize) return false;
  LoadHeader(data, &out->m_Header);
  out->m_ResumePage = LoadLE32(data + 56);
  std::memcpy(out->m_Thumbnail, data + kThumbnailOffset, kThumbnailSize);
  for (int i = 0; i < kSceneBuffers; ++i) {
    const uint8_t* p = data + kSceneStateOffset + 32 * i;
    SCENESTATE& s = out->m_Scene[i];
    s = SCENESTATE{};
    // One C string from the state byte, never beyond the buffer's 32 bytes.
    const size_t n = BoundedLength(p, sizeof(SCENESTATE));
    if (n > 0) s.m_State = p[0];
    if (n > 1) std::memcpy(s.m_Name, p + 1, n - 1);
  }
  return true;
}

bool DecodeSaveHeader(const uint8_t* data, size_t size, SAVEHEADER* out) {
  if (!data || size < kSaveHeaderSize) return false;
  LoadHeader(data, out);
  return true;
}

std::vector<uint8_t> EncodeCommon(const COMMONDATA& c) {
  std::vector<uint8_t> out(kCommonSize, 0);
  StoreLE32(out.data(), c.m_LastSlot);
  StoreUnits(out.data() + 4, c.m_FamilyName, kCommonNameUnits);
  StoreUnits(out.data() + 132, c.m_GivenName, kCommonNameUnits);
  std::memcpy(out.data() + 260, c.m_ReadFlags, kReadFlagBytes);
  return out;
}

bool DecodeCommon(const uint8_t* data, size_t size, COMMONDATA* out) {
  if (!data || !out) return false;
  if (size >= 4) out->m_LastSlot = LoadLE32(data);
  // A name cut off keeps its whole units; one whose first unit is missing stays as it was.
  for (const auto& [offset, units] : {std::pair{size_t(4), out->m_FamilyName}, {size_t(132), out->m_GivenName}}) {
    if (size >= offset + 2)
      LoadUnits(data + offset, units, std::min((size - offset) / 2, kCommonNameUnits), kCommonNameUnits);
  }
  // The read flags are one bit a page: every byte there is kept.
  if (size > 260) std::memcpy(out->m_ReadFlags, data + 260, std::min(size - 260, kReadFlagBytes));
  return size == kCommonSize;
}

std::vector<uint8_t> EncodeNameList(const std::vector<std::string>& names) {
  std::vector<uint8_t> out;
  for (const std::string& name : names) {
    const size_t n = BoundedLength(name.data(), name.size());
    if (n == 0) continue;
    out.insert(out.end(), name.begin(), name.begin() + static_cast<ptrdiff_t>(n));
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

std::vector<std::string> DecodeNameList(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  size_t at = 0;
  while (data && at < size) {
    const size_t n = BoundedLength(data + at, size - at);
    if (n == 0 || at + n == size) break;  // the end of the list, or a name cut off
    names.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n + 1;
  }
  return names;
}

std::vector<uint8_t> EncodeVariables(const VariableTable& table) {
  std::vector<uint8_t> out;
  out.reserve(table.Count() * 12 + 1);
  for (const auto& [hash, v] : table) {
    (void)hash;
    const std::string name = WideToSjis(std::u16string_view(v->m_Name.c()));
    if (name.empty()) continue;
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    // A string variable's word is 0: the blob holds values, never addresses.
    const uint32_t word = v->m_Type == ScriptVariable::kInteger ? static_cast<uint32_t>(v->m_Value) : 0;
    uint8_t le[4];
    StoreLE32(le, word);
    out.insert(out.end(), le, le + 4);
  }
  out.push_back(0);
  return out;
}

namespace {

// What keeps a name from being one the game writes: a script's names are letters, digits, '_'
// and '@', and the debug window's are typed text converted to Shift-JIS, so every name is
// printable Shift-JIS and no longer than the script's limit.
VariableFault CheckName(std::string_view name) {
  if (name.size() > kVariableNameLimit) return VariableFault::LongName;
  for (size_t i = 0; i < name.size();) {
    const uint8_t b = static_cast<uint8_t>(name[i]);
    if (b < 0x20 || b == 0x7F) return VariableFault::ControlCharacter;
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t n = IsSjisLeadByte(b) ? 2 : 1;
    if (i + n > name.size()) return VariableFault::NotText;
    // A byte that does not convert comes back as '・', which is itself 0x81 0x45.
    const std::string_view c = name.substr(i, n);
    const std::u16string w = SjisToWide(c);
    if (w.size() != 1 || (w[0] == u'\u30FB' && c != "\x81\x45")) return VariableFault::NotText;
    if (w[0] >= 0x80 && w[0] <= 0x9F) return VariableFault::ControlCharacter;
    i += n;
  }
  return VariableFault::None;
}

}  // namespace

VariableCheck DecodeVariables(const uint8_t* data, size_t size, std::vector<SavedVariable>* out) {
  out->clear();
  size_t at = 0;
  while (data && at < size) {
    const size_t n = BoundedLength(data + at, size - at);
    if (n == 0) {  // the closing zero byte
      if (at + 1 == size) return {};
      DebugPrintf(u"save: %u bytes follow the variable data's closing zero byte\n", unsigned(size - at - 1));
      return {VariableFault::Trailing, at + 1};
    }
    if (at + n == size) break;  // a name without its zero byte
    const std::string_view name(reinterpret_cast<const char*>(data + at), n);
    if (const VariableFault fault = CheckName(name); fault != VariableFault::None) {
      DebugPrintf(u"save: the variable name at byte %u of the variable data is not one the game writes\n",
                  unsigned(at));
      return {fault, at};
    }
    if (size - at - n < 5) break;  // a value word cut off
    out->emplace_back(std::string(name), LoadLE32s(data + at + n + 1));
    at += n + 5;
  }
  DebugPrintf(u"save: the variable data ends at byte %u, inside an item or before its closing zero byte\n",
              unsigned(size));
  return {VariableFault::Cut, at};
}

// ---- The store ---------------------------------------------------------------------------------

SaveDB::SaveDB() = default;

SaveDB::~SaveDB() {
  CloseConnection();
}

void SaveDB::SetFolder(std::u16string_view folder) {
  m_Folder = std::u16string(folder);
  m_Checked = false;
  m_ForeignShown = false;
  m_Tidied = false;
}

std::u16string SaveDB::Path() const {
  if (m_Folder.empty()) return u"save.dat";
  const char16_t last = m_Folder.back();
  return m_Folder + (last == u'/' || last == u'\\' ? u"save.dat" : u"/save.dat");
}

void SaveDB::Open() {
  if (m_Nesting > 0) {
    ++m_Nesting;
    return;
  }
  m_Nesting = 1;
  try {
    OpenConnection();
  } catch (...) {
    CloseConnection();
    m_Nesting = 0;
    throw;
  }
}

void SaveDB::Close() {
  if (m_Nesting <= 0) {
    platform::ReportAssertion("m_Nesting > 0", "script/scr_gui", __LINE__);
    return;
  }
  if (--m_Nesting > 0) return;
  if (m_Failed || !m_pDB) {
    // A step inside failed: the whole transaction goes, as its error already said.
    RollBack();
    return;
  }
  int rc = SQLITE_BUSY;
  for (int i = 0; i < kLockAttempts && rc == SQLITE_BUSY; ++i) rc = m_pDB->Commit();
  if (rc != SQLITE_OK) {
    const std::u16string message = static_cast<const char16_t*>(sqlite3_errmsg16(m_pDB->Handle()));
    sqlite3_exec(m_pDB->Handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
    CloseConnection();
    ThrowException(kSource, __LINE__, 0, 0, u"%s", message.c_str());
  }
  CloseConnection();
}

void SaveDB::Abort() noexcept {
  if (m_Nesting <= 0) return;
  m_Failed = true;
  if (--m_Nesting > 0) return;
  RollBack();
}

void SaveDB::RollBack() noexcept {
  if (m_pDB && !sqlite3_get_autocommit(m_pDB->Handle()))
    sqlite3_exec(m_pDB->Handle(), "ROLLBACK;", nullptr, nullptr, nullptr);
  CloseConnection();
}

void SaveDB::CloseConnection() noexcept {
  if (!m_pDB) return;
  m_pDB->Close();
  m_pDB->Release();
  m_pDB = nullptr;
  m_Failed = false;
}

SaveDB::FileKind SaveDB::Connect(const std::u16string& path) {
  m_pDB = new SQLite3();
  m_pDB->SetBusyTimeout(kSaveBusyTimeoutMs);
  if (m_pDB->Open(path.c_str()) != SQLITE_OK) {
    DebugPrintf(u"save: %s cannot be opened: %s\n", path.c_str(),
                m_pDB->Handle() ? static_cast<const char16_t*>(sqlite3_errmsg16(m_pDB->Handle())) : u"");
    CloseConnection();
    ThrowException(kSource, __LINE__, 0, 0, kCannotOpen);
  }
  int rc = SQLITE_BUSY;
  // IMMEDIATE takes the write lock now, so a file held by another process waits here within
  // the busy timeout instead of failing halfway through the operation.
  for (int i = 0; i < kLockAttempts && rc == SQLITE_BUSY; ++i) rc = m_pDB->Execute("BEGIN IMMEDIATE;");
  if (rc == SQLITE_OK) return Examine();
  if (!Damaged(rc)) RaiseDatabaseError(__LINE__);
  return FileKind::Foreign;
}

void SaveDB::OpenConnection() {
  m_Failed = false;
  m_Created = false;
  if (!m_Tidied) {
    m_Tidied = true;
    RemoveLeftovers();
  }
  const std::u16string path = Path();
  FileKind kind = Connect(path);
  if (kind == FileKind::Foreign) {
    RollBack();
    ReplaceDamaged(path);
    kind = Connect(path);
  }
  switch (kind) {
    case FileKind::Ours:
      InsertMissingGlobalRows();
      return;
    case FileKind::Incomplete:
      CreateMissingTables();
      InsertMissingGlobalRows();
      return;
    case FileKind::Empty:
      CreateTables();
      m_Created = true;
      return;
    case FileKind::Failed:
      RaiseDatabaseError(__LINE__);
    case FileKind::Foreign:
      break;
  }
  // The salvaged file is not taken for ours either: nothing more to try.
  ThrowException(kSource, __LINE__, 0, 0, kCannotOpen);
}

namespace {

// Runs a query and collects its first column as text; the library's code (SQLITE_DONE when it
// ran to the end).
int QueryColumn(sqlite3* db, const char* sql, std::vector<std::string>* out) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    out->emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(stmt);
  return rc;
}

}  // namespace

SaveDB::FileKind SaveDB::Examine() {
  sqlite3* db = m_pDB->Handle();
  if (!m_Checked) {
    std::vector<std::string> result;
    const int rc = QueryColumn(db, "PRAGMA integrity_check;", &result);
    if (rc != SQLITE_DONE) return Damaged(rc) ? FileKind::Foreign : FileKind::Failed;
    if (result.size() != 1 || result[0] != "ok") return FileKind::Foreign;
    m_Checked = true;
  }
  std::vector<std::string> objects;
  int rc = QueryColumn(db,
                       "SELECT type || ' ' || name FROM sqlite_master WHERE type IN ('table','view') AND name NOT "
                       "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name;",
                       &objects);
  if (rc != SQLITE_DONE) return Damaged(rc) ? FileKind::Foreign : FileKind::Failed;
  if (objects.empty()) return FileKind::Empty;
  struct Expected {
    const char* object;
    const char* sql;
    std::vector<std::string> columns;
  };
  const Expected tables[] = {
      {"table entry",
       "SELECT name FROM pragma_table_info('entry');",
       {"id", "number", "header", "backlog", "value_data"}},
      {"table global", "SELECT name FROM pragma_table_info('global');", {"id", "name", "value_text", "value_bin"}},
  };
  size_t found = 0;
  for (const Expected& t : tables) {
    if (std::find(objects.begin(), objects.end(), t.object) == objects.end()) continue;
    ++found;
    std::vector<std::string> columns;
    rc = QueryColumn(db, t.sql, &columns);
    if (rc != SQLITE_DONE) return Damaged(rc) ? FileKind::Foreign : FileKind::Failed;
    if (columns != t.columns) return FileKind::Foreign;
  }
  // Anything else in the file, or none of ours, makes it another program's.
  if (found != objects.size()) return FileKind::Foreign;
  return found == std::size(tables) ? FileKind::Ours : FileKind::Incomplete;
}

namespace {

constexpr int kMaxCopies = 999;

// The number n of the copy name "save.dat.old" (1) or "save.dat.old<n>" (2 to 999) of a file
// name, or 0.
int CopyNumber(std::u16string_view name, std::u16string_view file) {
  const std::u16string stem = std::u16string(file) + u".old";
  if (name.substr(0, stem.size()) != stem) return 0;
  const std::u16string_view digits = name.substr(stem.size());
  if (digits.empty()) return 1;
  if (digits.size() > 3 || digits[0] == u'0') return 0;
  int n = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return 0;
    n = n * 10 + (c - u'0');
  }
  return n >= 2 ? n : 0;
}

// The folder part of a path with its separator ("" for a bare name), and the name.
std::pair<std::u16string, std::u16string> SplitPath(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  if (slash == std::u16string::npos) return {std::u16string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace

std::u16string SaveDB::KeepBytes(const std::vector<uint8_t>& bytes) {
  const std::u16string path = Path();
  const auto [folder, file] = SplitPath(path);
  std::vector<bool> taken(kMaxCopies + 1, false);
  for (const platform::DirEntry& entry : platform::ListDirectory(folder.empty() ? u"." : folder)) {
    const int n = CopyNumber(entry.name, file);
    if (n == 0) continue;
    taken[size_t(n)] = true;
    std::vector<uint8_t> kept;
    if (!entry.isDirectory && entry.size == bytes.size() && platform::ReadWholeFile(folder + entry.name, kept) &&
        kept == bytes)
      return folder + entry.name;
  }
  for (int n = 1; n <= kMaxCopies; ++n) {
    if (taken[size_t(n)]) continue;
    const std::u16string copy = path + (n == 1 ? std::u16string(u".old") : u".old" + SjisToWide(std::to_string(n)));
    if (platform::WriteWholeFileAtomic(copy, bytes.data(), bytes.size())) return copy;
    break;
  }
  DebugPrintf(u"save: %s could not be copied\n", path.c_str());
  return std::u16string();
}

std::u16string SaveDB::KeepCopy() {
  if (!m_pDB) return std::u16string();
  sqlite3_int64 size = 0;
  unsigned char* data = sqlite3_serialize(m_pDB->Handle(), "main", &size, 0);
  if (!data) {
    DebugPrintf(u"save: %s could not be read for a copy\n", Path().c_str());
    return std::u16string();
  }
  const std::vector<uint8_t> bytes(data, data + size);
  sqlite3_free(data);
  return KeepBytes(bytes);
}

void SaveDB::RemoveLeftovers() {
  // A write through a temporary file leaves ".<name>.tmpXXXXXX" when it is killed: of the file
  // itself (a salvage not yet in place), of its copies and of their journals.
  const auto [folder, file] = SplitPath(Path());
  const std::u16string prefix = u"." + file;
  for (const platform::DirEntry& entry : platform::ListDirectory(folder.empty() ? u"." : folder)) {
    const std::u16string& name = entry.name;
    const size_t tmp = name.rfind(u".tmp");
    if (entry.isDirectory || name.substr(0, prefix.size()) != prefix || tmp == std::u16string::npos ||
        tmp + 10 != name.size())
      continue;
    // The platform's own check of the name the write would have made: only its leftovers go.
    if (const size_t removed = platform::RemoveWriteLeftovers(folder + name.substr(1, tmp - 1)))
      DebugPrintf(u"save: removed %u file(s) a killed write left beside %s\n", unsigned(removed),
                  name.substr(1, tmp - 1).c_str());
  }
}

namespace {

// The two tables and the three global rows, in the order a new file has them.
const char16_t* const kTables[] = {
    u"global (id INTEGER PRIMARY KEY, name TEXT, value_text TEXT, value_bin BLOB);",
    u"entry (id INTEGER PRIMARY KEY, number INTEGER, header BLOB, backlog BLOB, value_data BLOB);",
};
const char16_t* const kGlobalRows[] = {u"SCENE", u"ALBUM", u"COMMON"};

// Runs one statement to its end on a connection; the library's code.
int RunStatement(sqlite3* db, const std::u16string& sql, const char16_t* text = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare16_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    if (text) sqlite3_bind_text16(stmt, 1, text, -1, SQLITE_STATIC);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

// The two tables, then the three global rows; the library's code.
int MakeTables(sqlite3* db) {
  int rc = SQLITE_OK;
  for (const char16_t* table : kTables)
    if (rc == SQLITE_OK) rc = RunStatement(db, u"CREATE TABLE " + std::u16string(table));
  for (const char16_t* name : kGlobalRows)
    if (rc == SQLITE_OK) rc = RunStatement(db, u"INSERT INTO global(name) VALUES(?);", name);
  return rc;
}

// A database in memory with the tables of a new file and its write transaction open; null when
// it cannot be made.
sqlite3* NewFileInMemory() {
  sqlite3* db = nullptr;
  // Opened as a wide path is, so the file's texts are UTF-16 as in one the store creates.
  if (sqlite3_open16(u":memory:", &db) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  int rc = MakeTables(db);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// The salvage of the damaged file as the bytes of a new, complete file; false when it cannot be
// made (memory).
bool BuildSalvage(const std::u16string& damaged, std::vector<uint8_t>* bytes, SalvageResult* kept) {
  sqlite3* db = NewFileInMemory();
  if (!db) return false;
  *kept = SalvageSaveFile(damaged, db);
  bool made = kept->error == SQLITE_OK && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_int64 size = 0;
  unsigned char* data = made ? sqlite3_serialize(db, "main", &size, 0) : nullptr;
  made = data != nullptr;
  if (made) bytes->assign(data, data + size);
  sqlite3_free(data);
  sqlite3_close(db);
  return made;
}

}  // namespace

void SaveDB::ReplaceDamaged(const std::u16string& path) {
  AtSavePoint(SavePoint::SalvageBegins);
  // No connection is open here: reading the file and its journal drops no lock of ours.
  std::vector<uint8_t> damaged;
  if (!platform::ReadWholeFile(path, damaged)) {
    DebugPrintf(u"save: %s could not be read\n", path.c_str());
    ThrowException(kSource, __LINE__, 0, 0, kCannotOpen);
  }
  const std::u16string kept = KeepBytes(damaged);
  if (kept.empty()) ThrowException(kSource, __LINE__, 0, 0, kCannotOpen);
  // A journal beside the damaged file belongs to it: kept with its copy, and gone before the new
  // file takes the name, which it would otherwise be rolled back into.
  const std::u16string journal = path + u"-journal";
  std::vector<uint8_t> journalBytes;
  if (platform::ReadWholeFile(journal, journalBytes)) {
    if (!platform::WriteWholeFileAtomic(kept + u"-journal", journalBytes.data(), journalBytes.size()) ||
        !platform::RemoveFile(journal)) {
      DebugPrintf(u"save: the journal %s could not be kept\n", journal.c_str());
      ThrowException(kSource, __LINE__, 0, 0, kCannotOpen);
    }
  }
  AtSavePoint(SavePoint::SalvageCopyKept);

  std::vector<uint8_t> salvaged;
  SalvageResult moved;
  if (!BuildSalvage(path, &salvaged, &moved)) {
    DebugPrintf(u"save: the salvage of %s could not be made\n", path.c_str());
    ThrowException(kSource, __LINE__, 0, 0, kCannotOpen);
  }
  AtSavePoint(SavePoint::SalvageBuilt);
  if (!platform::WriteWholeFileAtomic(path, salvaged.data(), salvaged.size())) {
    DebugPrintf(u"save: %s could not be replaced\n", path.c_str());
    ThrowException(kSource, __LINE__, 0, 0, kCannotOpen);
  }
  AtSavePoint(SavePoint::SalvageReplaced);
  m_Checked = false;
  DebugPrintf(u"save: %s is damaged or not ours; kept as %s; %d slots and %d global rows kept\n", path.c_str(),
              kept.c_str(), moved.slots, moved.globals);

  if (m_ForeignShown) return;
  m_ForeignShown = true;
  const std::u16string text = FormatWide(
      u"セーブファイル %s は壊れているか、このゲームのものではないため、%s "
      u"として残し、新しいセーブファイルを作りました。",
      path.c_str(), kept.c_str());
  const std::u16string count =
      moved.slots > 0 ? FormatWide(u"読み出せたセーブデータ %d 個を新しいセーブファイルに移しました。", moved.slots)
                      : std::u16string(u"移せるセーブデータはありませんでした。");
  platform::ShowMessageBox(text + u"\n" + count, u"エラー", platform::MsgButtons::Ok, platform::MsgIcon::Warning);
}

// ---- Statements ----------------------------------------------------------------------------------

void SaveDB::RaiseDatabaseError(int line) {
  const char16_t* message = m_pDB && m_pDB->Handle() ? static_cast<const char16_t*>(sqlite3_errmsg16(m_pDB->Handle()))
                                                     : u"セーブファイルが開かれていません";
  ThrowException(kSource, line, 0, 0, u"%s", message);
}

void SaveDB::RaiseRecordError(int line, const std::u16string& text) {
  ThrowException(kSource, line, 0, 0, u"%s", text.c_str());
}

namespace {

std::u16string NoSlotText(int32_t slot) {
  return FormatWide(u"セーブデータがありません（%d番）", slot);
}

// The cause of a variable blob that is not whole, for the box that refuses the slot.
std::u16string VariableFaultText(int32_t slot, size_t size, const VariableCheck& check) {
  const unsigned at = unsigned(check.at) + 1;  // counted from 1, as a player counts bytes
  switch (check.fault) {
    case VariableFault::Trailing:
      return FormatWide(u"%d番の変数の記録の終わりのあとに %u バイトの余分なデータがあります", slot,
                        unsigned(size - check.at));
    case VariableFault::NotText:
      return FormatWide(u"%d番の変数の記録の %u バイト目からの変数名に、文字として読めないバイトがあります", slot, at);
    case VariableFault::ControlCharacter:
      return FormatWide(u"%d番の変数の記録の %u バイト目からの変数名に、制御文字があります", slot, at);
    case VariableFault::LongName:
      return FormatWide(u"%d番の変数の記録の %u バイト目からの変数名が %u バイトを超えています", slot, at,
                        unsigned(kVariableNameLimit));
    case VariableFault::Cut:
    case VariableFault::None:
      break;
  }
  return FormatWide(u"%d番の変数の記録が %u バイトの途中で切れています", slot, unsigned(size));
}

}  // namespace

ComRef<SQLite3Statement> SaveDB::Prepare(const char16_t* sql, int line) {
  if (!m_pDB) {
    platform::ReportAssertion("m_pDB", "script/scr_gui", line);
    RaiseDatabaseError(line);
  }
  ComRef<SQLite3Statement> statement;
  if (m_pDB->Prepare(statement.Put(), sql, -1, nullptr) != SQLITE_OK) RaiseDatabaseError(line);
  return statement;
}

bool SaveDB::StepRow(SQLite3Statement& statement, int line) {
  const int rc = statement.Step();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  RaiseDatabaseError(line);
}

void SaveDB::StepDone(SQLite3Statement& statement, int line) {
  if (statement.Step() != SQLITE_DONE) RaiseDatabaseError(line);
}

void SaveDB::Exec(const char16_t* sql, int line) {
  ComRef<SQLite3Statement> s = Prepare(sql, line);
  StepDone(*s.Get(), line);
}

namespace {

const uint8_t kNoBytes[1] = {0};

void BindBlob(SQLite3Statement& s, int index, const std::vector<uint8_t>& blob) {
  // A zero-length blob is still a blob, never NULL.
  sqlite3_bind_blob(s.Handle(), index, blob.empty() ? kNoBytes : blob.data(), static_cast<int>(blob.size()),
                    SQLITE_STATIC);
}

void CopyColumn(SQLite3Statement& s, std::vector<uint8_t>* out, bool* isNull) {
  const bool null = sqlite3_column_type(s.Handle(), 0) == SQLITE_NULL;
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s.Handle(), 0));
  const int n = sqlite3_column_bytes(s.Handle(), 0);
  if (out) out->assign(p, p + (p && n > 0 ? n : 0));
  if (isNull) *isNull = null;
}

}  // namespace

void SaveDB::CreateTables() {
  if (!m_pDB || MakeTables(m_pDB->Handle()) != SQLITE_OK) RaiseDatabaseError(__LINE__);
}

void SaveDB::CreateMissingTables() {
  for (const char16_t* table : kTables)
    Exec((u"CREATE TABLE IF NOT EXISTS " + std::u16string(table)).c_str(), __LINE__);
}

void SaveDB::InsertMissingGlobalRows() {
  std::vector<std::string> names;
  if (QueryColumn(m_pDB->Handle(), "SELECT name FROM global;", &names) != SQLITE_DONE) RaiseDatabaseError(__LINE__);
  for (const char16_t* name : kGlobalRows) {
    if (std::find(names.begin(), names.end(), WideToSjis(name)) != names.end()) continue;
    ComRef<SQLite3Statement> s = Prepare(u"INSERT INTO global(name) VALUES(?);", __LINE__);
    sqlite3_bind_text16(s->Handle(), 1, name, -1, SQLITE_STATIC);
    StepDone(*s.Get(), __LINE__);
  }
}

void SaveDB::UpdateGlobal(const char16_t* sql, const std::vector<uint8_t>& blob, int line) {
  ComRef<SQLite3Statement> s = Prepare(sql, line);
  BindBlob(*s.Get(), 1, blob);
  StepDone(*s.Get(), line);
}

bool SaveDB::ReadGlobal(const char16_t* sql, std::vector<uint8_t>* out, int line) {
  ComRef<SQLite3Statement> s = Prepare(sql, line);
  if (!StepRow(*s.Get(), line))
    ThrowException(kSource, line, 0, 0, u"%s", u"セーブファイルに進行状況の記録がありません");
  bool null = false;
  CopyColumn(*s.Get(), out, &null);
  return !null;
}

void SaveDB::WriteCommon(const std::vector<uint8_t>& blob) {
  UpdateGlobal(u"UPDATE global SET value_bin=? WHERE name='COMMON';", blob, __LINE__);
}
bool SaveDB::ReadCommon(std::vector<uint8_t>* out) {
  return ReadGlobal(u"SELECT value_bin FROM global WHERE name='COMMON';", out, __LINE__);
}
void SaveDB::WriteSceneList(const std::vector<uint8_t>& blob) {
  UpdateGlobal(u"UPDATE global SET value_bin=? WHERE name='SCENE';", blob, __LINE__);
}
bool SaveDB::ReadSceneList(std::vector<uint8_t>* out) {
  return ReadGlobal(u"SELECT value_bin FROM global WHERE name='SCENE';", out, __LINE__);
}
void SaveDB::WriteAlbumList(const std::vector<uint8_t>& blob) {
  UpdateGlobal(u"UPDATE global SET value_bin=? WHERE name='ALBUM';", blob, __LINE__);
}
bool SaveDB::ReadAlbumList(std::vector<uint8_t>* out) {
  return ReadGlobal(u"SELECT value_bin FROM global WHERE name='ALBUM';", out, __LINE__);
}

bool SaveDB::EntryExists(int32_t slot) {
  ComRef<SQLite3Statement> s = Prepare(u"SELECT number FROM entry WHERE number=?;", __LINE__);
  sqlite3_bind_int(s->Handle(), 1, slot);
  return StepRow(*s.Get(), __LINE__);
}

void SaveDB::MoveEntry(int32_t from, int32_t to) {
  if (!EntryExists(from)) return;
  ComRef<SQLite3Statement> s = Prepare(u"UPDATE entry SET number=? WHERE number=?;", __LINE__);
  sqlite3_bind_int(s->Handle(), 1, to);
  sqlite3_bind_int(s->Handle(), 2, from);
  StepDone(*s.Get(), __LINE__);
}

void SaveDB::WriteHeader(int32_t slot, const SAVEDATA2& record) {
  const std::vector<uint8_t> blob = EncodeSaveData(record);
  bool exists = false;
  {
    ComRef<SQLite3Statement> s = Prepare(u"SELECT header FROM entry WHERE number=?;", __LINE__);
    sqlite3_bind_int(s->Handle(), 1, slot);
    exists = StepRow(*s.Get(), __LINE__);
  }
  if (exists) {
    ComRef<SQLite3Statement> s = Prepare(u"UPDATE entry SET header=? WHERE number=?;", __LINE__);
    BindBlob(*s.Get(), 1, blob);
    sqlite3_bind_int(s->Handle(), 2, slot);
    StepDone(*s.Get(), __LINE__);
  } else {
    ComRef<SQLite3Statement> s = Prepare(u"INSERT INTO entry(number,header) VALUES(?,?);", __LINE__);
    sqlite3_bind_int(s->Handle(), 1, slot);
    BindBlob(*s.Get(), 2, blob);
    StepDone(*s.Get(), __LINE__);
  }
}

void SaveDB::SelectHeaderBlob(int32_t slot, std::vector<uint8_t>* out, int line) {
  ComRef<SQLite3Statement> s = Prepare(u"SELECT header FROM entry WHERE number=?;", line);
  sqlite3_bind_int(s->Handle(), 1, slot);
  if (!StepRow(*s.Get(), line)) RaiseRecordError(line, NoSlotText(slot));
  CopyColumn(*s.Get(), out, nullptr);
  if (out->size() != kSaveDataSize)
    RaiseRecordError(
        line, FormatWide(u"セーブデータが壊れています（%d番の記録の大きさが %u バイトで、正しい %u バイトと違います）",
                         slot, unsigned(out->size()), unsigned(kSaveDataSize)));
}

void SaveDB::ReadHeader(int32_t slot, SAVEDATA2* out) {
  std::vector<uint8_t> blob;
  SelectHeaderBlob(slot, &blob, __LINE__);
  DecodeSaveData(blob.data(), blob.size(), out);
}

void SaveDB::ReadHeaderStart(int32_t slot, SAVEHEADER* out) {
  std::vector<uint8_t> blob;
  SelectHeaderBlob(slot, &blob, __LINE__);
  DecodeSaveHeader(blob.data(), blob.size(), out);
}

void SaveDB::ReadThumbnail(int32_t slot, uint8_t* out) {
  std::vector<uint8_t> blob;
  SelectHeaderBlob(slot, &blob, __LINE__);
  std::memcpy(out, blob.data() + kThumbnailOffset, kThumbnailSize);
}

void SaveDB::SetComment(int32_t slot, const char* comment) {
  std::vector<uint8_t> blob;
  {
    ComRef<SQLite3Statement> s = Prepare(u"SELECT header FROM entry WHERE number=?;", __LINE__);
    sqlite3_bind_int(s->Handle(), 1, slot);
    if (!StepRow(*s.Get(), __LINE__)) return;
    CopyColumn(*s.Get(), &blob, nullptr);
  }
  if (blob.size() != kSaveDataSize) {
    // A record of another size is left as it is rather than written over in part.
    platform::ReportAssertion("size == sizeof(SAVEDATA2)", "script/scr_gui", __LINE__);
    return;
  }
  std::memset(blob.data() + 4, 0, kCommentSize);
  if (comment) std::memcpy(blob.data() + 4, comment, std::min(std::strlen(comment), kCommentSize - 1));
  ComRef<SQLite3Statement> s = Prepare(u"UPDATE entry SET header=? WHERE number=?;", __LINE__);
  BindBlob(*s.Get(), 1, blob);
  sqlite3_bind_int(s->Handle(), 2, slot);
  StepDone(*s.Get(), __LINE__);
}

void SaveDB::ClearBacklog(int32_t slot) {
  ComRef<SQLite3Statement> s = Prepare(u"UPDATE entry SET backlog=? WHERE number=?;", __LINE__);
  sqlite3_bind_int(s->Handle(), 2, slot);
  StepDone(*s.Get(), __LINE__);
}

void SaveDB::DeleteEntry(int32_t slot) {
  ComRef<SQLite3Statement> s = Prepare(u"DELETE FROM entry WHERE number=?;", __LINE__);
  sqlite3_bind_int(s->Handle(), 1, slot);
  StepDone(*s.Get(), __LINE__);
}

void SaveDB::WriteValueData(int32_t slot, const VariableTable& table) {
  const std::vector<uint8_t> blob = EncodeVariables(table);
  ComRef<SQLite3Statement> s = Prepare(u"UPDATE entry SET value_data=? WHERE number=?;", __LINE__);
  BindBlob(*s.Get(), 1, blob);
  sqlite3_bind_int(s->Handle(), 2, slot);
  StepDone(*s.Get(), __LINE__);
}

std::vector<SavedVariable> SaveDB::ReadValueData(int32_t slot) {
  ComRef<SQLite3Statement> s = Prepare(u"SELECT value_data FROM entry WHERE number=?;", __LINE__);
  sqlite3_bind_int(s->Handle(), 1, slot);
  if (!StepRow(*s.Get(), __LINE__)) RaiseRecordError(__LINE__, NoSlotText(slot));
  std::vector<uint8_t> blob;
  bool null = false;
  CopyColumn(*s.Get(), &blob, &null);
  std::vector<SavedVariable> variables;
  if (null) return variables;
  // Flags the load would silently drop, or names no script knows set as the story's flags, are
  // worse than a load refused: the slot is refused as a damaged header is.
  const VariableCheck check = DecodeVariables(blob.data(), blob.size(), &variables);
  if (!check)
    RaiseRecordError(__LINE__, u"セーブデータが壊れています（" + VariableFaultText(slot, blob.size(), check) + u"）");
  return variables;
}

int32_t SaveDB::FindNewestQuickSave() {
  for (int32_t n = 91; n <= 99; ++n) {
    ComRef<SQLite3Statement> s = Prepare(u"SELECT header FROM entry WHERE number=?;", __LINE__);
    sqlite3_bind_int(s->Handle(), 1, n);
    if (StepRow(*s.Get(), __LINE__)) return n - 1;
  }
  return -1;
}
