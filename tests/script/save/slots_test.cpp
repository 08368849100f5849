// Slots, the quick-save ring, the slot list, thumbnails and the global data of the save store.
#include <algorithm>
#include <cstring>
#include <optional>
#include <random>

#include "archive/archive.h"
#include "dxdraw/image.h"
#include "dxdraw/surface.h"
#include "lib/bytes.h"
#include "lib/sjis.h"
#include "platform/dialog_state.h"
#include "savefixture.h"
#include "script/save/savestore.h"
#include "tests/dxdraw/image_fixtures.h"
#include "textscript/statement.h"

namespace {

using savetest::SaveTest;

// A list box control of that id.
platform::ControlTemplate ListBox(uint32_t id) {
  platform::ControlTemplate c;
  c.id = id;
  c.type = platform::ControlType::ListBox;
  return c;
}

class SaveSlots : public SaveTest {
 protected:
  // A save whose variables and comment carry one number, so that a slot tells which save it holds.
  void SaveNumbered(int32_t slot, int32_t n) {
    g_SavedVariables.Clear();
    g_SavedVariables.Set(u"N", n);
    SaveSlot(slot, std::to_string(n).c_str());
  }
  int32_t NumberIn(int32_t slot) {
    SAVEHEADER h;
    ReadSlotHeader(slot, &h);
    return std::stoi(h.m_Comment);
  }
};

TEST_F(SaveSlots, LoadRestoresVariablesResumeBuffersStartPageAndEmptiesTheBacklog) {
  g_Variables.Set(u"LIVE", 1);  // the live table is not what a save stores
  g_SavedVariables.Set(u"FLAG", 7);
  g_SavedVariables.Set(u"ルート", -3);
  SetSceneState(SCENE_BACKGROUND, SCENE_BG_PICTURE, u"BG01A");
  SetSceneState(SCENE_CHARACTERS, SCENE_CHL_SHOWN, u"CH02");
  SetSceneState(SCENE_BGM, SCENE_BGM_PLAYING, u"曲一");
  SetSceneState(SCENE_SE1, SCENE_SE_LOOP, u"rain");
  TextScript::g_CurrentPage = 42;
  SaveSlot(3, "朝");

  ClearSceneStates();
  g_Variables.Clear();
  g_Variables.Set(u"OTHER", 5);
  g_SavedVariables.Clear();
  g_BackLog->Append(u"text", u"");
  g_StartPage = -1;

  LoadSlot(3);
  EXPECT_EQ(g_StartPage, 42);
  EXPECT_EQ(Var(u"FLAG"), 7);
  EXPECT_EQ(Var(u"ルート"), -3);
  EXPECT_EQ(Var(u"LIVE"), INT32_MIN);
  EXPECT_EQ(Var(u"OTHER"), INT32_MIN) << "the live table is cleared first";
  EXPECT_EQ(g_SavedVariables.Count(), 2u) << "the snapshot is a copy of the loaded table";
  EXPECT_TRUE(g_BackLog->Entries().empty());
  const std::pair<SceneBuffer, const char16_t*> names[] = {
      {SCENE_BACKGROUND, u"BG01A"}, {SCENE_CHARACTERS, u"CH02"}, {SCENE_BGM, u"曲一"}, {SCENE_SE1, u"rain"}};
  for (const auto& [buffer, name] : names) {
    std::u16string got;
    EXPECT_TRUE(GetSceneStateName(g_SceneState[buffer], &got));
    EXPECT_EQ(got, name);
  }
  EXPECT_EQ(g_SceneState[SCENE_SE1].m_State, SCENE_SE_LOOP);
  EXPECT_EQ(g_SceneState[SCENE_SE2].m_State, SCENE_SE_NONE);
}

// Random bytes from a seed, the same on every machine.
std::string RandomBytes(uint32_t seed, size_t size) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

// A slot that cannot be read whole is refused by every way a load reads it, with a box in the
// player's words, and nothing changes: the flags in memory, the page the next run starts at.
TEST_F(SaveSlots, AnEmptyOrDamagedSlotIsRefusedAndChangesNothing) {
  struct Case {
    std::string what;
    const char* sql;                       // applied to slot 4 after it is saved
    std::optional<std::string> variables;  // stored as slot 4's variables after it is saved
    bool headerReads;                      // the slot list still shows the slot
    std::u16string detail;                 // the cause the box gives
    bool detailStartsOnly = false;         // random bytes: only which record the cause names
  };
  const std::u16string damaged = u"セーブデータが壊れています（";
  std::vector<Case> cases = {
      {"an empty slot", nullptr, {}, false, u"セーブデータがありません（4番）"},
      {"a header of one byte",
       "UPDATE entry SET header=x'00'",
       {},
       false,
       damaged + u"4番の記録の大きさが 1 バイトで、正しい 65796 バイトと違います）"},
      {"a NULL header",
       "UPDATE entry SET header=NULL",
       {},
       false,
       damaged + u"4番の記録の大きさが 0 バイトで、正しい 65796 バイトと違います）"},
      {"variables ending inside a name", nullptr, "ABCDEFGH", true,
       damaged + u"4番の変数の記録が 8 バイトの途中で切れています）"},
      {"variables cut inside a value word", nullptr, std::string("K1\0\1\0\0\0REPR\0\2", 13), true,
       damaged + u"4番の変数の記録が 13 バイトの途中で切れています）"},
      {"variables without their closing zero", nullptr, std::string("K1\0\1\0\0\0", 7), true,
       damaged + u"4番の変数の記録が 7 バイトの途中で切れています）"},
      {"bytes after the closing zero", nullptr, std::string("K1\0\1\0\0\0\0garbage", 15), true,
       damaged + u"4番の変数の記録の終わりのあとに 7 バイトの余分なデータがあります）"},
      {"a name that is not Shift-JIS", nullptr, std::string("K1\0\1\0\0\0K\x81\x7f\0\2\0\0\0\0", 16), true,
       damaged + u"4番の変数の記録の 8 バイト目からの変数名に、文字として読めないバイトがあります）"},
      {"a name holding a control character", nullptr, std::string("K\x1b[0m\0\1\0\0\0\0", 11), true,
       damaged + u"4番の変数の記録の 1 バイト目からの変数名に、制御文字があります）"},
      {"a name longer than any script's", nullptr, std::string(1024, 'K') + std::string("\0\1\0\0\0\0", 6), true,
       damaged + u"4番の変数の記録の 1 バイト目からの変数名が 1023 バイトを超えています）"},
  };
  // Random bytes in place of the variables: a few small blobs and one of 50 MB.
  for (const auto& [seed, size] :
       {std::pair{1u, size_t(3000)}, {2u, size_t(3000)}, {3u, size_t(100)}, {4u, size_t(50) << 20}})
    cases.push_back({"random bytes, seed " + std::to_string(seed), nullptr, RandomBytes(seed, size), true,
                     damaged + u"4番の変数の記録", true});
  SaveStore store(folder, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteSlot(4);
    if (c.sql || c.variables) SaveNumbered(4, 1);
    if (c.sql) Change(std::string(c.sql) + " WHERE number=4;");
    if (c.variables) ChangeBlob("UPDATE entry SET value_data=? WHERE number=4;", *c.variables);
    stack.backend->hboxes->Clear();
    g_Variables.Clear();
    g_Variables.Set(u"KEEP", 1);
    g_StartPage = 9;
    EXPECT_THROW(LoadSlot(4), ExceptionHandle);
    // The quick load and the dialogs read the slot before the load is asked for; the run that
    // loads reads it again when nothing is held.
    EXPECT_FALSE(store.ReadSlotForLoad(4));
    EXPECT_FALSE(store.LoadSlot(4));
    EXPECT_EQ(Var(u"KEEP"), 1);
    EXPECT_EQ(g_Variables.Count(), 1u) << "no variable of the slot is set";
    EXPECT_EQ(g_StartPage, 9);
    SAVEHEADER h;
    if (c.headerReads) {
      ReadSlotHeader(4, &h);
      EXPECT_STREQ(h.m_Comment, "1");
    } else {
      EXPECT_THROW(ReadSlotHeader(4, &h), ExceptionHandle);
    }
    ASSERT_EQ(Boxes().size(), 2u);
    for (const platform::MessageBoxRequest& box : Boxes()) {
      EXPECT_EQ(box.caption, u"エラー");
      const std::u16string expected = u"4番のデータをロードできませんでした。\n\n詳細: " + c.detail;
      if (c.detailStartsOnly)
        EXPECT_EQ(box.text.rfind(expected, 0), 0u) << platform::WideToUtf8(box.text);
      else
        EXPECT_EQ(box.text, expected) << platform::WideToUtf8(box.text);
    }
  }
  // A NULL variable blob is a slot saved without variables, and loads.
  SaveNumbered(4, 1);
  Change("UPDATE entry SET value_data=NULL WHERE number=4;");
  LoadSlot(4);
  EXPECT_EQ(Var(u"KEEP"), INT32_MIN);
  EXPECT_EQ(g_SavedVariables.Count(), 0u);
}

// Every kind of name the game sets comes back from a save: a script's identifiers (the longest as
// the reader cuts it, a number as a name) and names typed into the debug window, Japanese or
// holding characters Shift-JIS lacks (saved as '?').
TEST_F(SaveSlots, EveryNameTheGameWritesLoadsBack) {
  scripttest::ExecuteAll(
      Compile(u".PST " + std::u16string(2000, u'q') + u" = 1\n.PST 7 = 2\n.PST Ab_@9 = 3\n.PST z = 4\n"));
  ASSERT_EQ(Var(std::u16string(kVariableNameLimit, u'Q')), 1) << "the reader cuts an identifier to the limit";
  // The debug window's edit gives at most 30 characters.
  for (const char16_t* typed :
       {u"ルート分岐の最後の選択で記録する値の名前を三十文字", u"①ⅰ纊ｱｲｳ・〜", u"café 😀", u"lower"})
    g_Variables.Set(typed, 5);
  SnapshotVariables();
  std::vector<SavedVariable> saved;
  for (const auto& [hash, v] : g_SavedVariables) {
    (void)hash;
    saved.emplace_back(WideToSjis(std::u16string_view(v->m_Name.c())), v->m_Value);
  }
  SaveSlot(5, "");
  g_Variables.Clear();
  g_SavedVariables.Clear();
  LoadSlot(5);
  EXPECT_TRUE(Boxes().empty());
  std::vector<SavedVariable> loaded;
  for (const auto& [hash, v] : g_Variables) {
    (void)hash;
    loaded.emplace_back(WideToSjis(std::u16string_view(v->m_Name.c())), v->m_Value);
  }
  // By name: a character Shift-JIS holds under another code ('〜') comes back as that code's, and
  // its hash, which orders the table, changes with it.
  std::sort(saved.begin(), saved.end());
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, saved);
  EXPECT_EQ(loaded.size(), 8u);
  EXPECT_EQ(Var(u"caf? ?"), 5);
}

// A load reads the slot whole before it is asked for, and the run that loads restores what was
// read, whatever the file holds by then; a slot that cannot be read is told in a box and nothing
// changes.
TEST_F(SaveSlots, ALoadRestoresTheRecordReadBeforeItWasAskedFor) {
  SaveStore store(folder, nullptr);
  TextScript::g_CurrentPage = 2;
  SaveNumbered(4, 1);
  ASSERT_TRUE(store.ReadSlotForLoad(4));
  DeleteSlot(4);  // gone from the file once it was read
  g_Variables.Set(u"N", 99);
  ASSERT_TRUE(store.LoadSlot(4));
  EXPECT_EQ(Var(u"N"), 1);
  EXPECT_EQ(g_StartPage, 2);
  EXPECT_TRUE(Boxes().empty());

  // Nothing is held any more: the slot is read now, and it is gone.
  g_Variables.Set(u"N", 5);
  EXPECT_FALSE(store.LoadSlot(4));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text.rfind(u"4番のデータをロードできませんでした。\n\n詳細: セーブデータがありません", 0), 0u)
      << platform::WideToUtf8(Boxes()[0].text);
  EXPECT_EQ(Var(u"N"), 5);

  // A damaged record, and a page the running scenario does not have, are told before the load is
  // asked for; what was held before is let go.
  SaveNumbered(5, 2);
  ASSERT_TRUE(store.ReadSlotForLoad(5));
  SaveNumbered(6, 3);
  Change("UPDATE entry SET header=x'00' WHERE number=6;");
  EXPECT_FALSE(store.ReadSlotForLoad(6));
  Compile(u"あ\n\nい\n\n");  // pages 1 and 2 (and a third without a statement after it)
  g_pCurrentGroup = group.get();
  TextScript::g_CurrentPage = 9;
  SaveNumbered(7, 4);
  EXPECT_FALSE(store.ReadSlotForLoad(7));
  g_pCurrentGroup = nullptr;
  ASSERT_EQ(Boxes().size(), 3u);
  EXPECT_NE(Boxes()[1].text.find(u"セーブデータが壊れています"), std::u16string::npos);
  EXPECT_NE(Boxes()[2].text.find(u"再開できるページが見つかりません（ページ番号 9）"), std::u16string::npos);
  EXPECT_FALSE(store.LoadSlot(6));
  EXPECT_EQ(Var(u"N"), 5);
}

TEST_F(SaveSlots, TheQuickSaveRingKeepsTheNineNewestFrom91) {
  SaveNumbered(5, 500);  // a slot below the ring is never touched
  struct Step {
    int saves;                 // quick saves so far
    std::vector<int> numbers;  // the rows afterwards
    int32_t newest;
  };
  const Step steps[] = {
      {1, {5, 91}, 90},
      {9, {5, 91, 92, 93, 94, 95, 96, 97, 98, 99}, 90},
      {12, {5, 91, 92, 93, 94, 95, 96, 97, 98, 99}, 90},
  };
  EXPECT_EQ(NewestQuickSaveSlot(), -1);
  int done = 0;
  for (const Step& step : steps) {
    for (; done < step.saves; ++done) {
      g_SavedVariables.Clear();
      g_SavedVariables.Set(u"N", done + 1);
      ASSERT_EQ(QuickSave(), 1);
      EXPECT_EQ(NewestQuickSaveSlot(), 90) << "after quick save " << done + 1;
    }
    EXPECT_EQ(Numbers(), step.numbers) << "after " << step.saves << " quick saves";
    EXPECT_EQ(NewestQuickSaveSlot(), step.newest);
    // The newest is 91, the oldest kept the highest number.
    for (int slot = 91; slot <= 99; ++slot) {
      if (!SlotExists(slot)) continue;
      LoadSlot(slot);
      EXPECT_EQ(Var(u"N"), step.saves - (slot - 91)) << "slot " << slot;
    }
  }
  EXPECT_EQ(NumberIn(5), 500);

  // With only 95 occupied the newest quick save is index 94.
  for (int slot = 91; slot <= 99; ++slot)
    if (slot != 95) DeleteSlot(slot);
  EXPECT_EQ(NewestQuickSaveSlot(), 94);
}

TEST_F(SaveSlots, TheSlotListShowsMarkTimeAndCommentOrDashes) {
  SaveSlot(2, "comment");
  SAVEHEADER h;
  ReadSlotHeader(2, &h);
  platform::DialogTemplate dialog;
  dialog.controls.push_back(ListBox(1021));
  platform::DialogState list(dialog);
  FillSlotList(list, 1021, 8, 1);
  ASSERT_EQ(list.LineCount(1021), 8);
  EXPECT_EQ(list.GetLine(1021, 6), u" 07 ----/--/-- --:--:-- --------------------------------");
  const SYSTEMTIME& t = h.m_Time;
  EXPECT_EQ(list.GetLine(1021, 1), FormatWide(u">02 %04d/%02d/%02d %02d:%02d:%02d comment                        ",
                                              t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond));
  EXPECT_GE(t.wYear, 2020);
}

// The thumbnail: from "thumb/" and the background's first three characters, else the background.
class SaveThumbnails : public SaveSlots {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::EnsureFolder(folder + u"/data/thumb"));
    testutil::PngSpec png;
    png.width = 4;
    png.height = 3;
    png.rows.assign(4 * 3 * 3, 0);
    for (size_t i = 0; i < png.rows.size(); i += 3) png.rows[i] = 0xFF;  // red
    const testutil::Bytes bytes = testutil::EncodePng(png);
    ASSERT_TRUE(platform::WriteWholeFileAtomic(folder + u"/data/thumb/BG0.png", bytes.data(), bytes.size()));
    archive.Attach(OpenDirArchive(folder + u"/data"));
    ASSERT_TRUE(archive);
    SetThumbnailArchive(archive.Get());
  }
  void TearDown() override {
    SetThumbnailArchive(nullptr);
    if (g_BackgroundSurface) g_BackgroundSurface->Release();
    g_BackgroundSurface = nullptr;
  }
  // The thumbnail of the slot: its header and its first pixel (B, G, R).
  std::pair<DxDraw::DibHeader, uint32_t> Thumb(int32_t slot) {
    std::vector<uint8_t> t(kThumbnailSize);
    EXPECT_TRUE(ReadSlotThumbnail(slot, t.data()));
    DxDraw::DibHeader h;
    DxDraw::ReadDibHeader(t.data(), t.size(), h);
    return {h, LoadLE32(t.data() + 40) & 0xFFFFFF};
  }
  ComRef<IArchive> archive;
};

TEST_F(SaveThumbnails, ComeFromTheThumbPictureElseTheBackgroundElseNone) {
  SaveSlot(1, "");
  EXPECT_EQ(Thumb(1).first.size, 0u) << "no scene, no thumbnail";

  g_BackgroundSurface = static_cast<DxDraw::DxSurface32*>(DxDraw::CreateSurface(32));
  g_BackgroundSurface->Create(800, 600);
  g_BackgroundSurface->Fill(nullptr, 0x0000FF, 255);  // blue
  SetSceneState(SCENE_BACKGROUND, SCENE_BG_PICTURE, u"BG01");
  SaveSlot(2, "");
  const auto [header, pixel] = Thumb(2);
  EXPECT_EQ(header.size, 40u);
  EXPECT_EQ(header.width, kThumbnailWidth);
  EXPECT_EQ(header.height < 0 ? -header.height : header.height, kThumbnailHeight);
  EXPECT_EQ(header.bitCount, 32);
  EXPECT_EQ(pixel, 0xFF0000u) << "the red thumb/BG0.png, stretched";

  SetSceneState(SCENE_BACKGROUND, SCENE_BG_PICTURE, u"XY1");
  SaveSlot(3, "");
  EXPECT_EQ(Thumb(3).second, 0x0000FFu) << "no thumb/XY1: the background";
  SetSceneState(SCENE_BACKGROUND, SCENE_BG_WHITE, nullptr);
  SaveSlot(4, "");
  EXPECT_EQ(Thumb(4).second, 0x0000FFu) << "a plain background is never looked up";
}

TEST_F(SaveSlots, GlobalDataSurvivesARestart) {
  ScriptStateGroup_App group(table);
  std::memcpy(g_FamilyName, u"初期", 6);
  LoadGlobalData(&group);  // a first start: the file is made with the current state
  EXPECT_EQ(Query("SELECT length(value_bin) FROM global WHERE name='COMMON';").at(0), "2308");
  EXPECT_EQ(Query("SELECT value_bin FROM global WHERE name='SCENE';").at(0), std::string(1, '\0'));

  std::memcpy(g_FamilyName, u"宮坂", 6);
  std::memcpy(g_GivenName, u"透", 4);
  g_LastSaveSlot = 12;
  MarkPageRead(0);
  MarkPageRead(16382);
  SetPrologueSeen();
  group.m_RecordedNames = {u"SC01", u"回想"};
  g_AlbumNames->push_back("BG0");
  SaveGlobalData(&group);

  // A restart: everything in memory is as at start-up.
  ResetGlobalData();
  ClearSceneList(&group);
  g_AlbumNames = std::make_unique<std::vector<std::string>>();
  LoadGlobalData(&group);
  EXPECT_EQ(std::u16string(g_FamilyName), u"宮坂");
  EXPECT_EQ(std::u16string(g_GivenName), u"透");
  EXPECT_EQ(g_LastSaveSlot, 12);
  EXPECT_TRUE(IsPageRead(0));
  EXPECT_TRUE(IsPageRead(16382));
  EXPECT_FALSE(IsPageRead(1));
  EXPECT_TRUE(IsPrologueSeen());
  EXPECT_EQ(group.m_RecordedNames, (std::vector<std::u16string>{u"SC01", u"回想"}));
  EXPECT_EQ(*g_AlbumNames, std::vector<std::string>{"BG0"});

  // A COMMON record too short for any field gives the initial values.
  Change("UPDATE global SET value_bin=x'0102' WHERE name='COMMON';");
  ResetGlobalData();
  g_LastSaveSlot = 3;
  LoadGlobalData(&group);
  EXPECT_EQ(g_LastSaveSlot, -1);
  EXPECT_FALSE(IsPageRead(0));
}

}  // namespace
