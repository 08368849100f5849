// Tests of the FreeType glyph source: a glyph's descender stays inside its cell at every size, and
// the font list holds one entry a family.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "platform/utf.h"

TEST(FreeTypeGlyphs, DescendersReachTheCellsBottomRowsAndNoFurther) {
  auto source = platform::CreateFreeTypeGlyphSource();
  if (!source) GTEST_SKIP() << "fontconfig could not be initialised";
  const auto fonts = source->ListFonts();
  for (const char16_t* face : {u"ＭＳ ゴシック", u"ＭＳ 明朝"}) {
    if (std::find(fonts.begin(), fonts.end(), face) == fonts.end()) {
      ADD_FAILURE() << "fontconfig does not find " << platform::WideToUtf8(face) << " (the IPA fonts)";
      continue;
    }
    // The message sizes, and four times them for the antialiased work image.
    for (int height : {12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 64, 96}) {
      auto glyphs = source->OpenFace(face, height, 400);
      ASSERT_NE(glyphs, nullptr);
      for (char32_t ch : {U'g', U'j', U'y', U'p'}) {
        // Drawn into room below the cell as well: ink there would be cut off in the cell.
        const int width = height, rows = height * 2;
        std::vector<uint8_t> pixels(size_t(width) * size_t(rows), 0);
        glyphs->Render(ch, pixels.data(), width, rows, width, 15);
        int lowest = -1;
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < width; ++x)
            if (pixels[size_t(y) * size_t(width) + size_t(x)]) lowest = y;
        const std::string what = platform::WideToUtf8(face) + " at " + std::to_string(height) + ", '" + char(ch) + "'";
        EXPECT_LT(lowest, height) << what << ": the descender's last row lies below the cell";
        EXPECT_GE(lowest, height - std::max(2, height / 8))
            << what << ": the descender does not reach the cell's bottom";
      }
    }
  }
}

// The font list under a font configuration of the test's own, in which the IPA Mincho file is
// made the bold face of the IPA Gothic family and the regular face's full names differ from the
// family's: one entry for the family, the regular face's full name in the first language, the
// alias of the family kept, and the family's names (any language) standing for the entry.
TEST(FreeTypeGlyphs, TheListHoldsOneEntryAFamilyByItsRegularFacesFullName) {
  const std::string gothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  const std::string mincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
  if (!std::filesystem::exists(gothic) || !std::filesystem::exists(mincho))
    GTEST_SKIP() << "the IPA fonts are not installed";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("varn-fontconfig-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "fonts");
  std::filesystem::copy_file(gothic, dir / "fonts" / "ipag.ttf");
  std::filesystem::copy_file(mincho, dir / "fonts" / "ipam.ttf");
  {
    std::ofstream conf(dir / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         << "<dir>" << (dir / "fonts").string() << "</dir>\n<cachedir>" << (dir / "cache").string() << "</cachedir>\n"
         << "<match target=\"scan\"><test name=\"family\"><string>IPAMincho</string></test>\n"
         << "<edit name=\"family\" "
            "mode=\"assign_replace\"><string>IPAGothic</string><string>IPAゴシック</string></edit>\n"
         << "<edit name=\"fullname\" mode=\"assign_replace\"><string>IPAGothic Bold</string></edit>\n"
         << "<edit name=\"weight\" mode=\"assign_replace\"><const>bold</const></edit></match>\n"
         << "<match target=\"scan\"><test name=\"fullname\"><string>IPAGothic</string></test>\n"
         << "<edit name=\"fullname\" mode=\"assign_replace\"><string>IPAGothic Regular</string>"
         << "<string>IPAゴシック 標準</string></edit></match>\n</fontconfig>\n";
  }
  const char* before = std::getenv("FONTCONFIG_FILE");
  const std::string saved = before ? before : "";
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  {
    auto source = platform::CreateFreeTypeGlyphSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->ListFonts(), (std::vector<std::u16string>{u"IPAGothic Regular", u"ＭＳ ゴシック"}));
    EXPECT_EQ(source->ListedName(u"IPAGothic"), u"IPAGothic Regular");
    EXPECT_EQ(source->ListedName(u"IPAゴシック"), u"IPAGothic Regular");
    EXPECT_EQ(source->ListedName(u"Other Font"), u"Other Font");
    EXPECT_NE(source->OpenFace(u"IPAGothic Regular", 24, 400), nullptr) << "an entry opens as a face";
  }
  if (before)
    setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else
    unsetenv("FONTCONFIG_FILE");
  std::filesystem::remove_all(dir);
}
