// The UI font of the SDL backend's menus, dialogs and message boxes, found through fontconfig.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <tuple>

#include "platform/sdl/uifont.h"

namespace platform::sdl {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// 0 IPA Gothic, 1 IPAex Gothic, 2 another gothic or sans-serif face, 3 any other.
int Rank(const UiFontFace& face) {
  int rank = 3;
  for (const std::string& family : face.families) {
    const std::string name = Lower(family);
    if (name == "ipagothic") return 0;
    if (name == "ipaexgothic") rank = std::min(rank, 1);
    if (name.find("gothic") != std::string::npos || name.find("sans") != std::string::npos ||
        family.find("ゴシック") != std::string::npos)
      rank = std::min(rank, 2);
  }
  return rank;
}

}  // namespace

int ChooseUiFont(const std::vector<UiFontFace>& faces) {
  int best = -1;
  const auto key = [&](const UiFontFace& f) {
    return std::make_tuple(Rank(f), f.upright ? 0 : 1, std::abs(f.weight - FC_WEIGHT_REGULAR),
                           f.families.empty() ? std::string() : f.families[0], f.file);
  };
  for (size_t i = 0; i < faces.size(); ++i) {
    if (faces[i].index != 0 || faces[i].file.empty()) continue;
    if (best < 0 || key(faces[i]) < key(faces[size_t(best)])) best = int(i);
  }
  return best;
}

// The fontconfig lookup: a configuration of its own, released after, as the game's glyphs start
// and end fontconfig's shared one on their own schedule, and this runs on the window's worker.
std::string FindUiFont() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::vector<UiFontFace> faces;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    UiFontFace face;
    FcChar8* value = nullptr;
    for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &value) == FcResultMatch; ++n)
      if (value) face.families.emplace_back(reinterpret_cast<const char*>(value));
    if (FcPatternGetString(p, FC_FILE, 0, &value) == FcResultMatch && value)
      face.file = reinterpret_cast<const char*>(value);
    if (FcPatternGetInteger(p, FC_INDEX, 0, &face.index) != FcResultMatch) face.index = 0;
    if (FcPatternGetInteger(p, FC_WEIGHT, 0, &face.weight) != FcResultMatch) face.weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    face.upright = slant == FC_SLANT_ROMAN;
    faces.push_back(std::move(face));
  }
  if (set) FcFontSetDestroy(set);
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  const int chosen = ChooseUiFont(faces);
  return chosen < 0 ? std::string() : faces[size_t(chosen)].file;
}

std::string DefaultUiFont() {
  // Looked up once: the window's worker, each box shown without the window's font and the
  // dialogs' measures all ask, and a lookup reads every font's description (25 ms at first).
  static const std::string found = FindUiFont();
  return found;
}

}  // namespace platform::sdl
