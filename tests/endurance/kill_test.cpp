// The game killed inside its third quick save, at the pause point inside the save and at random
// moments in it, then started again: every earlier save loads and the file is sound. The game
// killed inside the global write at a run's end, fifty times: no read flag is lost. And the store
// killed inside the salvage of a damaged file, at each of its steps and at random moments: the
// next start keeps every slot a whole salvage keeps, one copy of the damaged file and no leftover.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "lib/sjis.h"
#include "pilot.h"
#include "script/dialogs/templates.h"
#include "script/save/options.h"
#include "script/save/slots.h"
#include "tests/script/save/numberedsaves.h"

namespace {

namespace fs = std::filesystem;
using endurance::ButtonPoint;
using endurance::CurrentStatement;
using endurance::StartRig;
using platform::headless::DialogAction;

// Counts the page waits from the start and calls the handler on each, a few frames into it, for
// the frames that follow; a choice takes its first option.
class PageWalker {
 public:
  explicit PageWalker(StartRig& rig) : m_Rig(rig) {}
  // The nth page wait from 1; the handler may act over the frames that follow (frame from 0) and
  // answers for how many frames the page is held before the click that goes on.
  std::function<int(int page, int frame)> onPage;
  void Frame() {
    m_Audio.Frame();
    if (StartRig::AtTitle()) return m_Rig.ClickNewGame();
    if (!g_SceneRoot) return;
    const int statement = CurrentStatement();
    m_Step = statement == m_LastStatement ? m_Step + 1 : 0;
    m_LastStatement = statement;
    if (statement == TextScript::STMT_SEL) m_Rig.ClickAt(endurance::ChoicePoint(0), m_Step % 30);
    if (statement != TextScript::STMT_PAGE) return;
    if (m_Step == 0) ++m_Pages;
    if (m_Step < 10) return;
    if (m_Step == 10) m_Hold = 10;
    if (m_Step - 10 < m_Hold && onPage) m_Hold = std::max(m_Hold, onPage(m_Pages, m_Step - 10));
    if (m_Step - 10 >= m_Hold) m_Rig.ClickAt(endurance::kAdvance, (m_Step - 10 - m_Hold) % 30);
  }

 private:
  StartRig& m_Rig;
  endurance::AudioPump m_Audio{m_Rig};
  int m_Pages = 0, m_LastStatement = -1, m_Step = 0, m_Hold = 0;
};

void Tap(StartRig& rig, platform::Point p, int frame) {
  if (frame < 10) rig.ClickAt(p, frame);
}

// ---- The game that is killed ----------------------------------------------------------------

enum class KillAt { PausePoint, RandomMoment };

int g_Pipe = -1;
int g_Record = -1;
KillAt g_KillAt = KillAt::PausePoint;
int g_QuickSaves = 0;

// The third quick save tells the test where it is; at the pause point it waits to be killed.
void AtQuickSavePoint(SavePoint point) {
  if (point == SavePoint::QuickSaveBegins) ++g_QuickSaves;
  if (g_QuickSaves < 3) return;
  if (g_KillAt == KillAt::RandomMoment && point == SavePoint::QuickSaveBegins) (void)!write(g_Pipe, "R", 1);
  if (g_KillAt == KillAt::PausePoint && point == SavePoint::QuickSaveRingTurns) {
    (void)!write(g_Pipe, "P", 1);
    for (;;) pause();
  }
}

// Each save's name and page, written before it is made: "1" and "2" the dialog's slots, "q1" to
// "q3" the quick saves in their order.
void Record(const char* name) {
  const std::string line = std::string(name) + " " + std::to_string(TextScript::g_CurrentPage) + "\n";
  (void)!write(g_Record, line.data(), line.size());
}

// Plays from a new game: slot 1 from the save dialog on page 2, a quick save on page 3, slot 2
// on page 4, quick saves on pages 5 and 6.
[[noreturn]] void PlayAndSave(StartRig& rig, KillAt killAt, int pipe) {
  g_Pipe = pipe;
  g_KillAt = killAt;
  g_Record = open((rig.root / "saves.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  g_SaveTestSeam = AtQuickSavePoint;
  PageWalker walker(rig);
  walker.onPage = [&](int page, int frame) {
    auto saveInDialog = [&](int slot, const char* name) {
      if (frame != 0) return 0;
      Record(name);
      rig.host.backend->hdialogs->Script({DialogAction(DialogAction::Choose, IDC_SLOTLIST, {}, slot - 1),
                                          DialogAction(DialogAction::Type, IDC_COMMENT, u"endurance"),
                                          DialogAction(DialogAction::Click, platform::kIdOk)});
      rig.Command(MENU_SAVE);
      return 0;
    };
    auto quickSave = [&](const char* name) {
      if (frame == 0) Record(name);
      Tap(rig, ButtonPoint(MBUTTON_QUICKSAVE), frame);
      return 150;  // until the notice "セーブしました" has gone
    };
    switch (page) {
      case 2:
        return saveInDialog(1, "1");
      case 3:
        return quickSave("q1");
      case 4:
        return saveInDialog(2, "2");
      case 5:
        return quickSave("q2");
      case 6:
        return quickSave("q3");
    }
    return 0;
  };
  rig.onFrame = [&](int) { walker.Frame(); };
  rig.Start();
  _exit(2);  // the game ended without being killed
}

// ---- Started again ------------------------------------------------------------------------------

std::map<std::string, int> ReadRecord(const fs::path& path) {
  std::map<std::string, int> pages;
  std::ifstream in(path);
  std::string name;
  int page = 0;
  while (in >> name >> page) pages[name] = page;
  return pages;
}

// The first column of each row of a query, as text.
std::vector<std::string> Query(const fs::path& file, const char* sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    rows.emplace_back(text ? text : "");
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

struct Load {
  int slot;
  int page;  // where the game must stand after loading it
};

// Starts the game again and loads each slot in turn from the menu's load command, noting the
// page each load shows.
std::vector<int> LoadEach(StartRig& rig, const std::vector<Load>& loads) {
  std::vector<int> shown;
  size_t next = 0;
  bool closed = false;
  PageWalker walker(rig);
  walker.onPage = [&](int, int frame) {
    if (frame != 0 || closed) return 0;
    if (next > 0 && shown.size() < next) shown.push_back(TextScript::g_CurrentPage);
    if (next == loads.size()) {
      closed = true;
      rig.Close(platform::MsgResult::Yes);
      return 0;
    }
    rig.host.backend->hdialogs->Script({DialogAction(DialogAction::Choose, IDC_SLOTLIST, {}, loads[next].slot - 1),
                                        DialogAction(DialogAction::Click, platform::kIdOk)});
    rig.Command(MENU_LOAD);
    ++next;
    return 0;
  };
  rig.frames = 0;
  rig.onFrame = [&](int) { walker.Frame(); };
  EXPECT_EQ(rig.Start(), 0);
  return shown;
}

class KilledQuickSave : public ::testing::Test {
 protected:
  // Runs the game in a child until it is killed inside its third quick save. The child is killed
  // on the pause point's word, or a random time after the save began. False when it ended
  // otherwise.
  bool KillInsideThirdQuickSave(StartRig& rig, KillAt killAt, int delayMicros) {
    int pipe[2];
    if (::pipe(pipe) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
      close(pipe[0]);
      PlayAndSave(rig, killAt, pipe[1]);
    }
    close(pipe[1]);
    char word = 0;
    const bool told = read(pipe[0], &word, 1) == 1;
    if (told && delayMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
    kill(child, SIGKILL);
    close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return told && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // Checks the file and loads every save the killed game made before its third quick save (and
  // that one too when it was whole before the kill). Returns whether the third one was whole.
  bool CheckAfterKill(StartRig& rig, bool thirdMayBeWhole) {
    const std::map<std::string, int> pages = ReadRecord(rig.root / "saves.txt");
    EXPECT_EQ(pages.size(), 5u) << "the game made every save up to the third quick save";
    std::vector<Load> loads = {{1, pages.at("1")}, {2, pages.at("2")}};
    const fs::path file = rig.SaveFolder() / "save.dat";
    // Loading in the game opens the file as the next start does: a half-written save is undone.
    const std::vector<std::string> before = Query(file, "SELECT number FROM entry ORDER BY number;");
    const bool third = before.size() == 5;
    if (third) {
      EXPECT_TRUE(thirdMayBeWhole) << "the pause point is before the ring turns";
      EXPECT_EQ(before, (std::vector<std::string>{"1", "2", "91", "92", "93"}));
      loads.insert(loads.end(), {{91, pages.at("q3")}, {92, pages.at("q2")}, {93, pages.at("q1")}});
    } else {
      EXPECT_EQ(before, (std::vector<std::string>{"1", "2", "91", "92"})) << "the third quick save left nothing";
      loads.insert(loads.end(), {{91, pages.at("q2")}, {92, pages.at("q1")}});
    }
    EXPECT_EQ(Query(file, "PRAGMA integrity_check;"), std::vector<std::string>{"ok"});

    const std::vector<int> shown = LoadEach(rig, loads);
    std::vector<int> expected;
    for (const Load& l : loads) expected.push_back(l.page);
    EXPECT_EQ(shown, expected) << "each load shows its save's page";
    EXPECT_FALSE(rig.log.Contains(u"Exception Error")) << platform::WideToUtf8(rig.log.Text());
    EXPECT_EQ(Query(file, "PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
    return third;
  }
};

TEST_F(KilledQuickSave, AtThePausePointEveryEarlierSaveLoads) {
  StartRig rig;
  ASSERT_TRUE(KillInsideThirdQuickSave(rig, KillAt::PausePoint, 0));
  EXPECT_FALSE(CheckAfterKill(rig, false));
}

TEST_F(KilledQuickSave, AtRandomMomentsEveryEarlierSaveLoads) {
  std::mt19937 random(20261211);
  int whole = 0;
  const int rounds = endurance::kSanitized ? 2 : 6;  // a round takes about a minute there
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    StartRig rig;
    const int delay = std::uniform_int_distribution<int>(0, 30000)(random);
    ASSERT_TRUE(KillInsideThirdQuickSave(rig, KillAt::RandomMoment, delay));
    if (CheckAfterKill(rig, true)) ++whole;
  }
  std::printf("the third quick save was whole in %d of %d rounds\n", whole, rounds);
}

// ---- Killed inside the global write at a run's end -----------------------------------------------

// The global rows and the slots in hexadecimal, as the next start reads them: the read-write open
// rolls back what a killed write left.
struct SavedState {
  std::string common, scene, album;
  std::vector<std::string> slots;
};

SavedState ReadState(const fs::path& file) {
  auto one = [&](const char* sql) {
    const std::vector<std::string> rows = Query(file, sql);
    return rows.empty() ? std::string("<none>") : rows[0];
  };
  SavedState s;
  s.common = one("SELECT hex(value_bin) FROM global WHERE name='COMMON';");
  s.scene = one("SELECT hex(value_bin) FROM global WHERE name='SCENE';");
  s.album = one("SELECT hex(value_bin) FROM global WHERE name='ALBUM';");
  s.slots = Query(file, "SELECT number || ' ' || hex(header) || ' ' || hex(value_data) FROM entry ORDER BY number;");
  return s;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const uint8_t b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

// The global rows the running game is about to write.
SavedState AboutToWrite(const SavedState& before) {
  COMMONDATA c;
  c.m_LastSlot = static_cast<uint32_t>(g_LastSaveSlot);
  std::memcpy(c.m_FamilyName, g_FamilyName, sizeof c.m_FamilyName);
  std::memcpy(c.m_GivenName, g_GivenName, sizeof c.m_GivenName);
  std::memcpy(c.m_ReadFlags, g_ReadFlags, kReadFlagBytes);
  std::vector<std::string> scenes;
  for (const std::u16string& n : g_pCurrentGroup->m_RecordedNames) scenes.push_back(WideToSjis(n));
  SavedState s = before;
  s.common = Hex(EncodeCommon(c));
  s.scene = Hex(EncodeNameList(scenes));
  s.album = Hex(EncodeNameList(*g_AlbumNames));
  return s;
}

// A flag set in the first COMMON record and clear in the second: none is.
bool LostFlag(const std::string& before, const std::string& now) {
  if (before.size() != kCommonSize * 2 || now.size() != kCommonSize * 2) return before.size() == kCommonSize * 2;
  for (size_t i = 260 * 2; i < before.size(); ++i) {
    const int b = std::stoi(before.substr(i, 1), nullptr, 16), n = std::stoi(now.substr(i, 1), nullptr, 16);
    if (b & ~n) return true;
  }
  return false;
}

// At the start of each global write of the running game, forks: the child goes on with the write
// and is killed at a random moment in it (every fifth time at the point between COMMON and the
// lists); the parent checks the file as the next start would find it, then makes its own write.
class GlobalWriteKiller {
 public:
  GlobalWriteKiller(fs::path file, int kills) : m_File(std::move(file)), m_Wanted(kills) {
    s_Active = this;
    g_SaveTestSeam = [](SavePoint point) { s_Active->At(point); };
  }
  ~GlobalWriteKiller() {
    g_SaveTestSeam = nullptr;
    s_Active = nullptr;
  }
  bool Done() const { return m_Kills >= m_Wanted; }
  int kills() const { return m_Kills; }
  int completed() const { return m_Completed; }

 private:
  void At(SavePoint point) {
    if (m_InChild) {
      if (point == SavePoint::GlobalWriteListsToCome && m_PauseInChild) {
        (void)!write(m_Pipe, "P", 1);
        for (;;) pause();
      }
      if (point == SavePoint::GlobalWriteCommitted) _exit(0);
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (point == SavePoint::GlobalWriteCommitted) {
      // The next kills fall within about the time a write takes here.
      m_WriteMicros = std::max(200.0, std::chrono::duration<double, std::micro>(now - m_Began).count());
      return;
    }
    if (point != SavePoint::GlobalWriteBegins) return;
    // Only a write of its own (a new file's first one is made inside the open that created it).
    if (!Done() && g_pCurrentGroup && g_AlbumNames && g_SaveDB.Nesting() == 0) KillOne();
    m_Began = std::chrono::steady_clock::now();
  }

  void KillOne() {
    SCOPED_TRACE(m_Rounds);
    ++m_Rounds;
    // Each write stores one more flag and one more scene name, so old and new rows differ.
    MarkPageRead(2000 + m_Rounds);
    g_pCurrentGroup->m_RecordedNames.push_back(u"K" + SjisToWide(std::to_string(m_Rounds)));
    const SavedState before = ReadState(m_File);
    const SavedState after = AboutToWrite(before);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    m_PauseInChild = m_Rounds % 5 == 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      m_InChild = true;
      close(fds[0]);
      m_Pipe = fds[1];
      return;  // the child makes the write
    }
    close(fds[1]);
    if (m_PauseInChild) {
      pollfd p{fds[0], POLLIN, 0};
      char word = 0;
      EXPECT_TRUE(poll(&p, 1, 20000) == 1 && read(fds[0], &word, 1) == 1) << "the child reached the pause point";
    } else {
      std::uniform_real_distribution<double> delay(0, m_WriteMicros * 1.5);
      std::this_thread::sleep_for(std::chrono::microseconds(int64_t(delay(m_Random))));
    }
    kill(child, SIGKILL);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ++m_Kills;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write ended normally before the kill";
      ++m_Completed;
    }

    EXPECT_EQ(Query(m_File, "PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
    const SavedState now = ReadState(m_File);
    EXPECT_TRUE(now.slots == before.slots) << "every slot is as it was";
    const bool old = now.common == before.common && now.scene == before.scene && now.album == before.album;
    const bool fresh = now.common == after.common && now.scene == after.scene && now.album == after.album;
    EXPECT_TRUE(old || fresh) << "the global rows are all old or all new";
    EXPECT_FALSE(LostFlag(before.common, now.common)) << "no read flag written before is lost";
  }

  static inline GlobalWriteKiller* s_Active = nullptr;
  fs::path m_File;
  int m_Wanted;
  int m_Kills = 0, m_Completed = 0, m_Rounds = 0;
  bool m_InChild = false, m_PauseInChild = false;
  int m_Pipe = -1;
  double m_WriteMicros = 3000;
  std::chrono::steady_clock::time_point m_Began;
  std::mt19937 m_Random{20261212};
};

// Runs of one or two pages from a new game, a quick save at the end of every other one, then
// back to the title: each run's end writes the global data, and each write is killed once.
TEST(KilledGlobalWrite, FiftyKillsLoseNoReadFlagAndLeaveEverySlotOldOrNew) {
  StartRig rig;
  const int wanted = endurance::kSanitized ? 6 : 50;
  GlobalWriteKiller killer(rig.SaveFolder() / "save.dat", wanted);
  int runs = 0, firstPage = -1;
  bool leaving = false, closed = false;
  PageWalker walker(rig);
  walker.onPage = [&](int page, int frame) {
    if (firstPage < 0) firstPage = page;
    if (page - firstPage < runs % 2) return 0;
    // The title is asked for while the quick save's notice still shows.
    if (runs % 2 == 0 && frame < 20) {
      Tap(rig, ButtonPoint(MBUTTON_QUICKSAVE), frame);
      return 1000;
    }
    if (!leaving) {
      leaving = true;
      rig.Command(MENU_TITLE);
    }
    return 1000;
  };
  rig.onFrame = [&](int) {
    if (StartRig::AtTitle() && leaving) {
      leaving = false;
      firstPage = -1;
      ++runs;
      rig.frames = 0;  // the rig's guard against a game that never ends counts one run
    }
    if (killer.Done() && !closed) {
      closed = true;
      rig.Close(platform::MsgResult::Yes);
    }
    walker.Frame();
  };
  EXPECT_EQ(rig.Start(), 0);
  EXPECT_EQ(killer.kills(), wanted);
  EXPECT_GE(runs, wanted);
  const fs::path file = rig.SaveFolder() / "save.dat";
  EXPECT_EQ(Query(file, "PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
  EXPECT_GE(Query(file, "SELECT number FROM entry;").size(), 2u) << "the runs quick-saved between the kills";
  for (int k = 1; k <= wanted; ++k) {
    EXPECT_TRUE(Query(file, ("SELECT 1 FROM global WHERE name='COMMON' AND substr(value_bin, 261 + " +
                             std::to_string((2000 + k) / 8) + ", 1) != x'00';")
                                .c_str())
                    .size() == 1);
  }
  std::printf("%d writes killed, %d ended before the kill, over %d runs\n", killer.kills(), killer.completed(), runs);
}

// ---- Killed inside the salvage of a damaged file -------------------------------------------------

constexpr int kSalvageSlots = 48;

// What a start finds in the save folder: the slots that load whole (each holding its own save),
// whether the global data came through, the names of the copies and of any other file.
struct Found {
  std::set<int> slots;
  bool globals = false;
  std::vector<std::string> copies, others;
  bool sound = false;
};

// The store's steps of the salvage as the child reports them, one byte each.
constexpr char kPointBytes[] = {'B', 'C', 'M', 'R'};
constexpr SavePoint kSalvagePoints[] = {SavePoint::SalvageBegins, SavePoint::SalvageCopyKept, SavePoint::SalvageBuilt,
                                        SavePoint::SalvageReplaced};

class KilledSalvage : public ::testing::Test {
 protected:
  KilledSalvage() {
    RegisterGameScriptGlobals();
    m_Folder = fs::temp_directory_path() / ("varn-salvage-" + std::to_string(getpid()));
    fs::remove_all(m_Folder);
    fs::create_directories(m_Folder);
    MakeDamagedFile();
  }
  ~KilledSalvage() override {
    g_SaveTestSeam = nullptr;
    SetSaveFolder(u"");
    g_AlbumNames.reset();
    // What the saves and the loads of the slots set, back as a game's start expects them: the
    // variables' records belong to a pool the next start builds anew.
    g_Variables.Clear();
    g_SavedVariables.Clear();
    g_StartPage = -1;
    ClearSceneStates();
    g_LastSaveSlot = -1;
    std::memset(g_ReadFlags, 0, sizeof g_ReadFlags);
    std::memset(g_FamilyName, 0, sizeof g_FamilyName);
    std::memset(g_GivenName, 0, sizeof g_GivenName);
    fs::remove_all(m_Folder);
  }

  fs::path SaveDat() const { return m_Folder / "save.dat"; }

  // Slots 1 to kSalvageSlots whose comment and variable "N" both carry 100 + the slot, global data
  // with a read flag, a name and both lists; then the file cut short and a hole made in it.
  void MakeDamagedFile() {
    SetSaveFolder(platform::Utf8ToWide(m_Folder.string()));
    g_AlbumNames = std::make_unique<std::vector<std::string>>();
    savetest::SaveNumberedSlots(1, kSalvageSlots);
    ScriptStateGroup_App group(m_Commands);
    std::memset(g_FamilyName, 0, sizeof g_FamilyName);
    std::memcpy(g_FamilyName, u"宮坂", 6);
    MarkPageRead(3);
    group.m_RecordedNames = {u"SC01"};
    g_AlbumNames->push_back("BG0");
    SaveGlobalData(&group);
    std::ifstream in(SaveDat(), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(whole.size(), 400000u);
    m_Damaged = whole.substr(0, whole.size() / 2) + std::string(16384, '\0') +
                whole.substr(whole.size() / 2 + 16384, whole.size() / 2 - 16384 - 70000);
  }

  // The folder as a start finds it: only the damaged file.
  void PutDamagedFile() {
    fs::remove_all(m_Folder);
    fs::create_directories(m_Folder);
    std::ofstream(SaveDat(), std::ios::binary) << m_Damaged;
  }

  // A start of the store on the folder, as the next start of the game makes it.
  Found Start() {
    Found f;
    std::memset(g_FamilyName, 0, sizeof g_FamilyName);
    std::memset(g_ReadFlags, 0, sizeof g_ReadFlags);
    g_AlbumNames = std::make_unique<std::vector<std::string>>();
    SetSaveFolder(platform::Utf8ToWide(m_Folder.string()));
    ScriptStateGroup_App group(m_Commands);
    LoadGlobalData(&group);
    f.globals = IsPageRead(3) && std::u16string(g_FamilyName) == u"宮坂" &&
                group.m_RecordedNames == std::vector<std::u16string>{u"SC01"} &&
                *g_AlbumNames == std::vector<std::string>{"BG0"};
    for (const std::string& n : Query(SaveDat(), "SELECT number FROM entry ORDER BY number;"))
      if (savetest::LoadsItsOwnSave(std::stoi(n))) f.slots.insert(std::stoi(n));
    f.sound = Query(SaveDat(), "PRAGMA integrity_check;") == std::vector<std::string>{"ok"};
    for (const auto& entry : fs::directory_iterator(m_Folder)) {
      const std::string name = entry.path().filename().string();
      if (name == "save.dat") continue;
      (name.rfind("save.dat.old", 0) == 0 ? f.copies : f.others).push_back(name);
    }
    std::sort(f.copies.begin(), f.copies.end());
    return f;
  }

  // Starts the store on the damaged file in a child, which reports each step of the salvage on
  // the pipe and, when pauseAt is one of them, waits there. The child is killed once it paused,
  // or delayMicros after the salvage began (0: it is left to end). The last step it reported
  // (-1 none); killed tells whether the kill came before the child ended by itself.
  int RunChild(int pauseAt, int delayMicros, bool* killed, double* micros = nullptr) {
    PutDamagedFile();
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      s_Pipe = fds[1];
      s_PauseAt = pauseAt;
      g_SaveTestSeam = [](SavePoint point) {
        for (size_t i = 0; i < std::size(kSalvagePoints); ++i) {
          if (kSalvagePoints[i] != point) continue;
          (void)!write(s_Pipe, &kPointBytes[i], 1);
          if (int(i) == s_PauseAt)
            for (;;) pause();
        }
      };
      try {
        SetSaveFolder(platform::Utf8ToWide(m_Folder.string()));
        ScriptStateGroup_App group(m_Commands);
        LoadGlobalData(&group);
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    close(fds[1]);
    int last = -1;
    auto readStep = [&](int timeoutMs) {
      pollfd p{fds[0], POLLIN, 0};
      char c = 0;
      if (poll(&p, 1, timeoutMs) != 1 || read(fds[0], &c, 1) != 1) return false;
      last = int(std::find(std::begin(kPointBytes), std::end(kPointBytes), c) - std::begin(kPointBytes));
      return true;
    };
    EXPECT_TRUE(readStep(20000)) << "the salvage began";
    const auto began = std::chrono::steady_clock::now();
    if (pauseAt >= 0) {
      while (last < pauseAt && readStep(20000)) {
      }
      EXPECT_EQ(last, pauseAt) << "the child paused at its step";
    } else if (delayMicros > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
    }
    if (pauseAt >= 0 || delayMicros > 0) kill(child, SIGKILL);
    // What the child reported before it died or ended.
    while (readStep(delayMicros > 0 || pauseAt >= 0 ? 0 : 20000)) {
      if (micros && last == int(std::size(kPointBytes)) - 1)
        *micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count();
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    *killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!*killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's store opened the file";
    }
    return last;
  }

  static inline int s_Pipe = -1;
  static inline int s_PauseAt = -1;
  fs::path m_Folder;
  std::string m_Damaged;
  AppCommandTable m_Commands;
};

TEST_F(KilledSalvage, AtEveryStepAndAtRandomMomentsTheNextStartKeepsEverySlotThatReads) {
  // A whole salvage, to know what one keeps and how long it takes.
  bool killed = false;
  double micros = 0;
  EXPECT_EQ(RunChild(-1, 0, &killed, &micros), 3) << "every step was reported";
  ASSERT_FALSE(killed);
  const Found whole = Start();
  ASSERT_GE(whole.slots.size(), size_t(kSalvageSlots / 2)) << "a salvage keeps most slots";
  ASSERT_LT(whole.slots.size(), size_t(kSalvageSlots)) << "and the damage cost some";
  ASSERT_TRUE(whole.globals);
  ASSERT_GT(micros, 0);

  // Kills at each step, then at random moments over about the time a whole salvage takes.
  const char* const kMoments[] = {"before the copy was kept", "after the copy, building the new file",
                                  "after the new file was built, writing it", "after the new file was in place"};
  std::map<int, int> killsAt;  // by the last step reported
  int kills = 0, ended = 0, lost = 0;
  std::mt19937 random(20261213);
  const int randomRounds = endurance::kSanitized ? 8 : 36;
  for (int round = 0; round < int(std::size(kPointBytes)) + randomRounds; ++round) {
    SCOPED_TRACE(round);
    const bool pausing = round < int(std::size(kPointBytes));
    const int delay = pausing ? 0 : std::uniform_int_distribution<int>(1, int(micros * 1.2) + 1)(random);
    const int last = RunChild(pausing ? round : -1, delay, &killed);
    if (!killed) {
      ++ended;
      continue;
    }
    ++kills;
    ++killsAt[last];
    const Found next = Start();
    EXPECT_TRUE(next.sound) << "the file the next start works on is sound";
    for (const int slot : whole.slots)
      if (!next.slots.count(slot)) ++lost;
    EXPECT_EQ(next.slots, whole.slots) << "every slot a whole salvage keeps, killed " << kMoments[std::max(last, 0)];
    EXPECT_TRUE(next.globals) << "the global data";
    EXPECT_EQ(next.copies, std::vector<std::string>{"save.dat.old"}) << "one copy of the damaged file";
    EXPECT_TRUE(next.others.empty()) << "no leftover: " << (next.others.empty() ? "" : next.others[0]);
    std::ifstream in(m_Folder / "save.dat.old", std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(in)), {}) == m_Damaged) << "the copy is the damaged file";
  }
  std::printf(
      "salvage of %zu readable slots (a whole one takes %.0f us): %d kills, %d rounds ended first; slots lost: %d\n",
      whole.slots.size(), micros, kills, ended, lost);
  for (const auto& [step, count] : killsAt) std::printf("  %d killed %s\n", count, kMoments[std::max(step, 0)]);
  EXPECT_GE(kills, int(std::size(kPointBytes)));
}

}  // namespace
