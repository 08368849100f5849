// Damaged save files: what still reads is carried into the new file slot by slot, a missing table
// is made again in place, and a COMMON record of the wrong size is read as far as it goes.
#include "script/save/salvage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "lib/bytes.h"
#include "lib/sqlite.h"
#include "numberedsaves.h"
#include "savefixture.h"

namespace {

using savetest::SaveTest;

constexpr int kSlots = 6;

// ---- The file's pages ------------------------------------------------------------------------------

// Enough of the database file's format to find a table's pages and to damage them as a disk or a
// hostile hand could.
struct FileImage {
  explicit FileImage(std::string b) : bytes(std::move(b)) {
    pageSize = uint32_t(Byte(16)) << 8 | Byte(17);
    if (pageSize == 1) pageSize = 65536;
    usable = pageSize - Byte(20);
  }
  uint8_t Byte(size_t at) const { return uint8_t(bytes.at(at)); }
  uint8_t* Page(uint32_t n) { return reinterpret_cast<uint8_t*>(&bytes.at(size_t(n - 1) * pageSize)); }
  uint32_t Pages() const { return uint32_t(bytes.size() / pageSize); }
  // Where page n's b-tree header begins (after the file header on page 1).
  static size_t Header(uint32_t n) { return n == 1 ? 100 : 0; }
  static uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | p[2] << 8 | p[3]; }
  static void PutBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
  }
  static uint64_t Varint(const uint8_t* p, size_t* length) {
    uint64_t v = 0;
    for (size_t i = 0; i < 9; ++i) {
      if (i == 8) {
        *length = 9;
        return v << 8 | p[i];
      }
      v = v << 7 | (p[i] & 0x7F);
      if (!(p[i] & 0x80)) {
        *length = i + 1;
        return v;
      }
    }
    return v;
  }
  // A value below 2^28 as a varint of exactly four bytes.
  static void PutVarint4(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t((v >> (7 * (3 - i))) & 0x7F) | (i < 3 ? 0x80 : 0);
  }
  // The offsets of page n's cells.
  std::vector<size_t> Cells(uint32_t n) {
    const uint8_t* page = Page(n);
    const size_t h = Header(n);
    const size_t count = size_t(page[h + 3]) << 8 | page[h + 4];
    const size_t pointers = h + (page[h] == 0x05 ? 12 : 8);
    std::vector<size_t> cells;
    for (size_t i = 0; i < count; ++i)
      cells.push_back(size_t(page[pointers + 2 * i]) << 8 | page[pointers + 2 * i + 1]);
    return cells;
  }
  // The leaves of the table b-tree at root, in key order, each with the row ids it holds.
  void Leaves(uint32_t root, std::vector<std::pair<uint32_t, std::vector<int64_t>>>* out) {
    const uint8_t* page = Page(root);
    const size_t h = Header(root);
    if (page[h] == 0x05) {
      for (const size_t cell : Cells(root)) Leaves(Be32(page + cell), out);
      Leaves(Be32(page + h + 8), out);
      return;
    }
    ASSERT_EQ(page[h], 0x0D) << "a table leaf at page " << root;
    std::vector<int64_t> ids;
    for (const size_t cell : Cells(root)) {
      size_t n = 0;
      Varint(page + cell, &n);
      size_t m = 0;
      ids.push_back(int64_t(Varint(page + cell + n, &m)));
    }
    out->emplace_back(root, ids);
  }
  // Page n made an interior page of the table b-tree whose count cells and right-hand pointer all
  // lead to the same child.
  void MakeInterior(uint32_t n, uint32_t child, size_t count) {
    uint8_t* page = Page(n);
    std::memset(page, 0, pageSize);
    const size_t content = pageSize - 5 * count;
    page[0] = 0x05;
    page[3] = uint8_t(count >> 8), page[4] = uint8_t(count);
    page[5] = uint8_t(content >> 8), page[6] = uint8_t(content);
    PutBe32(page + 8, child);
    for (size_t i = 0; i < count; ++i) {
      const size_t cell = content + 5 * i;
      page[12 + 2 * i] = uint8_t(cell >> 8), page[13 + 2 * i] = uint8_t(cell);
      PutBe32(page + cell, child);
      page[cell + 4] = 0x03;  // the key: a row id every row of the leaf is below
    }
  }
  uint32_t AddPage() {
    bytes.append(pageSize, '\0');
    PutBe32(reinterpret_cast<uint8_t*>(&bytes[28]), Pages());  // the header's page count
    return Pages();
  }

  std::string bytes;
  uint32_t pageSize = 0, usable = 0;
};

class SaveSalvage : public SaveTest {
 protected:
  // Slots 1 to slots whose comment and variable "N" both carry 100 + the slot, and global data
  // with read flags, names and both lists.
  void MakeFile(int slots = kSlots) {
    savetest::SaveNumberedSlots(1, slots);
    ScriptStateGroup_App group(table);
    std::memcpy(g_FamilyName, u"宮坂", 6);
    g_LastSaveSlot = 7;
    MarkPageRead(3);
    MarkPageRead(16000);
    group.m_RecordedNames = {u"SC01"};
    g_AlbumNames->push_back("BG0");
    SaveGlobalData(&group);
    ResetGlobalData();
    g_AlbumNames = std::make_unique<std::vector<std::string>>();
  }
  std::string Read(const std::u16string& path) const {
    std::vector<uint8_t> b;
    EXPECT_TRUE(platform::ReadWholeFile(path, b));
    return std::string(b.begin(), b.end());
  }
  // The root page of a table, read before the file is damaged.
  uint32_t Root(const char* table) const {
    return uint32_t(
        std::stoul(Query(std::string("SELECT rootpage FROM sqlite_master WHERE name='") + table + "';").at(0)));
  }
  // The global data MakeFile stored.
  void ExpectGlobalData(const ScriptStateGroup_App& group) {
    EXPECT_TRUE(IsPageRead(16000));
    EXPECT_EQ(std::u16string(g_FamilyName), u"宮坂");
    EXPECT_EQ(group.m_RecordedNames, std::vector<std::u16string>{u"SC01"});
  }
  void Write(const std::string& bytes) {
    platform::RemoveFile(DbPath());
    ASSERT_TRUE(platform::WriteWholeFileAtomic(DbPath(), bytes.data(), bytes.size()));
    SetSaveFolder(folder);  // a new start of the game checks the file again
  }
  // Every slot of the file loads whole and holds its own save: the slots found.
  std::vector<int> CheckSlots() {
    std::vector<int> found;
    for (int slot : Numbers()) {
      EXPECT_TRUE(savetest::LoadsItsOwnSave(slot)) << "slot " << slot;
      found.push_back(slot);
    }
    return found;
  }
};

TEST_F(SaveSalvage, ACutFileKeepsEverySlotAndGlobalRowThatReads) {
  MakeFile();
  const std::string whole = Read(DbPath());
  struct Case {
    const char* what;
    std::string bytes;
    int atLeast;  // slots that must come through
  };
  const Case cases[] = {
      {"cut at the tail", whole.substr(0, whole.size() - 70000), kSlots - 2},
      {"cut in half", whole.substr(0, whole.size() / 2), 2},
      {"a hole in the middle",
       whole.substr(0, whole.size() / 2) + std::string(16384, '\0') + whole.substr(whole.size() / 2 + 16384),
       kSlots - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char16_t* old : {u".old", u".old-journal"}) platform::RemoveFile(DbPath() + old);
    Write(c.bytes);
    stack.backend->hboxes->Clear();
    ScriptStateGroup_App group(table);
    LoadGlobalData(&group);  // a run's start finds the damage

    EXPECT_EQ(Read(DbPath() + u".old"), c.bytes) << "the damaged file is kept as it was";
    EXPECT_EQ(Query("PRAGMA integrity_check;").at(0), "ok");
    const std::vector<int> kept = CheckSlots();
    EXPECT_GE(int(kept.size()), c.atLeast);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find(u"セーブデータ " + SjisToWide(std::to_string(kept.size())) + u" 個"),
              std::u16string::npos)
        << platform::WideToUtf8(Boxes()[0].text);
    // The global rows lie at the file's start: they come through too.
    EXPECT_TRUE(IsPageRead(3));
    EXPECT_TRUE(IsPageRead(16000));
    EXPECT_EQ(std::u16string(g_FamilyName), u"宮坂");
    EXPECT_EQ(g_LastSaveSlot, 7);
    EXPECT_EQ(group.m_RecordedNames, std::vector<std::u16string>{u"SC01"});
    EXPECT_EQ(*g_AlbumNames, std::vector<std::string>{"BG0"});
    g_AlbumNames = std::make_unique<std::vector<std::string>>();
    ResetGlobalData();
    // The new file goes on like any other.
    g_SavedVariables.Clear();
    g_SavedVariables.Set(u"N", 120);
    g_SavedVariables.Set(u"V19", 19);
    SaveSlot(20, "120");
    EXPECT_EQ(CheckSlots().back(), 20);
  }
}

// A damaged page stops a scan of the slot table: the rows past it are found by a scan from the
// end, which reaches row ids far beyond the first scan's stop, and the rows between two damaged
// pages by asking for each id in between.
TEST_F(SaveSalvage, RowsPastADamagedPageComeFromTheEndAndRowsBetweenTwoByTheirIds) {
  MakeFile(90);
  // Slots 81 and up take row ids far beyond any the ids in between would reach.
  Change("UPDATE entry SET id = id + 10000000 WHERE number > 80;");
  std::map<int64_t, int> numberOf;
  for (const std::string& row : Query("SELECT id || ' ' || number FROM entry;"))
    numberOf[std::stoll(row)] = std::stoi(row.substr(row.find(' ') + 1));
  const uint32_t root = Root("entry");
  const FileImage whole(Read(DbPath()));
  std::vector<std::pair<uint32_t, std::vector<int64_t>>> leaves;
  FileImage(whole).Leaves(root, &leaves);
  // The leaves of the low row ids, in order.
  std::vector<size_t> low;
  for (size_t i = 0; i < leaves.size(); ++i)
    if (!leaves[i].second.empty() && leaves[i].second.back() < 10000000) low.push_back(i);
  ASSERT_GE(low.size(), 5u) << "enough leaves to damage two with one between";

  struct Case {
    const char* what;
    std::vector<size_t> damaged;  // indexes into leaves
  };
  const Case cases[] = {
      {"one damaged leaf: the rest from the end", {low[1]}},
      {"two damaged leaves: the one between by its ids", {low[1], low[3]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileImage file = whole;
    std::vector<int> expected;
    for (size_t i = 0; i < leaves.size(); ++i) {
      if (std::find(c.damaged.begin(), c.damaged.end(), i) != c.damaged.end()) {
        file.Page(leaves[i].first)[0] = 0;  // no kind of page: reading it fails
        continue;
      }
      for (const int64_t id : leaves[i].second) expected.push_back(numberOf.at(id));
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_LT(expected.size(), 90u);
    platform::RemoveFile(DbPath() + u".old");
    Write(file.bytes);
    ScriptStateGroup_App group(table);
    LoadGlobalData(&group);
    EXPECT_EQ(Read(DbPath() + u".old"), file.bytes) << "the damaged file is kept as it was";
    EXPECT_EQ(CheckSlots(), expected) << "every slot on a leaf that reads comes over";
    ExpectGlobalData(group);
    g_AlbumNames = std::make_unique<std::vector<std::string>>();
    ResetGlobalData();
  }
}

// The salvage of a file made to keep it busy without end stops within its budget and keeps what
// it read before: a global table whose pages lead to the same three rows, none of them one the
// salvage looks for, again and again (500^4 visits of each). The salvage runs in a child, so that
// a salvage without a bound fails the test instead of hanging it.
TEST_F(SaveSalvage, AFileMadeToKeepTheSalvageBusyStopsWithinItsBudget) {
  MakeFile();
  Change("UPDATE global SET name = 'X' || name;");
  const uint32_t global = Root("global");
  FileImage file(Read(DbPath()));
  const uint32_t a = file.AddPage(), b = file.AddPage(), c = file.AddPage(), leaf = file.AddPage();
  std::memcpy(file.Page(leaf), file.Page(global), file.pageSize);
  file.MakeInterior(global, a, 500);
  file.MakeInterior(a, b, 500);
  file.MakeInterior(b, c, 500);
  file.MakeInterior(c, leaf, 500);
  Write(file.bytes);

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe[0]);
    try {
      SlotExists(1);
    } catch (...) {
      _exit(2);
    }
    (void)!write(pipe[1], "D", 1);
    _exit(0);
  }
  close(pipe[1]);
  pollfd p{pipe[0], POLLIN, 0};
  const bool ended = poll(&p, 1, 120000) == 1;
  close(pipe[0]);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(ended) << "the salvage ended";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "and the store opened the new file";

  SetSaveFolder(folder);
  EXPECT_EQ(int(CheckSlots().size()), kSlots) << "the slots were read before the budget ran out";
  EXPECT_EQ(Query("SELECT count(*) FROM global;").at(0), "3");
  EXPECT_EQ(Read(DbPath() + u".old"), file.bytes);
}

// A damaged length that claims a blob larger than any the game writes, over pages that lead back
// to themselves, is not read: the row is left behind and the others come over. (The library itself
// refuses a claim beyond the file's size, so the file is made larger than the claim.)
TEST_F(SaveSalvage, ABlobClaimingMoreThanAnyTheGameWritesIsLeftBehind) {
  MakeFile();
  // COMMON long enough that its length has the four bytes of the claim's.
  Change(
      "UPDATE global SET value_bin = zeroblob(2200000) WHERE name='COMMON';"
      "CREATE TABLE other (x); INSERT INTO other VALUES (zeroblob(8000000));");
  const uint32_t global = Root("global");
  FileImage file(Read(DbPath()));
  ASSERT_EQ(file.Page(global)[0], 0x0D) << "the global rows on one leaf";
  const uint32_t u = file.usable;
  const uint64_t minLocal = (u - 12) * 32 / 255 - 23, maxLocal = u - 35;
  bool patched = false;
  for (const size_t at : file.Cells(global)) {
    uint8_t* cell = file.Page(global) + at;
    size_t sizeLength = 0, idLength = 0;
    const uint64_t payload = FileImage::Varint(cell, &sizeLength);
    FileImage::Varint(cell + sizeLength, &idLength);
    if (payload < 2200000) continue;
    ASSERT_EQ(sizeLength, 4u);
    // The record's header: its length, then the four columns' types; the blob is the last.
    uint8_t* record = cell + sizeLength + idLength;
    size_t n = 0, at2 = 0;
    FileImage::Varint(record, &n);
    at2 = n;
    for (int column = 0; column < 3; ++column) {
      FileImage::Varint(record + at2, &n);
      at2 += n;
    }
    const uint64_t type = FileImage::Varint(record + at2, &n);
    ASSERT_EQ(n, 4u);
    ASSERT_EQ(type, 2 * 2200000 + 12);
    // Longer by whole overflow pages, so the part kept on the leaf stays as long as it was.
    const uint64_t more = uint64_t(1000) * (u - 4);  // 6.3 MB in all
    FileImage::PutVarint4(record + at2, type + 2 * more);
    FileImage::PutVarint4(cell, payload + more);
    const uint64_t k = minLocal + (payload - minLocal) % (u - 4);
    const uint64_t local = k <= maxLocal ? k : minLocal;
    // The last overflow page leads back to the first.
    const uint32_t first = FileImage::Be32(cell + sizeLength + idLength + local);
    uint32_t last = first;
    while (const uint32_t next = FileImage::Be32(file.Page(last))) last = next;
    FileImage::PutBe32(file.Page(last), first);
    patched = true;
  }
  ASSERT_TRUE(patched);
  Write(file.bytes);
  ScriptStateGroup_App group(table);
  LoadGlobalData(&group);
  EXPECT_EQ(
      Query("SELECT typeof(value_bin) || ' ' || ifnull(length(value_bin), 0) FROM global WHERE name='COMMON';").at(0),
      "null 0")
      << "left behind";
  EXPECT_EQ(group.m_RecordedNames, std::vector<std::u16string>{u"SC01"}) << "the other global rows come over";
  EXPECT_EQ(int(CheckSlots().size()), kSlots);
}

TEST_F(SaveSalvage, OnlyOurRowsComeOverFromFilesOfOtherShapes) {
  struct Case {
    const char* what;
    const char* sql;
    std::vector<int> slots;
  };
  const Case cases[] = {
      {"our tables and another", "", {1, 2, 3}},
      {"slot rows out of range and a short header",
       "UPDATE entry SET number=100 WHERE number=1; UPDATE entry SET header=x'00' WHERE number=2;",
       {3}},
      {"a slot found twice: the row inserted last", "UPDATE entry SET number=3 WHERE number=2;", {1, 3}},
      {"the slot table of other columns", "DROP TABLE entry; CREATE TABLE entry (id INTEGER PRIMARY KEY, x);", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char16_t* f : {u"", u".old"}) platform::RemoveFile(DbPath() + f);
    for (int slot = 1; slot <= 3; ++slot) {
      g_SavedVariables.Clear();
      g_SavedVariables.Set(u"N", 100 + slot);
      g_SavedVariables.Set(u"V19", 19);
      SaveSlot(slot, std::to_string(100 + slot).c_str());
    }
    // Another program's table beside ours makes the file one to salvage.
    Change(std::string("CREATE TABLE other (x);") + c.sql);
    SetSaveFolder(folder);
    EXPECT_FALSE(SlotExists(50));
    EXPECT_TRUE(platform::PathExists(DbPath() + u".old"));
    EXPECT_EQ(CheckSlots(), c.slots);
  }
}

TEST_F(SaveSalvage, AMissingTableIsMadeAgainInPlace) {
  MakeFile();
  Change("DROP TABLE global;");
  SetSaveFolder(folder);
  ScriptStateGroup_App group(table);
  LoadGlobalData(&group);
  EXPECT_EQ(int(CheckSlots().size()), kSlots) << "every slot stays";
  EXPECT_EQ(Query("SELECT name FROM global ORDER BY id;"), (std::vector<std::string>{"SCENE", "ALBUM", "COMMON"}));
  MarkPageRead(5);
  SaveGlobalData(&group);

  Change("DROP TABLE entry;");
  SetSaveFolder(folder);
  ResetGlobalData();
  LoadGlobalData(&group);
  EXPECT_TRUE(IsPageRead(5)) << "the global rows stay";
  EXPECT_TRUE(Numbers().empty());
  SaveSlot(4, "104");
  EXPECT_EQ(Numbers(), std::vector<int>{4});
  EXPECT_FALSE(platform::PathExists(DbPath() + u".old"));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveSalvage, ACommonRecordOfTheWrongSizeIsReadAsFarAsItGoesAndKeptBeforeItIsWritten) {
  ScriptStateGroup_App group(table);
  LoadGlobalData(&group);
  COMMONDATA c;
  c.m_LastSlot = 9;
  std::memcpy(c.m_FamilyName, u"宮坂", 6);
  std::memcpy(c.m_GivenName, u"透", 4);
  c.m_ReadFlags[0] = 0x80;   // page 0
  c.m_ReadFlags[10] = 0x01;  // page 87
  c.m_ReadFlags[2000] = 0x40;
  const std::vector<uint8_t> whole = EncodeCommon(c);
  struct Case {
    const char* what;
    size_t size;
    bool given, page87, page16001;
  };
  const Case cases[] = {
      {"cut inside the read flags", 271, true, true, false},
      {"cut inside the given name's first unit", 133, false, false, false},
      {"longer than the record", kCommonSize + 100, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    platform::RemoveFile(DbPath() + u".old");
    std::vector<uint8_t> blob = whole;
    blob.resize(k.size, 0xEE);
    {
      SaveDBScope db;
      g_SaveDB.WriteCommon(blob);
      db.Commit();
    }
    const std::string before = [&] {
      std::vector<uint8_t> b;
      platform::ReadWholeFile(DbPath(), b);
      return std::string(b.begin(), b.end());
    }();
    ResetGlobalData();
    MarkPageRead(1);  // what memory held: replaced by the record and the initial values
    LoadGlobalData(&group);
    EXPECT_EQ(g_LastSaveSlot, 9);
    EXPECT_EQ(std::u16string(g_FamilyName), u"宮坂");
    EXPECT_EQ(std::u16string(g_GivenName), k.given ? u"透" : u"") << "a name cut off keeps the units it has";
    EXPECT_TRUE(IsPageRead(0) == (k.size > 260));
    EXPECT_FALSE(IsPageRead(1));
    EXPECT_EQ(IsPageRead(87), k.page87);
    EXPECT_EQ(IsPageRead(16001), k.page16001);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(platform::ReadWholeFile(DbPath() + u".old", kept)) << "a copy is kept before the record is written";
    EXPECT_EQ(std::string(kept.begin(), kept.end()), before);

    SaveGlobalData(&group);  // the run's end
    ResetGlobalData();
    LoadGlobalData(&group);
    EXPECT_EQ(g_LastSaveSlot, 9) << "nothing read was lost";
    EXPECT_EQ(IsPageRead(87), k.page87);
    EXPECT_EQ(Query("SELECT length(value_bin) FROM global WHERE name='COMMON';").at(0), "2308");
  }
}

// A file whose COMMON record is the wrong size and that is never written over (it cannot be, or
// the game was ended first) is copied aside once, however often the game starts; a file that
// changed in between gets a copy of its own.
TEST_F(SaveSalvage, AFileKeptAtEveryStartHasOneCopyPerContent) {
  ScriptStateGroup_App group(table);
  LoadGlobalData(&group);
  auto shortCommon = [] {
    SaveDBScope db;
    g_SaveDB.WriteCommon(std::vector<uint8_t>(300, 1));
    db.Commit();
  };
  auto start = [&] {
    SetSaveFolder(folder);
    ClearSceneList(&group);
    g_AlbumNames = std::make_unique<std::vector<std::string>>();
    LoadGlobalData(&group);
  };
  auto copies = [&] {
    std::vector<std::string> names;
    for (const platform::DirEntry& e : platform::ListDirectory(folder))
      if (platform::WideToUtf8(e.name).rfind("save.dat.old", 0) == 0) names.push_back(platform::WideToUtf8(e.name));
    return names;
  };
  shortCommon();
  const std::string first = Read(DbPath());
  for (int i = 0; i < 3; ++i) start();
  EXPECT_EQ(copies(), std::vector<std::string>{"save.dat.old"});
  EXPECT_EQ(Read(DbPath() + u".old"), first);

  SaveSlot(1, "changed");
  shortCommon();
  const std::string second = Read(DbPath());
  for (int i = 0; i < 2; ++i) start();
  EXPECT_EQ(copies(), (std::vector<std::string>{"save.dat.old", "save.dat.old2"}));
  EXPECT_EQ(Read(DbPath() + u".old2"), second);
  // A copy the player removed leaves its name free for the next content.
  platform::RemoveFile(DbPath() + u".old");
  SaveSlot(2, "changed again");
  shortCommon();
  start();
  EXPECT_EQ(copies(), (std::vector<std::string>{"save.dat.old", "save.dat.old2"}));
  EXPECT_EQ(Read(DbPath() + u".old"), Read(DbPath()));
}

// The copy of the open file is taken through the store's own connection: the write lock it holds
// on the file stays held, as another process sees it. (Reading the file through a descriptor of
// its own and closing it would drop every lock the process holds on the file.)
TEST_F(SaveSalvage, ACopyOfTheOpenFileKeepsTheStoresLock) {
  SaveSlot(1, "");
  SaveDBScope db;
  const std::u16string kept = g_SaveDB.KeepCopy();
  EXPECT_EQ(kept, DbPath() + u".old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The library's reserved-lock byte, which a write transaction holds.
    const int fd = open(DbPath8().c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000001;
    lock.l_len = 1;
    _exit(fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the store's write lock is still held";
  db.Commit();
  SAVEHEADER h;
  ReadSlotHeader(1, &h);
}

// The temporary files of writes a killed game left beside the file (its salvage, its copies and
// their journals) go at the next start; other files stay.
TEST_F(SaveSalvage, TemporaryFilesOfKilledWritesAreRemovedAtTheNextStart) {
  SaveSlot(1, "");
  const char* const leftovers[] = {".save.dat.tmpAb12Cd", ".save.dat.old.tmpXy34Zw", ".save.dat.old7.tmpQq56Rr",
                                   ".save.dat.old-journal.tmp0a1B2c"};
  const char* const others[] = {".save.dat.tmpAb12", "notes.tmpAb12Cd", ".varn.ini.tmpAb12Cd", "save.dat.old3",
                                ".save.dat.old.tmpAb12C-"};
  for (const char* const* names : {leftovers, others})
    for (size_t i = 0; i < (names == leftovers ? std::size(leftovers) : std::size(others)); ++i)
      ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + u"/" + platform::Utf8ToWide(names[i]), "x", 1));
  SetSaveFolder(folder);
  EXPECT_TRUE(SlotExists(1));
  for (const char* name : leftovers)
    EXPECT_FALSE(platform::PathExists(folder + u"/" + platform::Utf8ToWide(name))) << name;
  for (const char* name : others) EXPECT_TRUE(platform::PathExists(folder + u"/" + platform::Utf8ToWide(name))) << name;
}

TEST_F(SaveSalvage, AFileThatIsNotADatabaseGivesNothingAndTheTargetIsUntouched) {
  const std::u16string other = folder + u"/other.dat";
  const std::string text = "SQLite format 3";
  ASSERT_TRUE(platform::WriteWholeFileAtomic(other, text.data(), text.size()));
  SaveDBScope db;
  const SalvageResult r = SalvageSaveFile(other, g_SaveDB.Connection()->Handle());
  EXPECT_EQ(r.slots, 0);
  EXPECT_EQ(r.globals, 0);
  EXPECT_EQ(r.error, 0);
  const SalvageResult none = SalvageSaveFile(folder + u"/missing.dat", g_SaveDB.Connection()->Handle());
  EXPECT_EQ(none.slots + none.globals, 0);
  db.Commit();
  std::vector<uint8_t> after;
  ASSERT_TRUE(platform::ReadWholeFile(other, after));
  EXPECT_EQ(std::string(after.begin(), after.end()), text) << "read-only: the file is never changed";
  EXPECT_FALSE(platform::PathExists(folder + u"/missing.dat"));
}

}  // namespace
