// The sample game's CG pictures, painted with the scenes' own brushes: the river under the falling
// lights (E010000) with the two lanterns its overlay floats on it (E011000), and the white sky over
// the bridge with one light coming down close (E020000).
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "tools/samplebuild/samplebuild.h"

namespace samplebuild {
namespace {

constexpr int kW = 800, kH = 600;

// The river at night as the story's ending sees it: the lights fall into the water, and each
// leaves its long reflection on it among the floating lanterns.
void RiverOfLights(Canvas& c) {
  c.Draw(*ScenePicture("H020000"), 0, 0);
  c.Draw(*ScenePicture("H021000"), 0, 0);
  Random rng(0xE010000ull);
  for (int i = 0; i < 60; ++i) {
    const float x = rng.Uniform(0, kW), y = rng.Uniform(330, 520), len = rng.Uniform(6, 22);
    c.Glow(x, y, 10, Rgb(0xFFA850), 0.35f);
    c.Fill(Segment(x, y - len * 0.3f, x, y + len, 1.8f), Rgb(0xFFE6B0, rng.Uniform(0.35f, 0.8f)));
  }
  for (int i = 0; i < 14; ++i) {
    const float x = rng.Uniform(30, 770), y = rng.Uniform(350, 500), s = 0.5f + (y - 340) / 240;
    c.Glow(x, y, 30 * s, Rgb(0xFF9A40), 0.45f);
    c.Fill(Polygon({x - 9 * s, y + 8 * s, x - 7 * s, y - 8 * s, x + 7 * s, y - 8 * s, x + 9 * s, y + 8 * s}),
           Rgb(0xFFD89A));
    c.Fill(RoundBox(x - 11 * s, y + 8 * s, x + 11 * s, y + 11 * s, 1), Rgb(0x2A1A14));
  }
}

// The two lanterns of the ending side by side on the water, above where the message window lies,
// on a transparent picture.
void TwoLanterns(Canvas& c) {
  for (const auto& [x, y, s] : {std::tuple{548.0f, 352.0f, 1.1f}, std::tuple{616.0f, 366.0f, 1.2f}}) {
    c.Glow(x, y, 70 * s, Rgb(0xFF9A40), 0.5f);
    c.Fill(RoundBox(x - 4 * s, y + 18 * s, x + 4 * s, y + 50 * s, 3 * s), Rgb(0xFFB060, 0.35f));
    c.Fill(RoundBox(x - 22 * s, y + 14 * s, x + 22 * s, y + 20 * s, 2), Rgb(0x2A1A14));
    const Shape paper =
        Polygon({x - 18 * s, y + 14 * s, x - 15 * s, y - 22 * s, x + 15 * s, y - 22 * s, x + 18 * s, y + 14 * s});
    const float top = y - 22 * s, height = 36 * s;
    c.Fill(paper, [=](float, float py) { return Mix(Rgb(0xFFF0C8), Rgb(0xF49A4E), (py - top) / height); });
    c.Fill(Intersect(Segment(x, y - 22 * s, x, y + 14 * s, 1.2f), paper), Rgb(0x8C4A2A, 0.5f));
    c.Fill(RoundBox(x - 16 * s, y - 26 * s, x + 16 * s, y - 22 * s, 1), Rgb(0x2A1A14));
  }
}

// The sky over the bridge gone white with lights; the dark railing and deck below with its
// lanterns, and one light coming down close.
void LightsOverBridge(Canvas& c) {
  c.Draw(*ScenePicture("H040000"), 0, 0);
  // The bridge's deck and railing across the lower picture.
  c.Fill(Polygon({0, 430, 800, 400, 800, 600, 0, 600}),
         [](float, float y) { return Mix(Rgb(0x3A2430), Rgb(0x120C14), (y - 400) / 200); });
  c.Fill(Segment(0, 412, 800, 382, 10), Rgb(0x4A2A24));
  for (int k = 0; k < 11; ++k) {
    const float x = 20 + k * 78.0f, top = 412 - 30 * x / 800;
    c.Fill(Segment(x, top, x, top + 46, 8), Rgb(0x3A201C));
    c.Fill(Circle(x, top - 4, 6), Rgb(0x5A3428));
  }
  // Lanterns lit on every other post, and one light coming down close, its trail behind it.
  for (int k = 1; k < 11; k += 3) {
    const float x = 20 + k * 78.0f, top = 412 - 30 * x / 800;
    c.Fill(Segment(x, top - 10, x, top - 34, 2), Rgb(0x3A201C));
    PaperLantern(c, x, top - 50, 12, 15, true);
  }
  const float lx = 610, ly = 250;
  for (int k = 0; k < 16; ++k) {
    const float t = k / 16.0f;
    c.Fill(Segment(lx - 60 * t, ly - 150 * t, lx - 60 * (t + 1 / 16.0f), ly - 150 * (t + 1 / 16.0f), 5 * (1 - t) + 1),
           Rgb(0xFFE0A8, 0.5f * (1 - t)));
  }
  c.Glow(lx, ly, 110, Rgb(0xFFA850), 0.7f);
  c.Glow(lx, ly, 36, Rgb(0xFFF4DC), 1.0f);
  c.Fill(Circle(lx, ly, 7), Rgb(0xFFFCF0));
}

struct CgPainting {
  const char* name;
  bool alpha;
  void (*draw)(Canvas&);
};
const CgPainting kCgPaintings[] = {
    {"E010000", false, RiverOfLights}, {"E011000", true, TwoLanterns}, {"E020000", false, LightsOverBridge}};

}  // namespace

const Canvas* PaintedPicture(std::string_view name) {
  static std::map<std::string, Canvas, std::less<>> painted;
  if (auto it = painted.find(name); it != painted.end()) return &it->second;
  for (const CgPainting& p : kCgPaintings) {
    if (name != p.name) continue;
    Canvas canvas(kW, kH);
    p.draw(canvas);
    return &painted.emplace(std::string(name), std::move(canvas)).first->second;
  }
  return ScenePicture(name);
}

bool MakeCgPictures(std::vector<OutputFile>& out, std::string& error) {
  for (const CgPainting& p : kCgPaintings)
    if (!AddPng(out, p.name, *PaintedPicture(p.name), p.alpha, error)) return false;
  return true;
}

}  // namespace samplebuild
