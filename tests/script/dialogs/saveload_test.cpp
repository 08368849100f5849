// The save and load dialog on the scripted host: the list, the comment, the thumbnail, save,
// load, delete and the comment change, and what a failing store does to each.
#include <gtest/gtest.h>

#include <string>

#include "dialogfixture.h"
#include "lib/sjis.h"
#include "platform/utf.h"

namespace {

using namespace dialogtest;
using platform::DialogState;
using platform::MsgResult;

std::string U8(const std::u16string& s) {
  return platform::WideToUtf8(s);
}

class SaveLoadDialogTest : public DialogTest {
 protected:
  // The thumbnail's pixel at (x, y) as 0x00RRGGBB.
  static uint32_t ThumbnailAt(const DialogState& d, int32_t x, int32_t y) {
    // Reads the picture the dialog gave the control: 3 bytes per pixel in blue, green, red order,
    // 140 pixels to a row. A missing control or a picture of another size gives 0xFFFFFFFF, which
    // matches no expected colour.
    const platform::ControlState* c = d.Find(IDC_THUMBNAIL);
    if (!c || c->pictureWidth != 140 || c->pictureHeight != 105) return 0xFFFFFFFF;
    const uint8_t* p = c->picture.data() + (size_t(y) * 140 + size_t(x)) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

TEST_F(SaveLoadDialogTest, SaveModeOpensOnTheLastSlotWithItsLinesCommentAndThumbnail) {
  store.Put(3, WideToSjis(u"森の入口"), 0x336699);
  // g_LastSaveSlot is a row index, so 2 is slot 3, the slot just put. The list opens with that row
  // selected and marked.
  g_LastSaveSlot = 2;
  Script({});
  EXPECT_EQ(SaveLoadDialog(SAVELOAD_SAVE), -1) << "the script's end presses Cancel";
  const DialogState& d = Closed();
  EXPECT_EQ(d.Caption(), u"セーブ");
  EXPECT_FALSE(d.IsShown(IDC_SETCOMMENT)) << "no comment change in save mode";
  EXPECT_EQ(d.GetText(platform::kIdOk), u"セーブ");
  ASSERT_EQ(d.LineCount(IDC_SLOTLIST), 99);
  // Row 2 holds slot 3 with the mark, the fixed date and the comment, padded to the field's width.
  EXPECT_EQ(U8(d.GetLine(IDC_SLOTLIST, 2)), ">03 2026/12/10 23:59:58 森の入口                       ");
  // An empty slot's line keeps the same columns, with dashes in place of the date and comment.
  EXPECT_EQ(U8(d.GetLine(IDC_SLOTLIST, 6)), " 07 ----/--/-- --:--:-- --------------------------------");
  EXPECT_EQ(d.GetSelection(IDC_SLOTLIST), 2);
  EXPECT_EQ(d.GetFocus(), uint32_t(IDC_SLOTLIST));
  EXPECT_EQ(d.GetText(IDC_COMMENT), u"森の入口");
  EXPECT_EQ(ThumbnailAt(d, 0, 0), 0x336699u);
  EXPECT_EQ(ThumbnailAt(d, 139, 104), 0x336699u);
  EXPECT_TRUE(d.IsEnabled(platform::kIdOk)) << "an empty slot can be saved into";
}

TEST_F(SaveLoadDialogTest, SavingIntoAnEmptySlotAsksNothingAndTheNextOpeningOffersIt) {
  // Row 4 is slot 5, which the store log records as "SaveSlot 5".
  Script({Choose(IDC_SLOTLIST, 4), Inspect([](const DialogState& d) {
            EXPECT_EQ(d.GetText(IDC_COMMENT), u"") << "an empty slot has no comment";
            EXPECT_EQ(ThumbnailAt(d, 70, 50), 0x808080u) << "and the grey picture";
          }),
          Type(IDC_COMMENT, u"湖畔にて"), Click(platform::kIdOk)});
  EXPECT_EQ(SaveLoadDialog(SAVELOAD_SAVE), 4);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(store.savedComments.size(), 1u);
  EXPECT_EQ(store.savedComments[0], WideToSjis(u"湖畔にて"));
  EXPECT_TRUE(Has(store.calls, "SaveSlot 5"));
  // Set to the row index, so the next opening selects and marks that row, even in load mode.
  EXPECT_EQ(g_LastSaveSlot, 4);

  Script({});
  SaveLoadDialog(SAVELOAD_LOAD);
  EXPECT_EQ(Closed().GetSelection(IDC_SLOTLIST), 4);
  EXPECT_EQ(U8(Closed().GetLine(IDC_SLOTLIST, 4)).substr(0, 3), ">05");
  EXPECT_EQ(ThumbnailAt(Closed(), 1, 1), store.saveColour) << "the new save's own thumbnail";
}

TEST_F(SaveLoadDialogTest, SavingOverAUsedSlotAsksAndNoKeepsTheDialogOpen) {
  store.Put(3, "old");
  g_LastSaveSlot = 2;
  // Two answers in order: the first overwrite question gets No, the second Yes.
  Answer(MsgResult::No);
  Answer(MsgResult::Yes);
  Script({Type(IDC_COMMENT, u"new"), Click(platform::kIdOk), Inspect([&](const DialogState& d) {
            EXPECT_FALSE(d.Ended()) << "No keeps the dialog open";
            EXPECT_TRUE(store.savedComments.empty()) << "and writes nothing";
          }),
          Click(platform::kIdOk)});
  // Returns the row index 2, that of slot 3.
  EXPECT_EQ(SaveLoadDialog(SAVELOAD_SAVE), 2);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].text, u"3番のデータに上書きしてもよろしいですか？");
  EXPECT_EQ(Boxes()[0].caption, u"上書き");
  EXPECT_EQ(Boxes()[0].buttons, platform::MsgButtons::YesNo);
  EXPECT_EQ(Boxes()[0].icon, platform::MsgIcon::Question);
  ASSERT_EQ(store.savedComments.size(), 1u);
  EXPECT_EQ(store.savedComments[0], "new");
}

// A comment of 32 characters can be 64 bytes; the store gets at most 32, cut between characters.
TEST_F(SaveLoadDialogTest, LongJapaneseCommentsAreCutTo32BytesOnBothPaths) {
  const std::u16string kanji = u"春夏秋冬東西南北上下左右前後内外朝昼夕夜月火水木金土日年山川海空";
  ASSERT_EQ(kanji.size(), 32u);
  struct Case {
    std::u16string typed;
    std::u16string stored;
  };
  // Each kanji takes 2 bytes in Shift-JIS, so 16 fill 32. With "a" first, 31 bytes remain, which
  // hold 15 kanji and leave one byte spare rather than half a character. Five half-width kana take
  // a byte each, leaving 27 bytes for 13 kanji.
  const Case cases[] = {
      {kanji, kanji.substr(0, 16)},
      {u"a" + kanji.substr(0, 31), u"a" + kanji.substr(0, 15)},
      {u"ｱｲｳｴｵ" + kanji.substr(0, 27), u"ｱｲｳｴｵ" + kanji.substr(0, 13)},
      {u"short", u"short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.typed));
    store.savedComments.clear();
    store.setComments.clear();
    // Emptying the store means the save goes into an empty slot and asks no overwrite question.
    store.slots.clear();
    Script({Choose(IDC_SLOTLIST, 0), Type(IDC_COMMENT, c.typed), Click(platform::kIdOk)});
    ASSERT_EQ(SaveLoadDialog(SAVELOAD_SAVE), 0);
    ASSERT_EQ(store.savedComments.size(), 1u);
    EXPECT_LE(store.savedComments[0].size(), kCommentBytes);
    EXPECT_EQ(SjisToWide(store.savedComments[0]), c.stored) << "the save path";

    // The same text on the second path: the comment button in load mode, on the slot that was just
    // saved.
    Script({Choose(IDC_SLOTLIST, 0), Type(IDC_COMMENT, c.typed), Click(IDC_SETCOMMENT)});
    SaveLoadDialog(SAVELOAD_LOAD);
    ASSERT_EQ(store.setComments.size(), 1u);
    EXPECT_LE(store.setComments[0].size(), kCommentBytes);
    EXPECT_EQ(SjisToWide(store.setComments[0]), c.stored) << "the comment change";
    EXPECT_EQ(Closed().GetText(IDC_COMMENT), c.stored) << "the list is read again";
  }
}

// The edit itself holds what the store keeps: 32 bytes of Shift-JIS, whole characters, and only
// characters that Shift-JIS has.
TEST_F(SaveLoadDialogTest, TheCommentEditHoldsWhatAShiftJisCommentCan) {
  const std::u16string kanji = u"春夏秋冬東西南北上下左右前後内外朝昼夕夜月火水木金土日年山川海空";
  struct Case {
    std::u16string typed;
    std::u16string kept;
  };
  // The edit cuts as it is typed into. "ｱｲｳ" takes 3 bytes and leaves 29, room for 14 kanji, and
  // 40 x's are cut to 32. Characters Shift-JIS cannot hold are dropped rather than counted.
  const Case cases[] = {
      {kanji, kanji.substr(0, 16)},
      {u"a" + kanji, u"a" + kanji.substr(0, 15)},
      {u"ｱｲｳ" + kanji, u"ｱｲｳ" + kanji.substr(0, 14)},
      {u"湖\U0001F600畔丂に", u"湖畔に"},  // an emoji and a kanji outside code page 932
      {std::u16string(40, u'x'), std::u16string(32, u'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.typed));
    // No closing action: the end of the script closes the dialog after the Inspect.
    Script({Type(IDC_COMMENT, c.typed), Inspect([&](const DialogState& d) {
              EXPECT_EQ(U8(d.GetText(IDC_COMMENT)), U8(c.kept)) << "what the edit shows";
            })});
    SaveLoadDialog(SAVELOAD_SAVE);
  }
}

TEST_F(SaveLoadDialogTest, LoadModeOffersOnlyUsedSlots) {
  store.Put(2, "two");
  // Row 0 is slot 1, which is empty. Enter there, and a double-click on row 5 (slot 6, also
  // empty), both leave the dialog open.
  Script({Choose(IDC_SLOTLIST, 0), Inspect([](const DialogState& d) {
            EXPECT_EQ(d.Caption(), u"ロード");
            EXPECT_TRUE(d.IsShown(IDC_SETCOMMENT));
            for (uint32_t id : {uint32_t(platform::kIdOk), uint32_t(IDC_SETCOMMENT), uint32_t(IDC_DELETE)})
              EXPECT_FALSE(d.IsEnabled(id)) << id << " is greyed on an empty slot";
          }),
          Enter(), DoubleClick(IDC_SLOTLIST, 5),
          Inspect([](const DialogState& d) { EXPECT_FALSE(d.Ended()) << "an empty slot cannot be loaded"; }),
          Choose(IDC_SLOTLIST, 1), Inspect([](const DialogState& d) {
            for (uint32_t id : {uint32_t(platform::kIdOk), uint32_t(IDC_SETCOMMENT), uint32_t(IDC_DELETE)})
              EXPECT_TRUE(d.IsEnabled(id)) << id;
            EXPECT_EQ(d.GetText(IDC_COMMENT), u"two");
          }),
          Click(platform::kIdOk)});
  // Row 1 is slot 2, the only used slot.
  EXPECT_EQ(SaveLoadDialog(SAVELOAD_LOAD), 1);
  EXPECT_TRUE(store.savedComments.empty());

  Script({DoubleClick(IDC_SLOTLIST, 1)});
  EXPECT_EQ(SaveLoadDialog(SAVELOAD_LOAD), 1) << "a double-click loads";
  EXPECT_EQ(g_LastSaveSlot, -1) << "loading does not move the offered slot";
}

TEST_F(SaveLoadDialogTest, EnterInTheCommentStoresItAndDoesNotLoad) {
  store.Put(2, "two");
  // Row 1 is selected at opening, so the typed comment goes to slot 2.
  g_LastSaveSlot = 1;
  Script({Type(IDC_COMMENT, u"書き直し"), Enter(), Inspect([](const DialogState& d) {
            EXPECT_FALSE(d.Ended());
            EXPECT_EQ(d.GetFocus(), uint32_t(IDC_SLOTLIST)) << "the focus goes back to the list";
            // The list line is ASCII up to column 24, where the comment begins; the four
            // characters are 12 bytes in UTF-8.
            EXPECT_EQ(U8(d.GetLine(IDC_SLOTLIST, 1)).substr(24, 12), "書き直し");
          }),
          Enter()});
  EXPECT_EQ(SaveLoadDialog(SAVELOAD_LOAD), 1) << "Enter from the list loads";
  ASSERT_EQ(store.setComments.size(), 1u);
  EXPECT_EQ(SjisToWide(CommentOf(store.slots[2].header)), u"書き直し");
}

TEST_F(SaveLoadDialogTest, DeleteAsksAndEmptiesTheSlot) {
  store.Put(4, "four");
  store.Put(5, "five");
  // Row 3 is slot 4. The first delete is answered No and the second Yes; the third click comes
  // with the button greyed, so no third box is shown.
  g_LastSaveSlot = 3;
  Answer(MsgResult::No);
  Answer(MsgResult::Yes);
  Script({Click(IDC_DELETE), Inspect([&](const DialogState&) { EXPECT_EQ(store.slots.count(4), 1u); }),
          Click(IDC_DELETE), Inspect([](const DialogState& d) {
            EXPECT_EQ(U8(d.GetLine(IDC_SLOTLIST, 3)).substr(4, 10), "----/--/--");
            EXPECT_EQ(d.GetSelection(IDC_SLOTLIST), 3) << "the same line stays selected";
            EXPECT_EQ(U8(d.GetLine(IDC_SLOTLIST, 3)).substr(0, 1), ">") << "the mark stays on the last saved slot";
            EXPECT_FALSE(d.IsEnabled(platform::kIdOk));
            EXPECT_EQ(d.GetText(IDC_COMMENT), u"");
          }),
          Click(IDC_DELETE)});
  SaveLoadDialog(SAVELOAD_LOAD);
  ASSERT_EQ(Boxes().size(), 2u) << "the greyed button asks nothing more";
  EXPECT_EQ(Boxes()[0].text, u"4番のデータを削除してもよろしいですか？");
  EXPECT_EQ(Boxes()[0].caption, u"削除");
  EXPECT_EQ(store.slots.count(4), 0u);
  EXPECT_EQ(store.slots.count(5), 1u);
}

TEST_F(SaveLoadDialogTest, OnlyTheHeaderASaveWritesGivesAThumbnail) {
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    bool shown;
  };
  std::vector<uint8_t> zeroSize = MemorySlotStore::Thumbnail(0x112233);
  zeroSize[0] = 0;
  std::vector<uint8_t> bottomUp = MemorySlotStore::Thumbnail(0x112233);
  // Only a 140 by 105, 32-bit header shows the colour, with a negative height for top-down rows.
  // Every other record here, the all-zero one included, gives the grey picture.
  const Case cases[] = {
      {"a save's header", bottomUp, true},
      {"top-down rows", MemorySlotStore::Thumbnail(0x112233, 140, -105), true},
      {"no thumbnail (size 0)", zeroSize, false},
      {"narrower", MemorySlotStore::Thumbnail(0x112233, 139, 105), false},
      {"taller", MemorySlotStore::Thumbnail(0x112233, 140, 106), false},
      {"24 bits", MemorySlotStore::Thumbnail(0x112233, 140, 105, 24), false},
      {"a huge size", MemorySlotStore::Thumbnail(0x112233, 100000, 100000), false},
      {"all zero", std::vector<uint8_t>(kThumbnailRecordSize), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Put resets slot 1 each round before its thumbnail record is replaced.
    store.Put(1, "x").thumbnail = c.record;
    // Row 0 is selected, so slot 1's picture is shown at opening.
    g_LastSaveSlot = 0;
    Script({});
    SaveLoadDialog(SAVELOAD_LOAD);
    EXPECT_EQ(ThumbnailAt(Closed(), 10, 10), c.shown ? 0x112233u : 0x808080u);
  }
}

TEST_F(SaveLoadDialogTest, ACommentWithoutTerminatorIsReadWithinItsField) {
  SAVEHEADER& h = store.Put(1, "").header;
  // All 36 bytes are filled, so the field has no terminating zero.
  std::fill(std::begin(h.m_Comment), std::end(h.m_Comment), 'Z');
  g_LastSaveSlot = 0;
  Script({});
  SaveLoadDialog(SAVELOAD_LOAD);
  // Reading stops at the end of the field, giving exactly 36 characters.
  EXPECT_EQ(Closed().GetText(IDC_COMMENT), std::u16string(36, u'Z'));
  // From column 24 the line holds those 36 characters and then one padding space.
  EXPECT_EQ(Closed().GetLine(IDC_SLOTLIST, 0).substr(24), std::u16string(36, u'Z') + u" ");
}

TEST_F(SaveLoadDialogTest, WithoutASelectionTheButtonsDoNothing) {
  store.Put(1, "one");
  // -1 selects nothing; 99 is one past the last row (rows 0 to 98), and 5000 is far outside. In
  // none of these is a row selected.
  for (int32_t offered : {-1, 99, 5000}) {
    SCOPED_TRACE(offered);
    g_LastSaveSlot = offered;
    store.calls.clear();
    Script({Inspect([](const DialogState& d) { EXPECT_EQ(d.GetSelection(IDC_SLOTLIST), -1); }), Click(platform::kIdOk),
            Click(IDC_DELETE), Inspect([](const DialogState& d) { EXPECT_FALSE(d.Ended()); })});
    EXPECT_EQ(SaveLoadDialog(SAVELOAD_SAVE), -1);
    EXPECT_TRUE(Boxes().empty());
    // rfind with position 0 tests for a prefix, so no logged call may start with SaveSlot.
    for (const std::string& call : store.calls) EXPECT_EQ(call.rfind("SaveSlot", 0), std::string::npos);
  }
}

// Each failing store call is told once in an "エラー" box, what was not done first and the
// store's text as its detail; the dialog stays open with the list read again, and nothing else is
// lost. A load reads the slot whole before the dialog closes, so a slot that cannot be read keeps
// the dialog (and the game behind it) where it was.
TEST_F(SaveLoadDialogTest, AFailingStoreCallIsShownAndTheDialogStaysOpen) {
  struct Case {
    const char* op;
    int32_t mode;
    int32_t line;                 // chosen while the store still works
    std::vector<Action> actions;  // done while op fails
    std::u16string told;          // the box's first line
  };
  const Case cases[] = {
      {"SaveSlot",
       SAVELOAD_SAVE,
       6,
       {Type(IDC_COMMENT, u"x"), Click(platform::kIdOk)},
       u"7番にセーブできませんでした。セーブデータは作られていません。"},
      {"SaveSlot",
       SAVELOAD_SAVE,
       1,
       {Click(platform::kIdOk)},
       u"2番にセーブできませんでした。セーブデータは作られていません。"},
      {"SetComment",
       SAVELOAD_LOAD,
       1,
       {Type(IDC_COMMENT, u"x"), Click(IDC_SETCOMMENT)},
       u"2番のコメントを変更できませんでした。"},
      {"DeleteSlot",
       SAVELOAD_LOAD,
       1,
       {Click(IDC_DELETE)},
       u"2番のデータを削除できませんでした。データはそのまま残っています。"},
      {"ReadSlotForLoad", SAVELOAD_LOAD, 1, {Click(platform::kIdOk)}, u"2番のデータをロードできませんでした。"},
      {"SlotExists", SAVELOAD_LOAD, 1, {DoubleClick(IDC_SLOTLIST, 1)}, u"2番のデータをロードできませんでした。"},
      {"FillSlotList", SAVELOAD_LOAD, 1, {Click(IDC_SETCOMMENT)}, u"セーブデータの一覧を読めませんでした。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    store.slots.clear();
    store.Put(2, "two");
    store.Put(9, "nine");
    store.savedComments.clear();
    store.failing.clear();
    backend->hboxes->Clear();
    Answer(MsgResult::Yes);  // the question before an overwrite or a delete
    g_LastSaveSlot = 8;
    std::vector<Action> actions{Choose(IDC_SLOTLIST, c.line),
                                Inspect([&](const DialogState&) { store.failing = {c.op}; })};
    actions.insert(actions.end(), c.actions.begin(), c.actions.end());
    actions.push_back(Inspect([&](const DialogState& d) {
      EXPECT_FALSE(d.Ended()) << "the dialog stays open";
      store.failing.clear();
    }));
    // Choosing the line again shows the store as it is now.
    actions.push_back(Choose(IDC_SLOTLIST, 3));
    actions.push_back(Choose(IDC_SLOTLIST, 1));
    // Slot 2 still shows "two" when chosen again, so the failure changed nothing in the store.
    actions.push_back(Inspect([&](const DialogState& d) { EXPECT_EQ(d.GetText(IDC_COMMENT), u"two"); }));
    Script(std::move(actions));
    const int32_t result = SaveLoadDialog(c.mode);
    EXPECT_EQ(result, -1) << "no slot was chosen, so the menu shows no notice";
    EXPECT_EQ(g_LastSaveSlot, 8);
    const platform::MessageBoxRequest* error = nullptr;
    int errors = 0;
    for (const auto& box : Boxes())
      if (box.caption == u"エラー") error = &box, ++errors;
    ASSERT_EQ(errors, 1) << "one box for one failure";
    // The box text is the case's line, a fixed line for the failed disk access, a blank line, and
    // the store's text after the detail label.
    EXPECT_EQ(error->text, c.told + u"\nディスクの読み書きに失敗しました。\n\n詳細: disk I/O error");
    EXPECT_EQ(store.slots.count(2), 1u);
    EXPECT_EQ(store.slots.count(9), 1u) << "no other slot is lost";
    EXPECT_EQ(SjisToWide(CommentOf(store.slots[2].header)), u"two");
  }
}

TEST_F(SaveLoadDialogTest, AListThatCannotBeFilledIsShownOnceAtOpening) {
  store.failing = {"FillSlotList"};
  // The Inspect runs with the dialog open, so a list that cannot be filled does not stop the
  // dialog from opening.
  Script({Inspect([](const DialogState& d) { EXPECT_FALSE(d.Ended()); })});
  EXPECT_EQ(SaveLoadDialog(SAVELOAD_SAVE), -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, u"エラー");
}

TEST_F(SaveLoadDialogTest, AFailedSaveReadsTheListAgain) {
  g_LastSaveSlot = 0;
  // The failure is switched on and the log cleared after opening, so calls holds only what the OK
  // click did. That is the existence check for slot 1, the failed save, and then a fresh fill of
  // all 99 rows.
  Script({Inspect([&](const DialogState&) {
            store.failing = {"SaveSlot"};
            store.calls.clear();
          }),
          Click(platform::kIdOk)});
  SaveLoadDialog(SAVELOAD_SAVE);
  ASSERT_GE(store.calls.size(), 2u);
  EXPECT_EQ(store.calls[0], "SlotExists 1");
  EXPECT_EQ(store.calls[1], "SaveSlot 1");
  EXPECT_TRUE(Has(store.calls, "FillSlotList 99")) << "after the failure the list is filled again";
}

}  // namespace
