// Japanese text on the sample's pictures, drawn with the IPA fonts through the game's own
// FreeType glyph source ("ＭＳ 明朝" and "ＭＳ ゴシック" resolve to them), antialiased.
//
// The glyph source draws each glyph in two levels (ink or nothing), as the game's own text needs:
// used at the text's height, every edge of the lettering came out hard. So each line is drawn
// kSuper times larger and each pixel takes the share of its kSuper × kSuper cells that are inked:
// the edges get their in-between levels.
#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/glyphs.h"
#include "platform/utf.h"
#include "tools/samplebuild/samplebuild.h"

namespace samplebuild {
namespace {

constexpr int kSuper = 4;

// The faces, opened once each at the enlarged height.
platform::GlyphFace* Face(bool mincho, int height, bool bold, std::string& error) {
  static const std::unique_ptr<platform::GlyphSource> source = platform::CreateFreeTypeGlyphSource();
  static std::map<std::tuple<bool, int, bool>, std::unique_ptr<platform::GlyphFace>> faces;
  auto& face = faces[{mincho, height, bold}];
  const std::u16string name = mincho ? u"ＭＳ 明朝" : u"ＭＳ ゴシック";
  if (!face && source) face = source->OpenFace(name, height * kSuper, bold ? 700 : 400);
  if (!face) error = "no font for '" + platform::WideToUtf8(name) + "' (the IPA fonts are not installed)";
  return face.get();
}

// The line's coverage at the text's size (0..1 a pixel), `width` pixels wide.
bool Coverage(std::u16string_view text, const TextStyle& style, std::vector<float>& out, int& width,
              std::string& error) {
  platform::GlyphFace* face = Face(style.mincho, style.height, style.bold, error);
  if (!face) return false;
  const int bigHeight = style.height * kSuper;
  int bigWidth = 0;
  std::vector<int> advances;
  for (char16_t ch : text) {
    advances.push_back(std::max(0, face->Advance(ch)) + style.spacing * kSuper);
    bigWidth += advances.back();
  }
  std::vector<uint8_t> big(size_t(bigWidth + kSuper) * size_t(bigHeight), 0);
  int pen = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    const int cell = advances[k] - style.spacing * kSuper;
    if (cell > 0) face->Render(text[k], big.data() + pen, cell, bigHeight, bigWidth + kSuper, 1);
    pen += advances[k];
  }
  width = (bigWidth + kSuper - 1) / kSuper;
  out.assign(size_t(width) * size_t(style.height), 0.0f);
  const size_t pitch = size_t(bigWidth + kSuper);
  for (int y = 0; y < style.height; ++y)
    for (int x = 0; x < width; ++x) {
      int inked = 0;
      for (int sy = 0; sy < kSuper; ++sy) {
        const uint8_t* row = &big[size_t(y * kSuper + sy) * pitch + size_t(x * kSuper)];
        for (int sx = 0; sx < kSuper; ++sx) inked += row[sx];
      }
      out[size_t(y) * size_t(width) + size_t(x)] = float(inked) / float(kSuper * kSuper);
    }
  return true;
}

// Lays the coverage over the canvas in the colour, its top-left corner at (x, y).
void Lay(Canvas& canvas, const std::vector<float>& cover, int width, int height, int x, int y, Colour colour) {
  const Shape shape = [&cover, width, height, x, y](float px, float py) {
    const int cx = int(px) - x, cy = int(py) - y;
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return 1.0f;
    return 0.5f - cover[size_t(cy) * size_t(width) + size_t(cx)];
  };
  canvas.Fill(shape, colour, Box{x, y, x + width, y + height});
}

}  // namespace

bool DrawText(Canvas& canvas, std::u16string_view text, int x, int y, const TextStyle& style, std::string& error) {
  std::vector<float> cover;
  int width = 0;
  if (!Coverage(text, style, cover, width, error)) return false;
  if (style.align == TextStyle::kCentre) x -= width / 2;
  if (style.align == TextStyle::kRight) x -= width;
  if (style.shadow.a > 0) {
    // A soft shadow: the coverage spread by one pixel, laid down and to the right.
    std::vector<float> soft(cover.size(), 0.0f);
    for (int cy = 0; cy < style.height; ++cy)
      for (int cx = 0; cx < width; ++cx) {
        float m = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int sx = cx + dx, sy = cy + dy;
            if (sx < 0 || sy < 0 || sx >= width || sy >= style.height) continue;
            m = std::max(m, cover[size_t(sy) * size_t(width) + size_t(sx)] * (dx || dy ? 0.7f : 1.0f));
          }
        soft[size_t(cy) * size_t(width) + size_t(cx)] = m;
      }
    const int off = std::max(1, style.height / 16);
    Lay(canvas, soft, width, style.height, x + off, y + off, style.shadow);
  }
  Lay(canvas, cover, width, style.height, x, y, style.colour);
  return true;
}

bool DrawFontText(Canvas& canvas, std::u16string_view text, int x, int y, int height, bool mincho, Colour colour,
                  std::string& error) {
  TextStyle style;
  style.height = height;
  style.mincho = mincho;
  style.colour = colour;
  return DrawText(canvas, text, x, y, style, error);
}

int FontTextWidth(std::u16string_view text, int height) {
  int width = 0;
  for (char16_t ch : text) width += (ch < 0x100 || (ch >= 0xFF61 && ch <= 0xFF9F)) ? height / 2 : height;
  return width;
}

}  // namespace samplebuild
