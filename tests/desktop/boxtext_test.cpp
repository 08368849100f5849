// The message boxes' line breaking (a file path breaks only between its parts) and the choice of
// the UI font among the Japanese faces fontconfig lists.
#include "platform/sdl/boxtext.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/uifont.h"
#include "platform/utf.h"

using platform::WideToUtf8;
using platform::sdl::ChooseUiFont;
using platform::sdl::UiFontFace;
using platform::sdl::WrapBoxText;

namespace {

// Each character as wide as it is drawn in a fixed-pitch font: ASCII one column, the rest two.
float Columns(std::u16string_view text) {
  float n = 0;
  for (char16_t c : text) n += c < 0x80 ? 1.0f : 2.0f;
  return n;
}

std::string Joined(const std::vector<std::u16string>& lines) {
  std::string out;
  for (const std::u16string& l : lines) out += "[" + WideToUtf8(l) + "]";
  return out;
}

TEST(BoxText, BreaksJapaneseBetweenCharactersAndPathsOnlyAfterASlash) {
  const struct {
    const char16_t* text;
    float width;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"はい", 10, {u"はい"}},
      // Never before closing punctuation.
      {u"あいうえお。かきくけこ", 10, {u"あいうえ", u"お。かきく", u"けこ"}},
      {u"/usr/share/fonts/ipag.ttf", 12, {u"/usr/share/", u"fonts/", u"ipag.ttf"}},
      // A name wider than the line stands alone, whole.
      {u"/a/averyveryverylongname.txt", 10, {u"/a/", u"averyveryverylongname.txt"}},
      // A path straight after Japanese text breaks from it, and in it only after a slash.
      {u"ため、/var/save.dat", 12, {u"ため、/var/", u"save.dat"}},
      // Nor after an opening bracket; the path ends at the closing one.
      {u"「/a/b」を開けません", 8, {u"「/a/b」", u"を開けま", u"せん"}},
      // The text's own line ends stay; a space where a line breaks goes.
      {u"OK\nline two words", 8, {u"OK", u"line two", u"words"}},
      {u"\nafter an empty line", 40, {u"", u"after an empty line"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::u16string> lines = WrapBoxText(c.text, c.width, Columns);
    EXPECT_EQ(lines, c.lines) << WideToUtf8(c.text) << " at " << c.width << " came as " << Joined(lines);
  }
}

// Each character that never begins a line stays with the one before it, and each that never ends
// one goes with the one after it, where the line is full at it.
TEST(BoxText, SmallKanaAndClosingMarksNeverBeginALineNorOpeningOnesEndOne) {
  const std::u16string closing =
      u"、。，．）」』】〕〉》！？・…ー"
      u"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
      u"｡｣､ｧｨｩｪｫｬｭｮｯｰ)!?";
  for (char16_t c : closing) {
    const std::u16string text = u"あい" + std::u16string(1, c);
    const std::vector<std::u16string> lines = WrapBoxText(text, 4, Columns);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"あ", text.substr(1)}))
        << WideToUtf8(text) << " came as " << Joined(lines);
  }
  for (char16_t c : std::u16string(u"（「『【〔〈《(")) {
    const std::u16string text = u"あ" + std::u16string(1, c) + u"い";
    const std::vector<std::u16string> lines = WrapBoxText(text, 4, Columns);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"あ", text.substr(1)}))
        << WideToUtf8(text) << " came as " << Joined(lines);
  }
  const struct {
    const char16_t* text;
    float width;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"セーブファイル", 8, {u"セーブ", u"ファイル"}},
      {u"ディスクがいっぱい", 12, {u"ディスクが", u"いっぱい"}},
      {u"ｾｰﾌﾞﾌｧｲﾙ", 8, {u"ｾｰﾌﾞ", u"ﾌｧｲﾙ"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::u16string> lines = WrapBoxText(c.text, c.width, Columns);
    EXPECT_EQ(lines, c.lines) << WideToUtf8(c.text) << " at " << c.width << " came as " << Joined(lines);
  }
}

// The damaged save file's box at several widths: every line fits, no break falls inside a name,
// and nothing but the spaces at the breaks is lost.
TEST(BoxText, TheDamagedSaveFilesPathsBreakBetweenTheirParts) {
  const std::u16string text =
      u"セーブファイル /home/player/Documents/quillbrook/varn_trial/save.dat は壊れているか、"
      u"このゲームのものではないため、/home/player/Documents/quillbrook/varn_trial/save.dat.old "
      u"として残し、新しいセーブファイルを作りました。";
  const auto name = [](char16_t c) { return c < 0x80 && c != u'/' && c != u' '; };
  for (float width : {16.0f, 24.0f, 40.0f, 60.0f}) {
    const std::vector<std::u16string> lines = WrapBoxText(text, width, Columns);
    std::u16string all;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(Columns(lines[i]), width) << "line " << i << " at " << width << ": " << WideToUtf8(lines[i]);
      if (i > 0 && !lines[i - 1].empty() && !lines[i].empty()) {
        EXPECT_FALSE(name(lines[i - 1].back()) && name(lines[i].front()))
            << "a name broken at " << width << ": " << WideToUtf8(lines[i - 1]) << " | " << WideToUtf8(lines[i]);
      }
      all += lines[i];
    }
    std::u16string expected;
    for (char16_t c : text)
      if (c != u' ') expected += c;
    std::erase(all, u' ');
    EXPECT_EQ(WideToUtf8(all), WideToUtf8(expected)) << "at " << width;
  }
}

UiFontFace Face(std::vector<std::string> families, std::string file, int weight = 80, int index = 0) {
  UiFontFace f;
  f.families = std::move(families);
  f.file = std::move(file);
  f.weight = weight;
  f.index = index;
  return f;
}

TEST(UiFont, IpaGothicFirstThenAGothicFaceThenAnyJapaneseFace) {
  const UiFontFace mincho = Face({"IPAMincho", "IPA明朝"}, "ipam.ttf");
  const UiFontFace pmincho = Face({"IPAPMincho", "IPA P明朝"}, "ipamp.ttf");
  const UiFontFace gothic = Face({"IPAGothic", "IPAゴシック"}, "ipag.ttf");
  const UiFontFace gothicBold = Face({"IPAGothic"}, "ipag-bold.ttf", 200);
  const UiFontFace exGothic = Face({"IPAexGothic"}, "ipaexg.ttf");
  const UiFontFace noto = Face({"Noto Sans CJK JP"}, "NotoSansCJK.ttc");
  const UiFontFace notoSecond = Face({"Noto Sans CJK KR"}, "NotoSansCJK.ttc", 80, 1);
  const UiFontFace kanaGothic = Face({"たのしいゴシック"}, "tanoshii.ttf");
  const UiFontFace other = Face({"Takao Mincho"}, "takao.ttf");
  const struct {
    const char* what;
    std::vector<UiFontFace> faces;
    const char* file;  // nullptr: none
  } cases[] = {
      {"IPA Gothic before the rest", {mincho, noto, exGothic, gothic}, "ipag.ttf"},
      {"its regular face before its bold", {gothicBold, gothic}, "ipag.ttf"},
      {"IPAex Gothic before other gothic faces", {noto, exGothic}, "ipaexg.ttf"},
      {"a sans-serif face before a mincho", {mincho, noto}, "NotoSansCJK.ttc"},
      {"a family named ゴシック in Japanese only", {other, kanaGothic}, "tanoshii.ttf"},
      {"a mincho where no gothic face is", {pmincho, mincho}, "ipam.ttf"},
      {"a file's first face only", {notoSecond}, nullptr},
      {"nothing listed", {}, nullptr},
  };
  for (const auto& c : cases) {
    const int chosen = ChooseUiFont(c.faces);
    const std::string got = chosen < 0 ? "(none)" : c.faces[size_t(chosen)].file;
    EXPECT_EQ(got, c.file ? c.file : "(none)") << c.what;
  }
}

// Fontconfig's own list decides, wherever the font lies: with a configuration that knows only a
// folder holding IPA Mincho, that file is the UI font (no gothic face is installed there). The
// lookup is asked, not the process's kept answer, which stays the one the real configuration gives.
TEST(UiFont, TheDefaultIsAJapaneseFaceFontconfigLists) {
  namespace fs = std::filesystem;
  const fs::path mincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
  if (!fs::exists(mincho)) GTEST_SKIP() << "IPA Mincho is not installed";
  const fs::path dir = fs::temp_directory_path() / ("varn-uifont-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "fonts");
  fs::copy_file(mincho, dir / "fonts" / "some-mincho.ttf");
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir / "fonts").string()
                                    << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>\n";
  const char* before = std::getenv("FONTCONFIG_FILE");
  const std::string saved = before ? before : "";
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  const std::string chosen = platform::sdl::FindUiFont();
  if (before)
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else
    unsetenv("FONTCONFIG_FILE");
  fs::remove_all(dir);
  EXPECT_EQ(chosen, (dir / "fonts" / "some-mincho.ttf").string());
}

}  // namespace
