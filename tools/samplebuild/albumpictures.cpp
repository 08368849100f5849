// The sample game's album and replay pages, their thumbnail strips, the backlog faces and the
// album's tune: the story's own pictures dimmed or shrunk, lettered in the IPA fonts.
#include <algorithm>
#include <cmath>

#include "tools/samplebuild/samplebuild.h"

namespace samplebuild {
namespace {

constexpr int kPageWidth = 800;
constexpr int kPageHeight = 640;  // the page picture, then the highlighted buttons below 600
constexpr int kThumbW = 140, kThumbH = 105;
constexpr int kButtonW = 136, kButtonH = 40;
constexpr int kFace = 48;

Box At(int x, int y, int w, int h) {
  return Box{x, y, x + w, y + h};
}

void Flat(Canvas& c, Box b, Colour colour) {
  c.Set(b, [colour](float, float) { return colour; });
}

TextStyle Style(int height, bool mincho, Colour colour, TextStyle::Align align = TextStyle::kLeft) {
  TextStyle s;
  s.height = height;
  s.mincho = mincho;
  s.colour = colour;
  s.align = align;
  return s;
}

// A button: a frame with an arrow (-1 left, 1 right) or a word; lit draws it brighter.
bool Button(Canvas& c, int x, int y, int arrow, const char16_t* word, bool lit, std::string& error) {
  Flat(c, At(x, y, kButtonW, kButtonH), Rgb(lit ? 0xE8C070 : 0x6A5030));
  Flat(c, At(x + 3, y + 3, kButtonW - 6, kButtonH - 6), Rgb(lit ? 0xF8E0A0 : 0x30241A));
  const Colour ink = Rgb(lit ? 0x30241A : 0xE8D8B0);
  const float cx = x + kButtonW / 2.0f, cy = y + kButtonH / 2.0f;
  if (arrow) {
    c.Fill(Polygon({cx - 12.0f * arrow, cy - 10, cx + 12.0f * arrow, cy, cx - 12.0f * arrow, cy + 10}), ink);
    return true;
  }
  return DrawText(c, word, x + kButtonW / 2, y + 9, Style(22, true, ink, TextStyle::kCentre), error);
}

// A page picture: a scene of the story dimmed, with its heading, and the button frames the
// layout points at (normal at y 536, highlighted at y 600; exit at x 640, previous at 24, next at
// 176).
bool Page(const char16_t* heading, const char* scene, const std::string& name, std::vector<OutputFile>& out,
          std::string& error) {
  Canvas c(kPageWidth, kPageHeight, Rgb(0x000000));
  c.Draw(*PaintedPicture(scene), 0, 0);
  c.Set(Box{0, 0, kPageWidth, 600}, [&c](float x, float y) { return Mix(c.At(int(x), int(y)), Rgb(0x0C0A18), 0.68f); });
  Flat(c, Box{0, 100, kPageWidth, 102}, Rgb(0xE8C070));
  TextStyle title = Style(36, true, Rgb(0xF8E8C0));
  title.shadow = Rgb(0x000000, 0.8f);
  title.spacing = 2;
  if (!DrawText(c, heading, 40, 50, title, error)) return false;
  if (!DrawText(c, u"右クリックで戻ります", 760, 66, Style(18, false, Rgb(0xD8C8A8), TextStyle::kRight), error))
    return false;
  for (int lit = 0; lit < 2; ++lit) {
    const int y = lit ? 600 : 536;
    if (!Button(c, 640, y, 0, u"もどる", lit, error) || !Button(c, 24, y, -1, nullptr, lit, error) ||
        !Button(c, 176, y, 1, nullptr, lit, error))
      return false;
  }
  return AddPng(out, name, c, false, error);
}

// A thumbnail strip: a row per entry in global order, the normal picture at x 0 and the
// highlighted one at x 140, then the locked row. Each shows its picture shrunk in a frame, with
// its name on a band along the bottom.
struct Row {
  const char* picture;  // the picture it shows, by name
  const char16_t* name;
};

bool Strip(const std::vector<Row>& rows, const std::string& name, std::vector<OutputFile>& out, std::string& error) {
  const int count = static_cast<int>(rows.size());
  Canvas c(2 * kThumbW, (count + 1) * kThumbH);
  for (int r = 0; r <= count; ++r) {
    const bool locked = r == count;
    const Canvas picture =
        locked ? Canvas(1, 1) : Shrink(*PaintedPicture(rows[size_t(r)].picture), kThumbW - 8, kThumbH - 8);
    for (int lit = 0; lit < 2; ++lit) {
      const int x = lit * kThumbW, y = r * kThumbH;
      Flat(c, At(x, y, kThumbW, kThumbH), Rgb(lit ? 0xF8E0A0 : 0x605040));
      if (locked) {
        Flat(c, At(x + 4, y + 4, kThumbW - 8, kThumbH - 8), Rgb(0x303030));
        c.Fill(Outline(Circle(x + 70.0f, y + 44.0f, 12), 5), Rgb(0x909090));
        Flat(c, At(x + 54, y + 50, 32, 26), Rgb(0x909090));
        continue;
      }
      c.Draw(picture, x + 4, y + 4);
      if (lit) c.Glow(x + 70.0f, y + 52.0f, 90, Rgb(0xFFD890), 0.25f, At(x + 4, y + 4, kThumbW - 8, kThumbH - 8));
      c.Set(At(x + 4, y + kThumbH - 26, kThumbW - 8, 22),
            [&c](float px, float py) { return Mix(c.At(int(px), int(py)), Rgb(0x0C0A18), 0.6f); });
      if (!DrawText(c, rows[size_t(r)].name, x + kThumbW / 2, y + kThumbH - 24,
                    Style(16, false, Rgb(lit ? 0xFFE8B0 : 0xFFFFFF), TextStyle::kCentre), error))
        return false;
    }
  }
  return AddPng(out, name, c, false, error);
}

// The backlog faces: one 48 x 48 cell per speaker letter, the character's own face in a ring.
bool Faces(std::vector<OutputFile>& out, std::string& error) {
  struct Face {
    const char* pose;
    const char* look;
    float x, y;  // the middle of the face in the character's picture
    uint32_t ring;
  };
  const Face faces[] = {{"A000100", "A000001", 200, 204, 0xD86A50},
                        {"B000100", "B000001", 194, 184, 0x5078C8},
                        {"C000100", "C000001", 200, 228, 0xE0A040}};
  Canvas c(kFace * 3, kFace);
  for (int n = 0; n < 3; ++n) {
    Canvas head(120, 120);
    const int left = int(faces[n].x) - 60, top = int(faces[n].y) - 60;
    head.Draw(*ScenePicture(faces[n].pose), -left, -top);
    head.Draw(*ScenePicture(faces[n].look), -left, -top);
    const Canvas small = Shrink(head, 42, 42);
    const float cx = kFace * n + 24.0f;
    c.Fill(Circle(cx, 24, 21), Mix(Rgb(faces[n].ring), Rgb(0x1C1830), 0.5f));
    c.Fill(Circle(cx, 24, 21), [&small, n](float x, float y) {
      const Colour p = small.At(std::clamp(int(x) - kFace * n - 3, 0, 41), std::clamp(int(y) - 3, 0, 41));
      return p;
    });
    c.Fill(Outline(Circle(cx, 24, 21), 2), Rgb(faces[n].ring));
  }
  (void)error;
  return AddPng(out, "title/backlogface", c, true, error);
}

// The album's tune: a slow music-box melody over a drone, eight seconds, looping.
std::vector<float> AlbumTune(bool right) {
  constexpr int kRate = 44100;
  const int notes[] = {72, 76, 79, 76, 74, 77, 81, 79, 72, 76, 79, 84, 83, 79, 76, 74};
  const size_t step = kRate / 2;
  std::vector<float> v(step * 16);
  for (size_t i = 0; i < v.size(); ++i) {
    const double t = double(i) / kRate;
    double s = 0.06 * std::sin(6.283185307179586 * 130.81 * t) * (right ? 0.8 : 1.0);
    const size_t k = i / step;
    const double u = double(i % step) / kRate;
    const double hz = 440.0 * std::pow(2.0, (notes[k] - 69) / 12.0);
    s += 0.25 * std::exp(-5 * u) * std::sin(6.283185307179586 * hz * u) * (right ? 1.0 : 0.8);
    v[i] = static_cast<float>(s);
  }
  return v;
}

}  // namespace

bool MakeAlbumData(std::vector<OutputFile>& script, std::vector<OutputFile>& sound, std::string& error) {
  if (!Page(u"ＣＧアルバム", "E010000", "title/cg_p1", script, error) ||
      !Page(u"ＣＧアルバム", "E020000", "title/cg_p2", script, error) ||
      !Page(u"シーン回想", "H030000", "title/s_p1", script, error))
    return false;
  if (!Strip({{"H010000", u"坂の通り"},
              {"H020000", u"川辺"},
              {"H030000", u"丘の上"},
              {"E010000", u"灯籠流し"},
              {"E020000", u"灯降り"}},
             "title/cg_thumb1", script, error) ||
      !Strip({{"H020000", u"回想　川辺"}, {"H030000", u"回想　丘の上"}}, "title/s_thumb1", script, error))
    return false;
  if (!Faces(script, error)) return false;
  OutputFile tune{"bgm/album.ogg", {}};
  if (!EncodeStereoOgg(AlbumTune(false), AlbumTune(true), 0x4C60, tune.bytes, error)) {
    error = "bgm/album.ogg: " + error;
    return false;
  }
  sound.push_back(std::move(tune));
  return true;
}

}  // namespace samplebuild
