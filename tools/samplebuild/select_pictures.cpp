// The turn selection's pictures: the evening the story waits in before it ("T010000"), the
// selection's background with its panel ("select/selbg"), the plate that frames the turn's caption
// ("turnbg"), and each turn's choice plain and highlighted (the single turns narrow, the joined
// pairs wide), all lettered in the IPA fonts.
#include <cmath>
#include <string>
#include <vector>

#include "tools/samplebuild/samplebuild.h"

namespace samplebuild {

namespace {

constexpr int kW = 800, kH = 600;
// The turn selection places a single turn at x 594 and a pair at 408, so both end at x 780; the
// first at y 222 and each next one 36 lower.
constexpr int kChoiceHeight = 32;
constexpr int kSelectSingleWidth = 186;
constexpr int kSelectPairWidth = 372;
constexpr int kSingleX = 594, kFirstY = 222, kChoiceStep = 36;

struct Turn {
  const char* letters;
  const char16_t* mark;
  const char16_t* place;
};
const Turn kTurns[] = {
    {"A", u"Ａ", u"坂の通り"},
    {"B", u"Ｂ", u"川辺の橋"},
    {"C", u"Ｃ", u"丘の番小屋"},
    {"D", u"Ｄ", u"神社の境内"},
    {"AB", u"ＡＢ", u"坂の通りから川辺へ"},
    {"CD", u"ＣＤ", u"丘から神社へ"},
};

// The street at nightfall, its lanterns not yet lit: the street of the prologue in deep blue.
void Nightfall(Canvas& c) {
  c.Draw(*ScenePicture("H010000"), 0, 0);
  c.Set(Box{0, 0, kW, kH}, [&c](float x, float y) {
    const Colour p = c.At(int(x), int(y));
    const Colour night = Rgb(0x141A3C);
    return Colour{p.r * 0.35f + night.r * 0.5f, p.g * 0.35f + night.g * 0.5f, p.b * 0.45f + night.b * 0.6f, 1};
  });
  FallingLights(c, 0x7E011ull, 240);
}

TextStyle Style(int height, bool mincho, uint32_t rgb) {
  TextStyle s;
  s.height = height;
  s.mincho = mincho;
  s.colour = Rgb(rgb);
  return s;
}

// The selection's background: the evening dimmed, a framed panel on the right where the choices
// stand, with its question above them.
bool SelectBackground(Canvas& c, std::string& error) {
  Nightfall(c);
  const Shape panel = RoundBox(392, 150, 792, 384, 12);
  c.Fill(panel, Rgb(0x0C0E22, 0.78f));
  c.Fill(Outline(panel, 1.4f), Rgb(0xF2B45A, 0.9f));
  c.Fill(Outline(RoundBox(398, 156, 786, 378, 8), 0.8f), Rgb(0xF2B45A, 0.35f));
  TextStyle question = Style(22, true, 0xFFF1D6);
  question.shadow = Rgb(0x000000, 0.7f);
  if (!DrawText(c, u"どの道から、空を見上げる？", 412, 174, question, error)) return false;
  c.Fill(Segment(412, 206, 772, 206, 1.0f), [](float x, float) { return Rgb(0xF2B45A, 0.8f * (1 - (x - 412) / 380)); });
  TextStyle hint = Style(24, true, 0xFFF1D6);
  hint.shadow = Rgb(0x000000, 0.8f);
  return DrawText(c, u"灯りが降るまで、あと少し。", 40, 536, hint, error);
}

// A choice: a plate with the turn's letters in a badge and its place, plain or highlighted.
bool DrawChoice(Canvas& c, const Turn& turn, bool lit, std::string& error) {
  const int width = c.Width();
  const float w = float(width), h = float(kChoiceHeight);
  c.Set(Box{0, 0, width, kChoiceHeight}, [lit](float, float y) {
    return lit ? Mix(Rgb(0xF8C870), Rgb(0xE09A40), y / 32) : Mix(Rgb(0x2E3466), Rgb(0x1C2040), y / 32);
  });
  c.Fill(Outline(RoundBox(1, 1, w - 1, h - 1, 3), 1.4f), lit ? Rgb(0xFFF4D8) : Rgb(0xF2B45A));
  const bool pair = turn.letters[1] != 0;
  const float badge = pair ? 54 : 34;
  c.Fill(RoundBox(5, 5, 5 + badge, h - 5, 4), lit ? Rgb(0x5A2A14) : Rgb(0xF2B45A));
  TextStyle mark = Style(18, true, lit ? 0xFFF1D6 : 0x1C2040);
  mark.align = TextStyle::kCentre;
  if (!DrawText(c, turn.mark, int(5 + badge / 2), 7, mark, error)) return false;
  return DrawText(c, turn.place, int(badge) + 16, 6, Style(20, false, lit ? 0x2A1A10 : 0xFFF6E4), error);
}

bool Choice(const Turn& turn, bool lit, std::vector<OutputFile>& out, std::string& error) {
  Canvas canvas(turn.letters[1] ? kSelectPairWidth : kSelectSingleWidth, kChoiceHeight);
  return DrawChoice(canvas, turn, lit, error) &&
         AddPng(out, std::string("select/SEL_") + turn.letters + (lit ? "_1" : "_0"), canvas, false, error);
}

// The plate behind "ターン%2d": a band with pointed ends and a frame round the caption, which the
// game writes in 32-pixel letters centred on the band's middle row.
void TurnPlate(Canvas& c) {
  const float mid = c.Height() / 2.0f;
  const Shape band = Polygon({150, mid, 200, mid - 34, 600, mid - 34, 650, mid, 600, mid + 34, 200, mid + 34});
  c.Fill(band, [mid](float, float y) { return Mix(Rgb(0x2A3060), Rgb(0x10122A), std::fabs(y - mid) / 34); });
  c.Fill(Outline(band, 1.6f), Rgb(0xF2B45A));
  c.Fill(Outline(RoundBox(306, mid - 26, 494, mid + 26, 6), 1.2f), Rgb(0xF2B45A, 0.8f));
  for (float x : {250.0f, 550.0f}) c.Fill(Polygon({x, mid - 7, x + 7, mid, x, mid + 7, x - 7, mid}), Rgb(0xF2B45A));
  for (float x : {225.0f, 575.0f}) c.Fill(Circle(x, mid, 2.5f), Rgb(0xF2B45A, 0.8f));
}

}  // namespace

bool DrawTurnScreen(Canvas& c, std::string& error) {
  c = Canvas(kW, kH, Rgb(0x000000));
  if (!SelectBackground(c, error)) return false;
  for (int k = 0; k < 4; ++k) {
    Canvas choice(kSelectSingleWidth, kChoiceHeight);
    if (!DrawChoice(choice, kTurns[k], false, error)) return false;
    c.Draw(choice, kSingleX, kFirstY + kChoiceStep * k);
  }
  return true;
}

bool MakeSelectPictures(std::vector<OutputFile>& out, std::string& error) {
  Canvas evening(kW, kH, Rgb(0x000000));
  Nightfall(evening);
  if (!AddPng(out, "T010000", evening, false, error)) return false;
  Canvas background(kW, kH, Rgb(0x000000));
  if (!SelectBackground(background, error) || !AddPng(out, "select/selbg", background, false, error)) return false;
  Canvas plate(kW, 120);
  TurnPlate(plate);
  if (!AddPng(out, "turnbg", plate, true, error)) return false;
  for (const Turn& turn : kTurns)
    for (bool lit : {false, true})
      if (!Choice(turn, lit, out, error)) return false;
  return true;
}

}  // namespace samplebuild
