// Damaged save files: what still reads is carried into the new file slot by slot, a missing table
// is made again in place, and a COMMON record of the wrong size is read as far as it goes.
#include "script/save/salvage.h"

#include <algorithm>
#include <cstring>

#include "lib/bytes.h"
#include "lib/sqlite.h"
#include "savefixture.h"

namespace {

using savetest::SaveTest;

constexpr int kSlots = 6;

class SaveSalvage : public SaveTest {
 protected:
  // Slots 1 to 12 whose comment and variable "N" both carry 100 + the slot, and global data with
  // read flags, names and both lists.
  void MakeFile() {
    for (int slot = 1; slot <= kSlots; ++slot) {
      g_SavedVariables.Clear();
      for (int v = 0; v < 20; ++v) g_SavedVariables.Set(u"V" + SjisToWide(std::to_string(v)), v);
      g_SavedVariables.Set(u"N", 100 + slot);
      SaveSlot(slot, std::to_string(100 + slot).c_str());
    }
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
  void Write(const std::string& bytes) {
    platform::RemoveFile(DbPath());
    ASSERT_TRUE(platform::WriteWholeFileAtomic(DbPath(), bytes.data(), bytes.size()));
    SetSaveFolder(folder);  // a new start of the game checks the file again
  }
  // Every slot of the file loads whole and holds its own save: the slots found.
  std::vector<int> CheckSlots() {
    std::vector<int> found;
    for (int slot : Numbers()) {
      SCOPED_TRACE(slot);
      SAVEHEADER h;
      ReadSlotHeader(slot, &h);
      LoadSlot(slot);
      EXPECT_EQ(std::string(h.m_Comment), std::to_string(100 + slot));
      EXPECT_EQ(Var(u"N"), 100 + slot);
      EXPECT_EQ(Var(u"V19"), 19);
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
