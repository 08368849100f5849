// Salvage of a damaged save file through the database library: the rows it still reads whole go
// into the new file; a row that fails to read is left behind and the next one is tried.
#include "script/save/salvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lib/error.h"
#include "platform/files.h"
#include "script/save/savedb.h"

namespace {

// Past this many rows probed one by one in a stretch the scans could not cross, the rest of it is
// given up: a damaged file never keeps the game waiting for long.
constexpr int64_t kMaxProbes = 65536;
// The virtual machine's steps the whole salvage may take, checked every kProgressStep steps: some
// ten times what the probes above and a whole file of slots take, and a tenth of a second or so of
// work on a file made to keep the salvage busy.
constexpr int kProgressStep = 1000;
constexpr int64_t kMaxProgressCalls = 10000;
// No blob of the file is larger: a damaged length never makes the library read far.
constexpr int kMaxBlobBytes = 4 << 20;

// The file as a read-only URI of a file that does not change: no lock, no journal.
std::string ReadOnlyUri(std::u16string_view path) {
  std::string host = platform::HostPath(path);
  // "file://" would begin an authority.
  while (host.size() > 1 && host[0] == '/' && host[1] == '/') host.erase(0, 1);
  std::string uri = "file:";
  for (const unsigned char c : host) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c == 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    } else {
      uri += char(c);
    }
  }
  return uri + "?mode=ro&immutable=1";
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { m_Rc = sqlite3_prepare_v2(db, sql, -1, &m_Stmt, nullptr); }
  ~Statement() { sqlite3_finalize(m_Stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ready() const { return m_Rc == SQLITE_OK && m_Stmt; }
  sqlite3_stmt* operator*() const { return m_Stmt; }

 private:
  sqlite3_stmt* m_Stmt = nullptr;
  int m_Rc = SQLITE_OK;
};

struct SlotRow {
  int64_t rowid = 0;
  std::vector<uint8_t> header;
  std::vector<uint8_t> variables;
  bool variablesNull = true;
};

class DamagedFile {
 public:
  explicit DamagedFile(std::u16string_view path) {
    const std::string uri = ReadOnlyUri(path);
    if (sqlite3_open_v2(uri.c_str(), &m_Db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
      sqlite3_close(m_Db);
      m_Db = nullptr;
      return;
    }
    sqlite3_limit(m_Db, SQLITE_LIMIT_LENGTH, kMaxBlobBytes);
    sqlite3_progress_handler(m_Db, kProgressStep, &DamagedFile::Progress, this);
    // A file shorter than its header says is read as far as it goes; cells are checked as they
    // are read.
    sqlite3_exec(m_Db, "PRAGMA writable_schema=ON; PRAGMA cell_size_check=ON;", nullptr, nullptr, nullptr);
  }
  ~DamagedFile() { sqlite3_close(m_Db); }
  DamagedFile(const DamagedFile&) = delete;
  DamagedFile& operator=(const DamagedFile&) = delete;

  bool Open() const { return m_Db != nullptr; }
  bool OutOfTime() const { return m_ProgressCalls >= kMaxProgressCalls; }

  // Every row id of the slot table that can be found: a scan from each end, then the ids between
  // where the two stopped, one by one.
  std::vector<int64_t> SlotRowIds() {
    std::vector<int64_t> ids;
    const bool whole = Scan("SELECT rowid FROM entry ORDER BY rowid;", &ids);
    if (whole || OutOfTime()) return ids;
    std::vector<int64_t> fromEnd;
    Scan("SELECT rowid FROM entry ORDER BY rowid DESC;", &fromEnd);
    const int64_t low = ids.empty() ? 0 : ids.back();
    int64_t high = fromEnd.empty() ? INT64_MAX : fromEnd.back();
    if (high <= low) high = INT64_MAX;
    ids.insert(ids.end(), fromEnd.begin(), fromEnd.end());
    Statement probe(m_Db, "SELECT rowid FROM entry WHERE rowid=?;");
    for (int64_t id = low + 1, n = 0; probe.Ready() && id < high && n < kMaxProbes && !OutOfTime(); ++id, ++n) {
      sqlite3_reset(*probe);
      sqlite3_bind_int64(*probe, 1, id);
      if (sqlite3_step(*probe) == SQLITE_ROW) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  }

  // The slots that read whole, by number; a later row of the same number takes its place.
  std::map<int32_t, SlotRow> Slots() {
    std::map<int32_t, SlotRow> slots;
    if (!Open()) return slots;
    const std::vector<int64_t> ids = SlotRowIds();
    Statement read(m_Db, "SELECT number, header, value_data FROM entry WHERE rowid=?;");
    for (size_t i = 0; read.Ready() && i < ids.size() && !OutOfTime(); ++i) {
      sqlite3_reset(*read);
      sqlite3_bind_int64(*read, 1, ids[i]);
      if (sqlite3_step(*read) != SQLITE_ROW) continue;
      const int64_t number = sqlite3_column_int64(*read, 0);
      if (sqlite3_column_type(*read, 0) != SQLITE_INTEGER || number < 1 || number > 99) continue;
      if (sqlite3_column_type(*read, 1) != SQLITE_BLOB) continue;
      const int variablesType = sqlite3_column_type(*read, 2);
      if (variablesType != SQLITE_BLOB && variablesType != SQLITE_NULL) continue;
      SlotRow row;
      row.rowid = ids[i];
      if (!Blob(*read, 1, &row.header) || row.header.size() != kSaveDataSize) continue;
      row.variablesNull = variablesType == SQLITE_NULL;
      if (!row.variablesNull && !Blob(*read, 2, &row.variables)) continue;
      slots[int32_t(number)] = std::move(row);
    }
    return slots;
  }

  // The blob of the first global row of that name; false when none reads.
  bool Global(const char* name, std::vector<uint8_t>* out) {
    if (!Open()) return false;
    Statement read(m_Db, "SELECT value_bin FROM global WHERE name=?;");
    if (!read.Ready()) return false;
    sqlite3_bind_text(*read, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(*read) != SQLITE_ROW || sqlite3_column_type(*read, 0) != SQLITE_BLOB) return false;
    return Blob(*read, 0, out);
  }

 private:
  static int Progress(void* self) {
    auto* file = static_cast<DamagedFile*>(self);
    return ++file->m_ProgressCalls >= kMaxProgressCalls ? 1 : 0;
  }

  // The first column of each row until the end (true) or the first row that fails (false).
  bool Scan(const char* sql, std::vector<int64_t>* out) {
    Statement s(m_Db, sql);
    if (!s.Ready()) return false;
    int rc;
    while ((rc = sqlite3_step(*s)) == SQLITE_ROW) out->push_back(sqlite3_column_int64(*s, 0));
    return rc == SQLITE_DONE;
  }

  // The row was read whole by its step; only memory can still fail here.
  bool Blob(sqlite3_stmt* s, int column, std::vector<uint8_t>* out) {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(s, column));
    const int n = sqlite3_column_bytes(s, column);
    if (!p && n > 0) return false;
    out->assign(p, p + (p && n > 0 ? n : 0));
    return true;
  }

  sqlite3* m_Db = nullptr;
  int64_t m_ProgressCalls = 0;
};

int BindBlob(sqlite3_stmt* s, int index, const std::vector<uint8_t>& blob) {
  static const uint8_t kNone[1] = {0};
  return sqlite3_bind_blob(s, index, blob.empty() ? kNone : blob.data(), int(blob.size()), SQLITE_STATIC);
}

}  // namespace

SalvageResult SalvageSaveFile(std::u16string_view damaged, sqlite3* target) {
  SalvageResult result;
  DamagedFile file(damaged);
  if (!file.Open()) return result;

  Statement insert(target, "INSERT INTO entry(number, header, value_data) VALUES(?,?,?);");
  if (!insert.Ready()) {
    result.error = sqlite3_errcode(target);
    return result;
  }
  for (const auto& [number, row] : file.Slots()) {
    sqlite3_reset(*insert);
    sqlite3_bind_int(*insert, 1, number);
    BindBlob(*insert, 2, row.header);
    if (row.variablesNull)
      sqlite3_bind_null(*insert, 3);
    else
      BindBlob(*insert, 3, row.variables);
    if (sqlite3_step(*insert) != SQLITE_DONE) {
      result.error = sqlite3_errcode(target);
      return result;
    }
    ++result.slots;
  }

  Statement update(target, "UPDATE global SET value_bin=? WHERE name=?;");
  if (!update.Ready()) {
    result.error = sqlite3_errcode(target);
    return result;
  }
  for (const char* name : {"SCENE", "ALBUM", "COMMON"}) {
    std::vector<uint8_t> blob;
    if (!file.Global(name, &blob)) continue;
    sqlite3_reset(*update);
    BindBlob(*update, 1, blob);
    sqlite3_bind_text(*update, 2, name, -1, SQLITE_STATIC);
    if (sqlite3_step(*update) != SQLITE_DONE) {
      result.error = sqlite3_errcode(target);
      return result;
    }
    ++result.globals;
  }
  return result;
}
