// The sample game's screen pictures and title music: the brand logo, the title sheet with every
// button of the title, extras and settings menus, the manual's pages and buttons, the ending roll's
// credit pictures over the story's scenes, all lettered in the IPA fonts, and a music-box tune.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/samplebuild/samplebuild.h"

namespace samplebuild {
namespace {

constexpr int kW = 800, kH = 600;

void FlatBox(Canvas& c, Box box, uint32_t rgb) {
  c.Set(box, [=](float, float) { return Rgb(rgb); });
}

// Darkens the box of the picture by laying black over it at the strength given along y.
void Shade(Canvas& c, Box box, std::function<float(float)> strength) {
  c.Set(box, [&](float x, float y) { return Mix(c.At(int(x), int(y)), Rgb(0x0A0814), strength(y)); });
}

TextStyle Style(int height, bool mincho, uint32_t rgb, TextStyle::Align align = TextStyle::kLeft) {
  TextStyle s;
  s.height = height;
  s.mincho = mincho;
  s.colour = Rgb(rgb);
  s.align = align;
  return s;
}

TextStyle Shadowed(TextStyle s, float strength = 0.8f) {
  s.shadow = Rgb(0x05040A, strength);
  return s;
}

// The colours of a title-sheet button, normal and highlighted (the tests read the fills left of
// the label).
constexpr uint32_t kButtonFill = 0x243450, kButtonBorder = 0x7088B0, kButtonLabel = 0xFFF6E4;
constexpr uint32_t kLitFill = 0xF0B050, kLitBorder = 0xFFF0C0, kLitLabel = 0x2A1A10;

// A plate of the sheet: the fill with its border and a fine inner line, a small lantern-shaped
// diamond at each end and the label in Mincho in the middle.
bool Plate(Canvas& c, int left, int top, std::u16string_view label, bool lit, std::string& error) {
  const Box box{left, top, left + 248, top + 40};
  FlatBox(c, box, lit ? kLitBorder : kButtonBorder);
  FlatBox(c, Box{left + 1, top + 1, left + 247, top + 39}, lit ? kLitFill : kButtonFill);
  const Colour line = lit ? Rgb(0x8A5A20, 0.7f) : Rgb(0xF2B45A, 0.55f);
  c.Fill(Outline(RoundBox(left + 3.5f, top + 3.5f, left + 244.5f, top + 36.5f, 2), 1.0f), line, box);
  for (float x : {left + 20.0f, left + 228.0f})
    c.Fill(Polygon({x, top + 15.0f, x + 5, top + 20.0f, x, top + 25.0f, x - 5, top + 20.0f}),
           lit ? Rgb(0x8A3A20) : Rgb(0xF2B45A), box);
  TextStyle style = Style(22, true, lit ? kLitLabel : kButtonLabel, TextStyle::kCentre);
  if (!lit) style.shadow = Rgb(0x000000, 0.6f);
  return DrawText(c, label, left + 124, top + 9, style, error);
}

bool SheetButton(Canvas& c, int column, int row, std::u16string_view label, std::string& error) {
  return Plate(c, column, 608 + 48 * row, label, false, error) && Plate(c, column, 896 + 48 * row, label, true, error);
}

// The title: the hill over the town under the falling lights, the game's name set in Mincho at the
// top left, above where the prologue question's frame (from y 148) and the menu (from x 520) lie.
bool TitleSheet(Canvas& c, std::string& error) {
  c.Draw(*ScenePicture("H030000"), 0, 0);
  c.Draw(*ScenePicture("H031000"), 0, 0);
  Shade(c, Box{0, 0, kW, 170}, [](float y) { return 0.55f * (1 - y / 170); });
  TextStyle name = Shadowed(Style(84, true, 0xFFF1D6), 0.9f);
  name.spacing = 6;
  if (!DrawText(c, u"灯降る町", 44, 24, name, error)) return false;
  c.Fill(Segment(50, 118, 420, 118, 1.2f), [](float x, float) { return Rgb(0xF2B45A, 0.9f * (1 - (x - 50) / 370)); });
  TextStyle latin = Shadowed(Style(20, true, 0xF2C27A));
  latin.spacing = 5;
  if (!DrawText(c, u"LANTERNFALL", 50, 124, latin, error)) return false;
  if (!DrawText(c, u"体験版", 306, 122, Shadowed(Style(22, true, 0xFFF1D6)), error)) return false;
  FlatBox(c, Box{0, kH, kW, c.Height()}, 0x101010);
  const char16_t* title[] = {u"操作説明", u"はじめから", u"つづきから", u"設定", u"おまけ", u"終了"};
  for (int row = 0; row < 6; ++row)
    if (!SheetButton(c, 0, row, title[row], error)) return false;
  const std::pair<int, const char16_t*> settings[] = {
      {0, u"システム設定"}, {1, u"音の設定"}, {2, u"名前の設定"}, {5, u"もどる"}};
  for (const auto& [row, label] : settings)
    if (!SheetButton(c, 256, row, label, error)) return false;
  const std::pair<int, const char16_t*> extras[] = {{0, u"ＣＧアルバム"}, {1, u"シーン回想"}, {5, u"もどる"}};
  for (const auto& [row, label] : extras)
    if (!SheetButton(c, 512, row, label, error)) return false;
  return true;
}

bool Brand(Canvas& c, std::string& error) {
  // A lit lantern, warm orange through and through, its ribs and black caps.
  c.Glow(400, 250, 140, Rgb(0xFFB060), 0.6f);
  const Shape body = Ellipse(400, 250, 46, 58);
  c.Fill(body, [](float x, float y) {
    return Mix(Rgb(0xFFB868), Rgb(0xE0703A), std::hypot((x - 400) / 46, (y - 250) / 58));
  });
  for (int k : {-2, -1, 1, 2})
    c.Fill(Intersect(Segment(354, 250 + k * 21.0f, 446, 250 + k * 21.0f, 2.2f), body), Rgb(0x8C3A22, 0.45f));
  c.Fill(RoundBox(374, 184, 426, 196, 2), Rgb(0x15100F));
  c.Fill(RoundBox(374, 304, 426, 316, 2), Rgb(0x15100F));
  TextStyle name = Style(44, true, 0xF0E0C0, TextStyle::kCentre);
  name.spacing = 8;
  return DrawText(c, u"QUILLBROOK", 404, 350, name, error) &&
         DrawText(c, u"キルブルック", 400, 406, Style(18, false, 0xB8A890, TextStyle::kCentre), error);
}

// The manual's button sheet: previous, next and close, each normal (x 0) and highlighted (x 56).
bool ManualButtons(Canvas& c, std::string& error) {
  const int rows[] = {56, 0, 112};  // previous, next, close
  for (int k = 0; k < 3; ++k) {
    for (int lit = 0; lit < 2; ++lit) {
      const float x = lit ? 56.0f : 0.0f, y = float(rows[k]);
      c.Fill(RoundBox(x, y, x + 50, y + 50, 10), Rgb(lit ? kLitFill : kButtonFill));
      c.Fill(Outline(RoundBox(x + 1, y + 1, x + 49, y + 49, 9), 1.2f), Rgb(lit ? kLitBorder : 0xF2B45A));
      const Colour mark = Rgb(lit ? kLitLabel : kButtonLabel);
      if (k == 0) c.Fill(Polygon({x + 31, y + 14, x + 31, y + 36, x + 16, y + 25}), mark);
      if (k == 1) c.Fill(Polygon({x + 19, y + 14, x + 19, y + 36, x + 34, y + 25}), mark);
      if (k == 2) {
        c.Fill(Segment(x + 17, y + 17, x + 33, y + 33, 4), mark);
        c.Fill(Segment(x + 33, y + 17, x + 17, y + 33, 4), mark);
      }
    }
  }
  (void)error;
  return true;
}

// Page colours of the manual, one each, flat along the left edge (the tests tell the pages apart
// by them).
constexpr uint32_t kManualPages[4] = {0x203848, 0x382048, 0x204830, 0x483020};

struct ManualLine {
  const char16_t* key;  // the key, button or menu, in the left column
  const char16_t* what;
};

struct ManualPageText {
  const char16_t* heading;
  std::vector<ManualLine> lines;
  const char16_t* note;
};

const ManualPageText kManual[4] = {
    {u"基本の操作",
     {{u"左クリック / Enter", u"文章を読み進めます"},
      {u"右クリック / Esc", u"メッセージ窓を隠します"},
      {u"", u"（もう一度クリックで戻ります）"},
      {u"Shift を押したまま", u"押している間は早送りします"},
      {u"Ctrl + Z", u"シナリオを少し前に戻します"},
      {u"Alt + Enter", u"ウィンドウと全画面を切り替え"},
      {u"上のメニュー", u"設定・セーブ・ロードはここから"}},
     u"選択肢は、選びたい行を左クリックで決めます。"},
    {u"メッセージ窓のボタン",
     {{u"LOG", u"読んだ文章を読み返します"},
      {u"SKIP", u"読んだ文章を早送りします"},
      {u"AUTO", u"クリックなしで文章が進みます"},
      {u"Q.SAVE", u"今の場面をすぐにセーブします"},
      {u"Q.LOAD", u"最新のクイックセーブから"},
      {u"", u"再開します"}},
     u"早送りと自動は、左クリックで止まります。"},
    {u"セーブとロード",
     {{u"シナリオ → セーブする", u"今の場面を枠に残します"},
      {u"", u"（枠は 99 あります）"},
      {u"シナリオ → ロードする", u"残した場面から再開します"},
      {u"タイトル「つづきから」", u"残した場面を選んで始めます"},
      {u"クイックセーブ", u"91〜99 の枠に九つまで"},
      {u"シナリオ → タイトルに戻る", u"タイトル画面に戻ります"}},
     u"ターン選択の画面でも、セーブできます。"},
    {u"タイトルとおまけ",
     {{u"はじめから", u"物語を最初から始めます"},
      {u"設定", u"システム・音・名前の設定"},
      {u"おまけ", u"見たＣＧと場面をもう一度"},
      {u"システム → メッセージ", u"文字の速さとオートの速さ"},
      {u"システム → 描画速度", u"画面を描く速さ"},
      {u"システム → マニュアル", u"この説明をいつでも開けます"}},
     u"序章を一度読むと、次からは飛ばせます。"},
};

bool ManualPage(Canvas& c, int page, std::string& error) {
  FlatBox(c, Box{0, 0, kW, kH}, kManualPages[page]);
  const Colour tint = Rgb(kManualPages[page]);
  // A darker sheet over the page colour, framed in amber, the buttons' corner left open.
  c.Fill(RoundBox(24, 20, 776, 520, 14), Mix(tint, Rgb(0x0A0814), 0.6f));
  c.Fill(Outline(RoundBox(24, 20, 776, 520, 14), 1.4f), Rgb(0xF2B45A, 0.8f));
  c.Fill(Outline(RoundBox(30, 26, 770, 514, 10), 0.8f), Rgb(0xF2B45A, 0.3f));
  const ManualPageText& text = kManual[page];
  if (!DrawText(c, u"操作説明", 56, 44, Style(18, false, 0xC8B890), error)) return false;
  if (!DrawText(c, text.heading, 56, 70, Shadowed(Style(36, true, 0xFFF1D6)), error)) return false;
  const std::u16string number = std::u16string(1, char16_t(u'１' + page)) + u" ／ ４";
  if (!DrawText(c, number, 744, 50, Style(20, false, 0xC8B890, TextStyle::kRight), error)) return false;
  c.Fill(Segment(56, 124, 744, 124, 1.2f), [](float x, float) { return Rgb(0xF2B45A, 0.8f * (1 - (x - 56) / 760)); });
  int y = 150;
  for (const ManualLine& line : text.lines) {
    // Each column keeps to its own width on the sheet.
    if (80 + FontTextWidth(line.key, 22) > 384 || 400 + FontTextWidth(line.what, 22) > 748) {
      error = "manual page " + std::to_string(page + 1) + ": a line is too long for its column";
      return false;
    }
    if (*line.key) {
      c.Fill(Circle(66, y + 12, 3.5f), Rgb(0xF2B45A));
      if (!DrawText(c, line.key, 80, y, Style(22, false, 0xF6C878), error)) return false;
    }
    if (!DrawText(c, line.what, 400, y, Style(22, false, 0xFFFFFF), error)) return false;
    y += 44;
  }
  return DrawText(c, text.note, 56, 470, Style(20, false, 0xD8D0C0), error) &&
         DrawText(c, u"右クリックでも閉じます", 40, 548, Style(18, false, 0xD8D0C0), error);
}

// The credits: one picture each, a scene of the story dimmed behind the lines.
struct CreditLine {
  const char16_t* role;
  const char16_t* name;
};

struct CreditPage {
  const char* scene;
  const char* overlay;
  const char16_t* heading;
  std::vector<CreditLine> lines;
  const char16_t* last;
};

const CreditPage kCredits[3] = {
    {"H010000",
     nullptr,
     u"灯降る町　体験版",
     {{u"原作・脚本", u"varn 制作班"}, {u"登場人物", u"灯子　　朔　　千代"}, {u"舞台", u"灯降町（ひふるまち）"}},
     nullptr},
    {"H020000",
     "H021000",
     u"絵と音",
     {{u"背景・人物・ＣＧ", u"samplebuild の絵筆（すべてコードで描画）"},
      {u"音楽・効果音・声", u"samplebuild の合成器"},
      {u"書体", u"IPA明朝　・　IPAゴシック"}},
     nullptr},
    {"H030000",
     "H031000",
     u"プログラム",
     {{u"ゲームエンジン", u"varn"}, {u"組み立て", u"samplebuild　・　puxpack"}},
     u"遊んでくれて、ありがとう"},
};

bool Credit(Canvas& c, int k, std::string& error) {
  const CreditPage& page = kCredits[k];
  c.Draw(*ScenePicture(page.scene), 0, 0);
  if (page.overlay) c.Draw(*ScenePicture(page.overlay), 0, 0);
  Shade(c, Box{0, 0, kW, kH}, [](float y) { return 0.62f - 0.12f * std::sin(y / kH * 3.14159f); });
  TextStyle heading = Shadowed(Style(40, true, 0xFFF1D6, TextStyle::kCentre));
  heading.spacing = 4;
  int y = page.last ? 120 : 140;
  if (!DrawText(c, page.heading, 400, y, heading, error)) return false;
  c.Fill(Segment(300, y + 58.0f, 500, y + 58.0f, 1.2f),
         [](float x, float) { return Rgb(0xF2B45A, 0.9f * (1 - std::fabs(x - 400) / 100)); });
  y += 96;
  for (const CreditLine& line : page.lines) {
    if (!DrawText(c, line.role, 400, y, Shadowed(Style(20, true, 0xF2C27A, TextStyle::kCentre)), error)) return false;
    if (!DrawText(c, line.name, 400, y + 28, Shadowed(Style(28, true, 0xFFFFFF, TextStyle::kCentre)), error))
      return false;
    y += 86;
  }
  return !page.last || DrawText(c, page.last, 400, 470, Shadowed(Style(32, true, 0xFFF1D6, TextStyle::kCentre)), error);
}

// A music box: decaying sine notes of a pentatonic melody over a soft bass, six seconds that loop.
std::pair<std::vector<float>, std::vector<float>> TitleTune() {
  constexpr int rate = kSampleRate;
  constexpr double beat = 0.375;
  const size_t frames = size_t(16 * beat * rate);
  std::vector<float> left(frames), right(frames);
  const int melody[16] = {76, 79, 81, 79, 76, 74, 72, 74, 76, 79, 84, 81, 79, 76, 74, 72};
  const int bass[4] = {48, 45, 41, 43};
  auto note = [&](size_t at, int midi, double seconds, float gain, float pan) {
    const double hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    const size_t n = size_t(seconds * rate);
    for (size_t i = 0; i < n; ++i) {
      const double t = double(i) / rate;
      const float v = float(std::exp(-3.0 * t) * (std::sin(6.283185307 * hz * t) + 0.3 * std::sin(12.56637 * hz * t)));
      const float attack = std::min(1.0f, float(i) / 60.0f);
      const size_t f = (at + i) % frames;
      left[f] += v * gain * attack * (1 - pan);
      right[f] += v * gain * attack * (1 + pan);
    }
  };
  for (int k = 0; k < 16; ++k) note(size_t(k * beat * rate), melody[k], 1.5, 0.25f, k % 2 ? 0.3f : -0.3f);
  for (int k = 0; k < 4; ++k) note(size_t(k * 4 * beat * rate), bass[k], 2.0, 0.3f, 0.0f);
  return {std::move(left), std::move(right)};
}

}  // namespace

bool AddPng(std::vector<OutputFile>& out, const std::string& name, const Canvas& c, bool alpha, std::string& error) {
  OutputFile file{name + ".png", {}};
  if (!EncodePng(c, alpha, file.bytes, error)) {
    error = name + ": " + error;
    return false;
  }
  out.push_back(std::move(file));
  return true;
}

bool MakeScreenFiles(std::vector<OutputFile>& script, std::vector<OutputFile>& sound, std::string& error) {
  Canvas brand(kW, kH, Rgb(0x000000));
  if (!Brand(brand, error) || !AddPng(script, "brand", brand, false, error)) return false;
  Canvas title(kW, 1176, Rgb(0x000000));
  if (!TitleSheet(title, error) || !AddPng(script, "title/title", title, false, error)) return false;
  Canvas parts(112, 168);
  if (!ManualButtons(parts, error) || !AddPng(script, "title/rm_parts", parts, true, error)) return false;
  for (int page = 0; page < 4; ++page) {
    Canvas c(kW, kH);
    if (!ManualPage(c, page, error) || !AddPng(script, "title/rm_base" + std::to_string(page + 1), c, false, error))
      return false;
  }
  for (int k = 0; k < 3; ++k) {
    Canvas c(kW, kH);
    if (!Credit(c, k, error) || !AddPng(script, "ed0" + std::to_string(k + 1), c, false, error)) return false;
  }
  const auto [left, right] = TitleTune();
  OutputFile tune{"bgm/title.ogg", {}};
  if (!EncodeStereoOgg(left, right, 0x5449, tune.bytes, error)) {
    error = "bgm/title.ogg: " + error;
    return false;
  }
  sound.push_back(std::move(tune));
  return true;
}

}  // namespace samplebuild
