// "varn.ini" into the settings and back, the command line with its options and response files,
// and the menu item tables of the settings.
#include "app/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lib/sjis.h"
#include "lib/tokenizer.h"
#include "lib/wstring.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/utf.h"
#include "script/save/options.h"
#include "script/settings.h"

namespace {

// Fixture for reading and writing the settings file "varn.ini" in the headless folders' root. The
// constructor and destructor both reset the config and settings globals, so no test sees values
// left by another.
class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    ResetConfig();
    ResetSettings();
    // The file is not created here, so a test that reads before writing sees a missing file.
    path = folders.Root() + u"varn.ini";
  }
  ~ConfigTest() override {
    ResetConfig();
    ResetSettings();
  }
  // Binary mode, so CRLF line ends, Shift-JIS and UTF-16 bytes reach the disk exactly as given;
  // the UTF-16 path is converted to UTF-8 for the standard stream.
  void WriteIni(const std::string& text) { std::ofstream(platform::WideToUtf8(path), std::ios::binary) << text; }
  std::string ReadIni() {
    std::ifstream in(platform::WideToUtf8(path), std::ios::binary);
    // Reads the whole file as raw bytes, so comparisons can check encodings and line ends byte for
    // byte.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Resets both globals before each read, so every case starts from the defaults rather than from
  // what the previous case left.
  void Read(const std::string& text) {
    ResetConfig();
    ResetSettings();
    WriteIni(text);
    ReadConfigFile(folders, path);
  }

  platform::headless::HeadlessFolders folders;
  std::u16string path;
};

// No file has been written, so these are the values a missing file leaves: three sound switches
// on, four volumes at 50, BaseColor 64,64,240,160.
TEST_F(ConfigTest, AMissingFileGivesTheDefaults) {
  ReadConfigFile(folders, path);
  const SETTINGDATA& s = g_Setting;
  EXPECT_EQ(s.m_FullScreen, 0);
  EXPECT_EQ(s.m_TextSkip1, 1);
  EXPECT_EQ(s.m_TextSkip2, 1);
  EXPECT_EQ((std::vector<int>{s.m_BaseColor[0], s.m_BaseColor[1], s.m_BaseColor[2], s.m_BaseColor[3]}),
            (std::vector<int>{64, 64, 240, 160}));
  EXPECT_EQ(std::u16string(s.m_FontName), u"ＭＳ 明朝");
  EXPECT_EQ((std::vector<int>{s.m_EnableVoice, s.m_EnableBgm, s.m_EnableSe, s.m_MainVolume, s.m_BgmVolume,
                              s.m_VoiceVolume, s.m_SeVolume}),
            (std::vector<int>{1, 1, 1, 50, 50, 50, 50}));
  EXPECT_EQ(g_Config.skipFrame, 1);
  EXPECT_EQ(g_Config.messageWait, 2);
  EXPECT_EQ(g_Config.messageSkip, 3);
  EXPECT_EQ(g_Config.streamSize, 4);
  EXPECT_EQ(g_Config.options, u"");
}

TEST_F(ConfigTest, ValuesAreReadIntoWhatTheirFieldsHold) {
  struct Case {
    const char* line;
    std::function<int()> field;
    int expected;
  };
  auto colour = [](int k) { return [k] { return int(g_Setting.m_BaseColor[k]); }; };
  // Each entry is one key line and a getter for the field it sets. Below the range a value clamps
  // or returns to its default: MainVolume -5 gives 0 and 300 gives 100; StreamSize 0 or -2 gives 4
  // and 99 gives 16. BaseColor=1,2 sets only the first two components, and the last two keep 240
  // and 160.
  const Case cases[] = {
      {"FullScreen=1", [] { return int(g_Setting.m_FullScreen); }, 1},
      {"FullScreen=2", [] { return int(g_Setting.m_FullScreen); }, 0},
      {"FullScreen= 1x", [] { return int(g_Setting.m_FullScreen); }, 0},
      {"MainVolume=-5", [] { return int(g_Setting.m_MainVolume); }, 0},
      {"MainVolume=300", [] { return int(g_Setting.m_MainVolume); }, 100},
      {"SeVolume=", [] { return int(g_Setting.m_SeVolume); }, 50},
      {"BgmVolume=70abc", [] { return int(g_Setting.m_BgmVolume); }, 70},
      {"EnableVoice=-1", [] { return int(g_Setting.m_EnableVoice); }, 0},
      {"DisplaySpeed=1", [] { return int(g_Setting.m_DisplaySpeed); }, 1},
      {"TextSkip1=", [] { return int(g_Setting.m_TextSkip1); }, 1},
      {"TextSkip2=0", [] { return int(g_Setting.m_TextSkip2); }, 0},
      {"BaseColor=1,2", colour(1), 2},
      {"BaseColor=1,2", colour(2), 240},
      {"BaseColor=1,2", colour(3), 160},
      {"BaseColor=300,-4,5,6", colour(0), 255},
      {"BaseColor=300,-4,5,6", colour(1), 0},
      {"BaseColor=junk", colour(0), 64},
      {"SkipFrame=-3", [] { return g_Config.skipFrame; }, 1},
      {"SkipFrame=0", [] { return g_Config.skipFrame; }, 0},
      {"RefreshRate=75", [] { return g_Config.refreshRate; }, 75},
      {"SoundFreq=-1", [] { return g_Config.soundFreq; }, 0},
      {"SoundPriority=1", [] { return g_Config.soundPriority; }, 1},
      {"StreamSize=0", [] { return g_Config.streamSize; }, 4},
      {"StreamSize=99", [] { return g_Config.streamSize; }, 16},
      {"StreamSize=-2", [] { return g_Config.streamSize; }, 4},
      {"StreamSize=8", [] { return g_Config.streamSize; }, 8},
      {"MessageWait=", [] { return g_Config.messageWait; }, 2},
      {"MessageSkip=-1", [] { return g_Config.messageSkip; }, 3},
      {"MessageSkip=0", [] { return g_Config.messageSkip; }, 0},
      // Above a range's top a value changes as it is read.
      {"SkipFrame=100000", [] { return g_Config.skipFrame; }, 1},
      {"SkipFrame=17", [] { return g_Config.skipFrame; }, 1},
      {"SkipFrame=16", [] { return g_Config.skipFrame; }, 16},
      {"SkipFrame=5", [] { return g_Config.skipFrame; }, 5},
      {"MessageWait=4", [] { return g_Config.messageWait; }, 2},
      {"MessageWait=3", [] { return g_Config.messageWait; }, 3},
      {"MessageSkip=5", [] { return g_Config.messageSkip; }, 3},
      {"MessageSkip=4", [] { return g_Config.messageSkip; }, 4},
      {"DisplaySpeed=256", [] { return int(g_Setting.m_DisplaySpeed); }, 1},
      {"TextSkip2=7", [] { return int(g_Setting.m_TextSkip2); }, 1},
      {"EnableSe=256", [] { return int(g_Setting.m_EnableSe); }, 1},
      {"EnableBgm=2", [] { return int(g_Setting.m_EnableBgm); }, 1},
      {"BaseColor=1,2,256,9999", colour(2), 255},
      {"BaseColor=1,2,256,9999", colour(3), 255},
      {"SoundFreq=3", [] { return g_Config.soundFreq; }, 0},
      {"SoundFreq=2", [] { return g_Config.soundFreq; }, 2},
      {"StreamSize=17", [] { return g_Config.streamSize; }, 16},
      {"RefreshRate=1000000", [] { return g_Config.refreshRate; }, 0},
      {"RefreshRate=1000", [] { return g_Config.refreshRate; }, 1000},
      {"SoundPriority=99999", [] { return g_Config.soundPriority; }, 99999},
      // A negative switch is on, as any byte that is not 0.
      {"TextSkip1=-1", [] { return int(g_Setting.m_TextSkip1); }, 1},
      {"TextSkip2=-7", [] { return int(g_Setting.m_TextSkip2); }, 1},
      {"DisplaySpeed=-1", [] { return int(g_Setting.m_DisplaySpeed); }, 1},
  };
  // SCOPED_TRACE puts the case's line into any failure message, since every case runs inside the
  // same test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A line without '=', a section header and a comment come before the key, so each case also
    // checks that those lines are passed over.
    Read(std::string("garbage without equals\n[varn]\n; a comment\n") + c.line + "\n");
    EXPECT_EQ(c.field(), c.expected);
  }
}

TEST_F(ConfigTest, TextValuesAndFilesThatAreNotOurs) {
  // A 40-character font name is kept as its first 31 characters, and an empty FontName falls back
  // to the default font.
  Read("[varn]\nFontName=" + std::string(40, 'F') + "\nOptions=-S -W\n");
  EXPECT_EQ(std::u16string(g_Setting.m_FontName), std::u16string(31, u'F'));
  EXPECT_EQ(g_Config.options, u"-S -W");
  Read("[varn]\nFontName=\n");
  EXPECT_EQ(std::u16string(g_Setting.m_FontName), u"ＭＳ 明朝");
  // Keys outside the section, or with no section at all, are not the game's.
  Read("MainVolume=10\n[other]\nMainVolume=20\n");
  EXPECT_EQ(g_Setting.m_MainVolume, 50);
  // A 5000-digit number is clamped to 100 like any value above the top.
  Read("[varn]\nMainVolume=" + std::string(5000, '9') + "\n");
  EXPECT_EQ(g_Setting.m_MainVolume, 100);
}

// Changes the read values, then writes them back. TextSkip1=7 is written as 1, g_EndedWindowed
// false gives FullScreen=1, and the two setters decide MessageWait=3 and MessageSkip=1. The
// player's comment line and Options=-W stay in the file.
TEST_F(ConfigTest, TheWriteBackKeepsEverythingButOptions) {
  WriteIni("; the player's notes\n[varn]\nOptions=-W\nMainVolume=10\n");
  ReadConfigFile(folders, path);
  g_Setting.m_BaseColor[0] = 1;
  g_Setting.m_TextSkip1 = 7;
  g_Config.streamSize = 9;
  g_EndedWindowed = false;
  SetTextSpeed(3);
  SetAutoWait(1);
  WriteConfigFile(folders, path);
  const std::string text = ReadIni();
  for (const char* line :
       {"FullScreen=1", "TextSkip1=1", "BaseColor=1,64,240,160", "FontName=ＭＳ 明朝", "MainVolume=10", "StreamSize=9",
        "MessageWait=3", "MessageSkip=1", "Options=-W", "; the player's notes"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

  // Read back, the settings are what was written.
  const SETTINGDATA written = g_Setting;
  ReadConfigFile(folders, path);
  EXPECT_EQ(g_Setting.m_BaseColor[0], written.m_BaseColor[0]);
  EXPECT_EQ(g_Setting.m_FullScreen, 1);
  EXPECT_EQ(g_Config.messageWait, 3);
  // Puts the text speed and auto wait back to 2 and 3, the defaults the missing-file test expects.
  SetTextSpeed(2);
  SetAutoWait(3);
}

TEST_F(ConfigTest, ValuesOutOfRangeAreWrittenBackAsTheyWereRead) {
  // Every value here is out of range. The write-back holds the value as it was read, for example
  // SkipFrame=100000 as 1 and MessageWait=9 as 2.
  Read(
      "[varn]\nSkipFrame=100000\nRefreshRate=1000000\nDisplaySpeed=256\nEnableSe=256\nTextSkip1=-1\n"
      "MessageWait=9\nMessageSkip=9\nStreamSize=99\nSoundFreq=7\n");
  // The setters are fed the values that were read, because MessageWait and MessageSkip are written
  // from them.
  SetTextSpeed(g_Config.messageWait);
  SetAutoWait(g_Config.messageSkip);
  WriteConfigFile(folders, path);
  const std::string text = ReadIni();
  for (const char* line : {"SkipFrame=1\n", "RefreshRate=0\n", "DisplaySpeed=1\n", "EnableSe=1\n", "TextSkip1=1\n",
                           "MessageWait=2\n", "MessageSkip=3\n", "StreamSize=16\n", "SoundFreq=0\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  SetTextSpeed(2);
  SetAutoWait(3);
}

TEST_F(ConfigTest, AWriteBackOfTheSameValuesLeavesEveryLineAsItWas) {
  // The first write produces a file with every key at its default value.
  ReadConfigFile(folders, path);
  WriteConfigFile(folders, path);
  // Every key present, each spelt with blanks, quotes and CRLF as a hand edit might leave it.
  std::string spaced;
  std::istringstream lines(ReadIni());
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    // Each key=value line becomes key = "value" with a trailing blank; a line without '=' (the
    // section header) stays as it was.
    spaced += eq == std::string::npos ? line : line.substr(0, eq) + " = \"" + line.substr(eq + 1) + "\" ";
    spaced += "\r\n";
  }
  Read(spaced);
  WriteConfigFile(folders, path);
  // Reading the hand-edited file and writing it back with no value changed must reproduce its
  // bytes exactly.
  EXPECT_EQ(ReadIni(), spaced);
}

TEST_F(ConfigTest, AShiftJisFileKeepsItsText) {
  // The comment and font name are Shift-JIS bytes, so the reader must decode them and the writer
  // must keep them.
  const std::string comment = "; " + WideToSjis(u"プレイヤーの設定") + "\r\n";
  Read(comment + "[varn]\r\nFontName=" + WideToSjis(u"ＭＳ ゴシック") + "\r\nMainVolume=10\r\n");
  EXPECT_EQ(std::u16string(g_Setting.m_FontName), u"ＭＳ ゴシック");
  EXPECT_EQ(g_Setting.m_MainVolume, 10);

  // Written back unchanged, the Shift-JIS lines stay as they were.
  WriteConfigFile(folders, path);
  std::string text = ReadIni();
  // rfind with position 0 succeeds only at the start, so this checks that the file still begins
  // with the original lines.
  EXPECT_EQ(text.rfind(comment + "[varn]\r\nFontName=" + WideToSjis(u"ＭＳ ゴシック") + "\r\nMainVolume=10\r\n", 0), 0u)
      << text;
  // A new font is written in Shift-JIS too, and so is a key that was not there.
  CopyWideTruncated(g_Setting.m_FontName, std::size(g_Setting.m_FontName), u"ＭＳ 明朝");
  WriteConfigFile(folders, path);
  text = ReadIni();
  EXPECT_NE(text.find("\r\nFontName=" + WideToSjis(u"ＭＳ 明朝") + "\r\n"), std::string::npos) << text;
  // SkipFrame was not in the file, so it is appended, with the file's CRLF line end.
  EXPECT_NE(text.find("\r\nSkipFrame=1\r\n"), std::string::npos) << text;
  ReadConfigFile(folders, path);
  EXPECT_EQ(std::u16string(g_Setting.m_FontName), u"ＭＳ 明朝");
}

TEST_F(ConfigTest, AUtf16FileIsReadAndStaysUtf16) {
  // Builds UTF-16LE bytes: the FF FE mark, then each code unit with its low byte first.
  auto utf16le = [](std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    return bytes;
  };
  Read(utf16le(u"[varn]\r\nFontName=ＭＳ ゴシック\r\nMainVolume=10\r\n"));
  EXPECT_EQ(std::u16string(g_Setting.m_FontName), u"ＭＳ ゴシック");
  EXPECT_EQ(g_Setting.m_MainVolume, 10);

  g_Setting.m_BgmVolume = 70;
  WriteConfigFile(folders, path);
  const std::string text = ReadIni();
  ASSERT_EQ(text.rfind(utf16le(u"[varn]\r\nFontName=ＭＳ ゴシック\r\nMainVolume=10\r\n"), 0), 0u)
      << "the lines as they were, in UTF-16";
  // The mark is cut off with substr(2), because this line sits in the middle of the file, where no
  // mark appears.
  EXPECT_NE(text.find(utf16le(u"BgmVolume=70\r\n").substr(2)), std::string::npos);
  // The search starts at byte 3, past the section at byte 2, so any hit would be a second [varn]
  // added by the write.
  EXPECT_EQ(text.find(utf16le(u"[varn]").substr(2), 3), std::string::npos) << "no second section";
  // Clears the settings so that a BgmVolume of 70 after the read can only come from the file.
  ResetSettings();
  ReadConfigFile(folders, path);
  EXPECT_EQ(g_Setting.m_BgmVolume, 70);
}

TEST_F(ConfigTest, AWriteBackCutShortLeavesNothingBehindAtTheNextStart) {
  // A temporary file named after varn.ini and left half written; reading the config must delete it
  // and still read the real file.
  const std::u16string leftover = folders.Root() + u".varn.ini.tmpq1W2e3";
  std::ofstream(platform::WideToUtf8(leftover), std::ios::binary) << "[varn]\nMainVol";
  Read("[varn]\nMainVolume=10\n");
  EXPECT_FALSE(platform::PathExists(leftover));
  EXPECT_EQ(g_Setting.m_MainVolume, 10);
}

// Shares the fixture, so each command-line test also starts and ends with reset globals.
class CommandLineTest : public ConfigTest {};

TEST_F(CommandLineTest, EveryOption) {
  struct Case {
    const char16_t* line;
    std::function<bool()> holds;
  };
  // Option letters are matched in either case. -D alone, or followed by a non-digit, gives level
  // 1, and -d2 gives 2. --SelDriver matches whole words only. Unknown options such as -Z and a
  // lone "-" change nothing. A quoted program path may contain spaces.
  const Case cases[] = {
      {u"varn -A", [] { return g_CommandFlags.archivesForced; }},
      {u"varn -a", [] { return g_CommandFlags.archivesForced; }},
      {u"varn -D", [] { return g_DebugLevel == 1; }},
      {u"varn -d2", [] { return g_DebugLevel == 2; }},
      {u"varn -Dx", [] { return g_DebugLevel == 1; }},
      {u"varn", [] { return g_DebugLevel == 0; }},
      {u"varn -E -I", [] { return g_CommandFlags.flagE && g_CommandFlags.flagI; }},
      {u"varn -m", [] { return g_CommandFlags.mmxOff; }},
      {u"varn -S", [] { return g_CommandFlags.soundOff; }},
      {u"varn -W", [] { return g_Setting.m_FullScreen == 0 && g_CommandFlags.windowed; }},
      {u"varn --SelDriver", [] { return g_CommandFlags.selectDriver; }},
      {u"varn --SELDRIVERX", [] { return !g_CommandFlags.selectDriver; }},
      {u"varn -Ohello", [] { return g_CommandFlags.optionText == u"hello"; }},
      {u"varn -Z -", [] { return !g_CommandFlags.soundOff && g_DebugLevel == 0; }},
      {u"\"/games/my varn/varn\" later -S", [] { return g_CommandFlags.programPath == u"/games/my varn/varn"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.line));
    ResetConfig();
    // FullScreen and the debug level are preset away from their results, so the checks can only
    // pass if the parse itself set them.
    g_Setting.m_FullScreen = 1;
    g_DebugLevel = 5;
    ParseCommandLine(c.line);
    EXPECT_TRUE(c.holds());
  }
}

TEST_F(CommandLineTest, TheProgramFolderAndTheAppendedOptions) {
  // The folder of the first quoted path, up to its last slash; a program name without a folder
  // gives an empty string.
  EXPECT_EQ(FindProgramFolder(u"-W \"/games/my varn/varn\" /other/x"), u"/games/my varn/");
  EXPECT_EQ(FindProgramFolder(u"varn -W"), u"");

  // The file's options join the command line and win over the file's own values.
  Read("[varn]\nFullScreen=1\nOptions=-S -W\n");
  EXPECT_EQ(g_Setting.m_FullScreen, 1);
  // The file's "-S -W" joins the command line: -W turns FullScreen from the file's 1 to 0, and -D
  // from the command line still gives level 1.
  ParseCommandLine(AppendOptions(u"varn -D", g_Config.options));
  EXPECT_EQ(g_Setting.m_FullScreen, 0);
  EXPECT_TRUE(g_CommandFlags.soundOff);
  EXPECT_EQ(g_DebugLevel, 1);

  // A command line far longer than 256 characters loses nothing.
  std::u16string line = u"varn";
  // 200 copies of " -E" give a line of 604 characters, with -S appended after all of them.
  for (int i = 0; i < 200; ++i) line += u" -E";
  ResetConfig();
  ParseCommandLine(AppendOptions(line, u"-S"));
  EXPECT_TRUE(g_CommandFlags.soundOff);
  // The option text is at most 255 characters.
  ParseCommandLine(u"varn -O" + std::u16string(400, u'x'));
  EXPECT_EQ(g_CommandFlags.optionText.size(), 255u);
}

// Stores the code passed to the exit hook, so the test can read it instead of the process ending.
int g_ExitCode = -1;
void RecordExit(int code) {
  g_ExitCode = code;
}

TEST_F(CommandLineTest, ResponseFilesAreReadInPlace) {
  const std::u16string file = folders.Root() + u"opts.txt";
  // One option on a CRLF line and one quoted option containing a space; each is read as a single
  // token.
  std::ofstream(platform::WideToUtf8(file), std::ios::binary) << "-S\r\n\"-Oa b\"\n";
  ParseCommandLine(u"varn @" + file + u" -W");
  EXPECT_TRUE(g_CommandFlags.soundOff);
  EXPECT_EQ(g_CommandFlags.optionText, u"a b");
  EXPECT_EQ(g_Setting.m_FullScreen, 0);

  // A missing response file shows its box and ends the program with 1.
  const ArgTokenizer::ExitHook previous = ArgTokenizer::SetExitHook(RecordExit);
  ResetConfig();
  ParseCommandLine(u"varn @" + folders.Root() + u"missing.txt -S");
  ArgTokenizer::SetExitHook(previous);
  EXPECT_EQ(g_ExitCode, 1);
  EXPECT_FALSE(g_CommandFlags.soundOff) << "nothing after the missing file is read";
}

TEST(ConfigTables, MenuItemsOfTheSettings) {
  // Setting values to menu item ids. A value outside a table, such as text speed 4 or auto speed
  // -1, gives 0. Draw speed takes 0, 1, 2, 4, 8 and 16, and 3 gives the same item as 1.
  EXPECT_EQ(
      (std::vector<uint32_t>{TextSpeedItem(0), TextSpeedItem(1), TextSpeedItem(2), TextSpeedItem(3), TextSpeedItem(4)}),
      (std::vector<uint32_t>{40020, 40019, 40018, 40017, 0}));
  EXPECT_EQ((std::vector<uint32_t>{AutoSpeedItem(0), AutoSpeedItem(1), AutoSpeedItem(2), AutoSpeedItem(3),
                                   AutoSpeedItem(4), AutoSpeedItem(-1)}),
            (std::vector<uint32_t>{40021, 40025, 40024, 40023, 40022, 0}));
  EXPECT_EQ((std::vector<uint32_t>{DrawSpeedItem(0), DrawSpeedItem(1), DrawSpeedItem(2), DrawSpeedItem(4),
                                   DrawSpeedItem(8), DrawSpeedItem(16), DrawSpeedItem(3)}),
            (std::vector<uint32_t>{40009, 40004, 40005, 40006, 40007, 40008, 40004}));
}

}  // namespace
