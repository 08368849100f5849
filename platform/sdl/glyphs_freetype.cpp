// The desktop glyph source: FreeType faces found with fontconfig, rendered in monochrome into the
// engine's 8-bit work image; and the list of fixed-pitch Japanese fonts.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>

#include "platform/glyphs.h"
#include "platform/utf.h"

namespace platform {

namespace {

// The Windows face names the game asks for, served by the IPA fonts.
std::string FamilyFor(const std::u16string& face) {
  if (face == u"ＭＳ 明朝") return "IPAMincho";
  if (face == u"ＭＳ ゴシック") return "IPAGothic";
  return WideToUtf8(face);
}

// The FreeType library and fontconfig's caches, kept alive by the source and by every face.
struct Library {
  FT_Library ft = nullptr;
  static inline int live = 0;
  static inline bool fontconfig = false;  // fontconfig was started (it is, at the first need)
  explicit Library(FT_Library l) : ft(l) { ++live; }
  ~Library() {
    FT_Done_FreeType(ft);
    if (--live == 0 && fontconfig) {
      FcFini();
      fontconfig = false;
    }
  }
};

class FreeTypeFace : public GlyphFace {
 public:
  FreeTypeFace(std::shared_ptr<Library> library, FT_Face face, int height, bool bold)
      : m_Library(std::move(library)), m_Face(face), m_Height(height), m_Bold(bold), m_Baseline(Baseline(face)) {}
  ~FreeTypeFace() override { FT_Done_Face(m_Face); }

  void Render(char32_t ch, uint8_t* pixels, int width, int height, ptrdiff_t pitch, uint8_t ink) override {
    if (!pixels || width <= 0 || height <= 0) return;
    if (FT_Load_Char(m_Face, ch, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return;
    FT_GlyphSlot slot = m_Face->glyph;
    if (m_Bold) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return;
    const int ox = slot->bitmap_left, oy = m_Baseline - slot->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const int y = oy + static_cast<int>(r);
      if (y < 0 || y >= height) continue;
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      uint8_t* dst = pixels + y * pitch;
      for (unsigned c = 0; c < bm.width; ++c) {
        const int x = ox + static_cast<int>(c);
        if (x < 0 || x >= width) continue;
        if (src[c >> 3] & (0x80 >> (c & 7))) dst[x] = ink;
      }
    }
  }

  int Advance(char32_t ch) override {
    if (FT_Load_Char(m_Face, ch, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) return 0;
    return static_cast<int>((m_Face->glyph->advance.x + 32) >> 6) + (m_Bold ? 1 : 0);
  }
  int CellHeight() const override { return m_Height; }

 private:
  // The cell is the face's ascent plus descent, scaled to the cell height. FreeType rounds the
  // scaled ascent up and the descent down, so the two together can be a row taller than the
  // cell, and a baseline at the rounded-up ascent pushes the descenders' last row out of the
  // cell; the ascent rounded to the nearest row keeps both ends inside.
  static int Baseline(FT_Face face) {
    if (!FT_IS_SCALABLE(face)) return static_cast<int>(face->size->metrics.ascender >> 6);
    return static_cast<int>((FT_MulFix(face->ascender, face->size->metrics.y_scale) + 32) >> 6);
  }

  std::shared_ptr<Library> m_Library;
  FT_Face m_Face;
  int m_Height;
  bool m_Bold;
  int m_Baseline;  // rows from the cell's top to the baseline
};

// One entry of the font list: the full name of a family's regular face, with the family's
// names (in every language fontconfig has) and the face's file.
struct ListedFont {
  std::u16string name;
  std::vector<std::string> families;
  std::string file;
  int index = 0;
};

// What fontconfig's start gives: whether it started, and the font list read with it.
struct FontConfigStart {
  bool ok = false;
  std::vector<ListedFont> fonts;
  std::vector<std::u16string> names;  // the list as offered: the entries, then the aliases
};

FontConfigStart ReadFontList();

class FreeTypeGlyphSource : public GlyphSource {
 public:
  // Fontconfig reads its configuration and caches (tens of milliseconds) when the first face or
  // the font list is asked for, not while the game starts: the first frame does not wait for it.
  explicit FreeTypeGlyphSource(FT_Library library)
      : m_Library(std::make_shared<Library>(library)), m_Start(std::async(std::launch::deferred, [] {
          if (!(Library::fontconfig = FcInit())) return FontConfigStart{};
          return ReadFontList();
        })) {}
  ~FreeTypeGlyphSource() override = default;

  std::unique_ptr<GlyphFace> OpenFace(const std::u16string& face, int height, int weight) override {
    if (height <= 0 || !Started().ok) return nullptr;
    std::string file;
    int index = 0;
    // An entry of the list is its own face; any other name is a family fontconfig matches.
    const std::vector<ListedFont>& fonts = Started().fonts;
    const auto listed = std::find_if(fonts.begin(), fonts.end(), [&](const ListedFont& f) { return f.name == face; });
    if (listed != fonts.end()) {
      file = listed->file;
      index = listed->index;
    } else if (!Match(FamilyFor(face), file, index)) {
      return nullptr;
    }
    FT_Face ft = nullptr;
    if (FT_New_Face(m_Library->ft, file.c_str(), index, &ft) != 0) return nullptr;
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.height = static_cast<FT_Long>(height) * 64;
    if (FT_Request_Size(ft, &req) != 0) {
      FT_Done_Face(ft);
      return nullptr;
    }
    return std::make_unique<FreeTypeFace>(m_Library, ft, height, weight >= 700);
  }

  std::vector<std::u16string> ListFonts() override { return Started().names; }

  std::u16string ListedName(const std::u16string& face) override {
    const std::string family = WideToUtf8(face);
    for (const ListedFont& f : Started().fonts)
      if (f.name == face || std::find(f.families.begin(), f.families.end(), family) != f.families.end()) return f.name;
    return face;
  }

 private:
  const FontConfigStart& Started() {
    if (m_Start.valid()) m_Started = m_Start.get();
    return m_Started;
  }

  static bool Match(const std::string& family, std::string& file, int& index) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
      file = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    }
    FcPatternDestroy(match);
    return ok;
  }

  std::shared_ptr<Library> m_Library;
  std::future<FontConfigStart> m_Start;
  FontConfigStart m_Started;
};

// Every value of a string property, in fontconfig's order.
std::vector<std::string> Strings(FcPattern* pattern, const char* object) {
  std::vector<std::string> out;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
    if (value) out.emplace_back(reinterpret_cast<const char*>(value));
  return out;
}

// How far a face is from the regular one of its family: upright first, then the weight nearest
// to regular.
int DistanceFromRegular(FcPattern* pattern) {
  int slant = FC_SLANT_ROMAN, weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
  FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
  return (slant != FC_SLANT_ROMAN ? 1000 : 0) + std::abs(weight - FC_WEIGHT_REGULAR);
}

// The installed fixed-pitch fonts that cover Japanese, one entry a family: the full name of its
// regular face, in the language fontconfig gives first; then the Windows names the IPA fonts serve.
FontConfigStart ReadFontList() {
  FontConfigStart out;
  out.ok = true;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_SPACING, FC_SLANT, FC_WEIGHT, FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  std::vector<int> distance;  // of each entry's face from its family's regular one
  bool mincho = false, gothic = false;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* face = set->fonts[i];
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(face, FC_SPACING, 0, &spacing) != FcResultMatch) continue;
    if (spacing != FC_MONO && spacing != FC_DUAL) continue;
    const std::vector<std::string> families = Strings(face, FC_FAMILY);
    const std::vector<std::string> fullNames = Strings(face, FC_FULLNAME);
    const std::vector<std::string> files = Strings(face, FC_FILE);
    if (families.empty() || files.empty()) continue;
    mincho |= families[0] == "IPAMincho";
    gothic |= families[0] == "IPAGothic";
    ListedFont font;
    font.name = Utf8ToWide(fullNames.empty() ? families[0] : fullNames[0]);
    font.families = families;
    font.file = files[0];
    if (FcPatternGetInteger(face, FC_INDEX, 0, &font.index) != FcResultMatch) font.index = 0;
    const int d = DistanceFromRegular(face);
    const auto same = std::find_if(out.fonts.begin(), out.fonts.end(),
                                   [&](const ListedFont& f) { return f.families[0] == families[0]; });
    if (same == out.fonts.end()) {
      out.fonts.push_back(std::move(font));
      distance.push_back(d);
    } else if (d < distance[size_t(same - out.fonts.begin())]) {
      distance[size_t(same - out.fonts.begin())] = d;
      *same = std::move(font);
    }
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  for (const ListedFont& f : out.fonts)
    if (std::find(out.names.begin(), out.names.end(), f.name) == out.names.end()) out.names.push_back(f.name);
  if (mincho) out.names.push_back(u"ＭＳ 明朝");
  if (gothic) out.names.push_back(u"ＭＳ ゴシック");
  return out;
}

}  // namespace

std::unique_ptr<GlyphSource> CreateFreeTypeGlyphSource() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  return std::make_unique<FreeTypeGlyphSource>(library);
}

}  // namespace platform
