// Tests of pictures by name: the loader's extension order, missing and damaged members and the
// image history; the album record; backgrounds, character scenes and the CG viewer composed from
// the sample archive and from small folder archives of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gamefixture.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/utf.h"
#include "script/images.h"
#include "script/layout.h"
#include "script/scene.h"
#include "tests/dxdraw/image_fixtures.h"
#include "tests/script/errorof.h"
#include "textscript/filehist.h"
#include "textscript/statement.h"

namespace {

using scripttest::ErrorOf;
using scripttest::SampleSurface;
using testutil::Bytes;

// Colours as 0xRRGGBB with a zero top byte, so they equal PixelOf of a fully opaque pixel, whose
// top byte T is 0.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Keeps the byte at the shift: 16 gives red, 8 green and 0 blue, so Channel(0x00FF00, 8) is 0xFF.
uint8_t Channel(uint32_t rgb, int shift) {
  return uint8_t(rgb >> shift);
}

// A w × h PNG of one colour; with alpha, transparent outside the box [x0, x1) × [y0, y1).
Bytes Png(int w, int h, uint32_t rgb, bool alpha = false, int x0 = 0, int y0 = 0, int x1 = 1 << 30, int y1 = 1 << 30) {
  testutil::PngSpec spec;
  spec.width = w;
  spec.height = h;
  // PNG colour type 6 is RGB with alpha and 2 is plain RGB, so each pixel below adds four or three
  // samples.
  spec.colorType = alpha ? 6 : 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      spec.rows.insert(spec.rows.end(), {Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)});
      // With the default box of 1 << 30 every pixel is opaque. Png(40, 40, kGreen, true, 0, 0, 20,
      // 20) leaves only the top-left 20 × 20 quarter opaque.
      if (alpha) spec.rows.push_back(x >= x0 && x < x1 && y >= y0 && y < y1 ? 255 : 0);
    }
  return testutil::EncodePng(spec);
}

std::vector<uint8_t> RgbSamples(int w, int h, uint32_t rgb) {
  std::vector<uint8_t> s;
  // Three samples per pixel in R, G, B order, for w × h pixels; JPEG and TIFF take them in this
  // order.
  for (int i = 0; i < w * h; ++i) s.insert(s.end(), {Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)});
  return s;
}

Bytes Jpeg(uint32_t rgb) {
  // JPEG is lossy, so the tests that read it compare with Near rather than exactly.
  return testutil::EncodeJpeg(16, 16, 3, RgbSamples(16, 16, rgb));
}

Bytes Tiff(uint32_t rgb) {
  testutil::TiffSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.samples = RgbSamples(4, 4, rgb);
  return testutil::EncodeTiff(spec);
}

Bytes Bmp(uint32_t rgb) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < 4; ++y) {
    // A 24-bit BMP stores blue, green, red. Each row of four pixels is 12 bytes, a multiple of
    // four, so BMP's row alignment needs no padding.
    for (int x = 0; x < 4; ++x) rows.insert(rows.end(), {Channel(rgb, 0), Channel(rgb, 8), Channel(rgb, 16)});
  }
  return testutil::MakeBmp(4, 4, 24, {}, rows);
}

Bytes Text(const char* text) {
  // The length stops at the first NUL, so Text("II*\0garbage") gives only the three bytes "II*".
  return Bytes(text, text + std::char_traits<char>::length(text));
}

// The pixel of a 32-bit surface as 0xTTRRGGBB (T = 255 - alpha).
uint32_t PixelOf(DxDraw::DxSurface* s, int x, int y) {
  // Bytes are read as p[0] blue, p[1] green, p[2] red and p[3] the T byte, so an opaque red pixel
  // reads 0x00FF0000.
  const uint8_t* p = s->GetPixelAddress(x, y);
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint32_t RgbOf(DxDraw::DxSurface* s, int x, int y) {
  return PixelOf(s, x, y) & 0xFFFFFF;
}

// Each of the four bytes, T included, may differ by at most the tolerance. For example 0x00F80000
// is near kRed, but 0x00F00000 is not.
bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
  for (int shift : {0, 8, 16, 24})
    if (std::abs(int(Channel(a, shift)) - int(Channel(b, shift))) > tolerance) return false;
  return true;
}

// A folder of files written by the test, mounted as a directory archive.
class FolderArchive {
 public:
  // Each instance gets its own fresh temporary folder, so two FolderArchives, as in the prefetch
  // test, never share members.
  FolderArchive() : m_Dir(platform::MakeTempFolder(u"varn-pictures-")) {}
  ~FolderArchive() {
    // The archive is released before the folder is deleted, so the directory archive is no longer
    // open when its files go.
    m_Archive.Reset();
    platform::RemoveTree(m_Dir);
  }
  void Add(const std::u16string& name, const Bytes& bytes) {
    const std::u16string path = m_Dir + u"/" + name;
    // Creates the parent folders of a name that contains '/', as in the long nested name. A failed
    // ASSERT returns only from Add, with the failure recorded.
    ASSERT_TRUE(platform::EnsureFolder(path.substr(0, path.rfind(u'/'))));
    ASSERT_TRUE(platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size())) << platform::WideToUtf8(path);
  }
  IArchive* Get() {
    // Opened at the first Get and kept. Tests go on adding and overwriting members after that and
    // expect later loads to read the new bytes.
    if (!m_Archive) m_Archive = ComRef<IArchive>(OpenDirArchive(m_Dir));
    return m_Archive.Get();
  }

 private:
  std::u16string m_Dir;
  ComRef<IArchive> m_Archive;
};

class ScriptImage : public ::testing::Test {
 protected:
  // The image history is global, so it is cleared on both sides; each test's Find results then
  // start from nothing and leak into no other test.
  void SetUp() override { TextScript::g_ImageHistory.Clear(); }
  void TearDown() override { TextScript::g_ImageHistory.Clear(); }
  // allowMissing turns a missing picture into null rather than an error, and record controls
  // whether a found picture enters the image history.
  SampleSurface Load(const char16_t* name, bool allowMissing = false, bool record = true) {
    return SampleSurface(LoadScriptImage(files.Get(), name, allowMissing, record));
  }
  FolderArchive files;
};

TEST_F(ScriptImage, TakesTheFirstExtensionThatExistsInTheFixedOrder) {
  struct Case {
    const char16_t* name;
    std::vector<const char16_t*> extensions;  // the members written, each in its own colour
    uint32_t expected;
  };
  // The cases pin the order jpg, tif, png, bmp. For example, b has bmp, png and tif; tif comes
  // first, so the green TIFF is loaded.
  const Case cases[] = {
      {u"a", {u".png", u".jpg"}, kRed},
      {u"b", {u".bmp", u".png", u".tif"}, kGreen},
      {u"c", {u".bmp", u".png"}, kBlue},
      {u"d", {u".bmp"}, kWhite},
      {u"e", {u".bmp", u".png", u".tif", u".jpg"}, kRed},
  };
  for (const Case& c : cases) {
    for (const char16_t* ext : c.extensions) {
      const std::u16string e = ext;
      // Each extension writes its own colour, so the pixel tells which member was loaded: jpg red,
      // tif green, png blue, bmp white.
      files.Add(c.name + e, e == u".jpg"   ? Jpeg(kRed)
                            : e == u".tif" ? Tiff(kGreen)
                            : e == u".png" ? Png(4, 4, kBlue)
                                           : Bmp(kWhite));
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.name));
    SampleSurface image = Load(c.name);
    ASSERT_TRUE(image);
    // Whatever the source format, including the 24-bit BMP and the alpha-less PNG, the loader
    // gives a 32-bit surface.
    EXPECT_EQ(image->GetBitCount(), 32u);
    EXPECT_TRUE(Near(PixelOf(image.get(), 1, 1), c.expected)) << std::hex << PixelOf(image.get(), 1, 1);
    EXPECT_EQ(TextScript::g_ImageHistory.Find(c.name), 1) << "recorded without folder or extension";
  }
}

TEST_F(ScriptImage, MissingImagesAreNullOnlyWhenAllowed) {
  files.Add(u"there.png", Png(2, 2, kBlue));
  // allowMissing gives null, with no error and no box.
  EXPECT_FALSE(Load(u"none", true));
  EXPECT_EQ(TextScript::g_ImageHistory.Find(u"none"), 0) << "only found images are recorded";
  EXPECT_EQ(ErrorOf([&] { Load(u"none"); }), u"Script Error: file not found 'none'.");
  // With a null archive, even a name whose member exists is reported as not found.
  EXPECT_EQ(ErrorOf([&] { LoadScriptImage(nullptr, u"there", false, false); }),
            u"Script Error: file not found 'there'.");
  // A found picture with record false still loads; only the history entry is left out.
  EXPECT_TRUE(Load(u"there", false, false));
  EXPECT_EQ(TextScript::g_ImageHistory.Find(u"there"), 0) << "not recorded without the flag";
}

TEST_F(ScriptImage, DamagedMembersRaiseTheirDecodeErrorNamingTheImage) {
  struct Case {
    std::u16string member;
    Bytes bytes;
    std::u16string error;
  };
  // The TIFF bytes are just "II*", since Text stops at the NUL.
  const Case cases[] = {
      {u"j.jpg", Text("not a jpeg"), u"Script Error: JPEG decode error 'j'."},
      {u"t.tif", Text("II*\0garbage"), u"Script Error: TIFF decode error 't'."},
      {u"b.bmp", Text("BM short"), u"Script Error: BMP decode error 'b'."},
      {u"e.bmp", Bytes(), u"Script Error: BMP decode error 'e'."},
      // The PNG keeps the surface loader's own text.
      {u"p.png", Text("\x89PNG broken"), u"LoadSurfaceArchive_Dx: file not found 'p.png'.\n"},
  };
  for (const Case& c : cases) files.Add(c.member, c.bytes);
  // A good picture of a later extension does not stand in for a damaged earlier one.
  files.Add(u"j.png", Png(2, 2, kBlue));
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.member));
    // Drops the four-character extension, so "j.jpg" becomes "j".
    const std::u16string name = c.member.substr(0, c.member.size() - 4);
    // allowMissing is set, yet each case raises: the flag only covers members that are absent.
    EXPECT_EQ(ErrorOf([&] { Load(name.c_str(), true); }), c.error);
    EXPECT_EQ(TextScript::g_ImageHistory.Find(name), 1) << "found, so recorded before the decode";
  }
}

TEST_F(ScriptImage, NamesLongerThanTheOldBufferLoad) {
  std::u16string name;
  while (name.size() < 300) name += u"folder1234/";
  name += u"picture";
  files.Add(name + u".png", Png(3, 2, kGreen));
  SampleSurface image = Load(name.c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 3);
  // The history keys on the last path component alone.
  EXPECT_EQ(TextScript::g_ImageHistory.Find(u"picture"), 1);
}

// Every box shown, as "box caption: text", in one log with the test's own lines.
class LoggedBoxes : public platform::MessageBoxService {
 public:
  // Installs itself and keeps the service it replaced, which the destructor puts back; nested
  // instances must end in reverse order.
  explicit LoggedBoxes(std::vector<std::string>& log) : m_Log(log) { m_Prev = platform::SetMessageBoxService(this); }
  ~LoggedBoxes() override { platform::SetMessageBoxService(m_Prev); }
  platform::MsgResult Show(const platform::MessageBoxRequest& r) override {
    m_Log.push_back("box " + platform::WideToUtf8(r.caption) + ": " + platform::WideToUtf8(r.text));
    // Answers Ok to every box, so no load waits on a reply.
    return platform::MsgResult::Ok;
  }

 private:
  std::vector<std::string>& m_Log;
  platform::MessageBoxService* m_Prev;
};

// The picture a load gave, as its size and a sum of its pixels, or the error it raised.
std::string Outcome(IArchive* archive, const char16_t* name, bool allowMissing) {
  try {
    SampleSurface image(LoadScriptImage(archive, name, allowMissing, true));
    if (!image) return "null";
    uint64_t sum = 0;
    for (int y = 0; y < image->GetAbsHeight(); ++y)
      for (int x = 0; x < image->GetWidth(); ++x) sum = sum * 31 + PixelOf(image.get(), x, y);
    return std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight()) + " " + std::to_string(sum);
  } catch (const ExceptionHandle& e) {
    return "error " + platform::WideToUtf8(e.m_Message);
  }
}

TEST_F(ScriptImage, APrefetchGivesThePlainLoadsPicturesBoxesAndErrorsInTheirOrder) {
  Bytes cut = Png(64, 64, kGreen);
  cut.resize(cut.size() - 20);  // the picture data breaks off: libpng's box, then the error
  files.Add(u"big.png", Png(300, 200, kRed, true, 10, 20, 250, 150));
  files.Add(u"cut.png", cut);
  files.Add(u"junk.png", Text("\x89PNG not one"));
  files.Add(u"j.jpg", Jpeg(kBlue));
  files.Add(u"bad.jpg", Text("not a jpeg"));
  files.Add(u"b.bmp", Bmp(kWhite));
  files.Add(u"t.tif", Tiff(kGreen));
  struct Load {
    const char16_t* name;
    bool allowMissing;
  };
  // Names repeat (cut, big, and missing once allowed and once not), so a prefetched picture must
  // also give the right result for a second load of the same name.
  const Load loads[] = {{u"big", false},     {u"cut", false}, {u"missing", true}, {u"junk", false},
                        {u"j", false},       {u"bad", false}, {u"b", false},      {u"t", false},
                        {u"missing", false}, {u"cut", false}, {u"big", false}};
  std::vector<std::u16string> names;
  for (const Load& l : loads) names.push_back(l.name);

  // Each run has its own log and box hook and clears the history. The prefetch, if any, reads all
  // names before the first load and lasts until the run returns.
  auto run = [&](bool ahead) {
    std::vector<std::string> log;
    LoggedBoxes boxes(log);
    TextScript::g_ImageHistory.Clear();
    std::optional<ImagePrefetch> prefetch;
    if (ahead) prefetch.emplace(files.Get(), names);
    for (const Load& l : loads)
      log.push_back(platform::WideToUtf8(l.name) + ": " + Outcome(files.Get(), l.name, l.allowMissing));
    for (const char16_t* seen : {u"big", u"cut", u"missing", u"t"})
      log.push_back("history " + platform::WideToUtf8(seen) + " " +
                    std::to_string(TextScript::g_ImageHistory.Find(seen)));
    return log;
  };
  const std::vector<std::string> plain = run(false);
  ASSERT_EQ(std::count_if(plain.begin(), plain.end(), [](const std::string& l) { return l.starts_with("box"); }), 3)
      << "the cut picture twice and the junk once show libpng's box";
  // Equal logs mean the prefetch changes no picture, error, box, box order or history entry.
  EXPECT_EQ(run(true), plain);
}

TEST_F(ScriptImage, APrefetchedPictureIsGivenAgainOnlyOnceReleasedUnchanged) {
  files.Add(u"a.png", Png(4, 4, kRed));
  FolderArchive other;
  other.Add(u"a.png", Png(4, 4, kGreen));
  std::vector<std::string> log;
  LoggedBoxes boxes(log);
  {
    // "a" appears twice and "gone" has no member. The prefetch reads a.png while it is still red.
    ImagePrefetch ahead(files.Get(), {u"a", u"a", u"gone"});
    // The member changes after the prefetch read it: a load that takes the prefetch still sees
    // the picture as it was, a load that does not sees the new one.
    files.Add(u"a.png", Png(4, 4, kBlue));
    // The temporary surface is released at the end of this statement, which makes the prefetched
    // picture available again.
    EXPECT_EQ(RgbOf(Load(u"a").get(), 0, 0), kRed) << "taken from the prefetch";
    SampleSurface held = Load(u"a");
    EXPECT_EQ(RgbOf(held.get(), 0, 0), kRed) << "released, so given again";
    // held still owns the prefetched picture, so this load reads the archive, which now holds
    // blue.
    EXPECT_EQ(RgbOf(Load(u"a").get(), 0, 0), kBlue) << "not while another load holds it";
    // Drawing on the picture bars it from being given again, even after release.
    held->Fill(nullptr, kWhite, 255);
    held.reset();
    EXPECT_EQ(RgbOf(Load(u"a").get(), 0, 0), kBlue) << "not once it was drawn on";
    // record is false, so this load leaves no history entry.
    EXPECT_EQ(RgbOf(SampleSurface(LoadScriptImage(other.Get(), u"a", false, false)).get(), 0, 0), kGreen)
        << "another archive's member of that name is not the prefetched one";
    // A prefetched name with no member still loads as null under allowMissing.
    EXPECT_FALSE(Load(u"gone", true));
  }
  {
    ImagePrefetch outer(files.Get(), {u"a"});
    auto inner = std::make_unique<ImagePrefetch>(files.Get(), std::vector<std::u16string>{u"a"});
    // All three prefetches read a.png while it is blue, before the change to white below.
    ImagePrefetch innermost(files.Get(), {u"a"});
    inner.reset();  // out of turn
    files.Add(u"a.png", Png(4, 4, kWhite));
    EXPECT_EQ(RgbOf(Load(u"a").get(), 0, 0), kBlue) << "the outer prefetch's picture";
  }
  // With every prefetch destroyed, the load reads the archive's current white member.
  EXPECT_EQ(RgbOf(Load(u"a").get(), 0, 0), kWhite) << "the prefetches went with their scopes";
  files.Add(u"b.png", Png(4, 4, kRed));
  // HoldImagePrefetch takes ownership, so the prefetch outlives this statement until
  // DropHeldImagePrefetch.
  HoldImagePrefetch(std::make_unique<ImagePrefetch>(files.Get(), std::vector<std::u16string>{u"b"}));
  files.Add(u"b.png", Png(4, 4, kGreen));
  EXPECT_EQ(RgbOf(Load(u"b", false, false).get(), 0, 0), kRed) << "held beyond its scope";
  DropHeldImagePrefetch();
  EXPECT_EQ(RgbOf(Load(u"b", false, false).get(), 0, 0), kGreen);
  ImagePrefetch nobodyTakes(files.Get(), {u"a"});
  // No box appeared during any of these loads and prefetches.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(TextScript::g_ImageHistory.Find(u"b"), 0) << "only loads are recorded, never a prefetch";
}

TEST(PicturesNames, TheImagesOfBackgroundsCharacterScenesAndTheSavedScene) {
  using Names = std::vector<std::u16string>;
  // Two 2-digit fields follow a 3-character base. For "ABC1020" the base zeroes both (ABC0000),
  // then each field gets its own picture: "10" gives ABC1000 and "20" gives ABC0020.
  EXPECT_EQ(BackgroundImages(u"ABC1020"), (Names{u"ABC0000", u"ABC1000", u"ABC0020"}));
  // Nine characters give three fields; zero fields give no picture, so only the base and the "09"
  // field remain. Six characters give nothing.
  EXPECT_EQ(BackgroundImages(u"ABC000009"), (Names{u"ABC000000", u"ABC000009"}));
  EXPECT_EQ(BackgroundImages(u"ABC102"), Names{});
  // The first field chooses the place H010000, which uses 'H'. The second gives the figure and the
  // third the face, both keeping the letter as written, here lower-case.
  EXPECT_EQ(CharacterImages(u"a010203"), (Names{u"H010000", u"a000200", u"a000003"}));
  // Zero place and figure fields leave only the face.
  EXPECT_EQ(CharacterImages(u"A000003"), (Names{u"A000003"}));
  EXPECT_EQ(CharacterImages(u"A00000"), Names{});

  struct Case {
    uint8_t background;
    const char16_t* backgroundName;
    uint8_t characters;
    const char16_t* charactersName;
    Names want;
  };
  // ScenePictures lists the background state's pictures, then those of the shown characters. Black
  // and white backgrounds add none, and SCENE_BG_CHR expands its name as a character scene.
  const Case cases[] = {
      {SCENE_BG_BLACK, nullptr, SCENE_CHL_NONE, nullptr, {}},
      {SCENE_BG_WHITE, nullptr, SCENE_CHL_SHOWN, u"B000100", {u"B000100"}},
      {SCENE_BG_PICTURE, u"E011000", SCENE_CHL_NONE, nullptr, {u"E010000", u"E011000"}},
      {SCENE_BG_CHR,
       u"A010101",
       SCENE_CHL_SHOWN,
       u"C000102",
       {u"H010000", u"A000100", u"A000001", u"C000100", u"C000002"}},
  };
  for (const Case& c : cases) {
    SetSceneState(SCENE_BACKGROUND, c.background, c.backgroundName);
    SetSceneState(SCENE_CHARACTERS, c.characters, c.charactersName);
    EXPECT_EQ(ScenePictures(), c.want) << int(c.background);
  }
  // Scene states are global; clearing them keeps later tests from building this scene.
  ClearSceneStates();
}

TEST(PicturesAlbum, KeepsEachBaseOnceWithoutRegardToCase) {
  // With no list, IsInAlbum is false and RecordAlbumName does nothing.
  g_AlbumNames.reset();
  EXPECT_FALSE(IsInAlbum(u"H01")) << "no list";
  RecordAlbumName(u"H010000");  // no list: nothing to record in

  g_AlbumNames = std::make_unique<std::vector<std::string>>();
  EXPECT_FALSE(IsInAlbum(u"H01")) << "an empty list";
  // Bases by first three characters: H01, H01, H01, H02, H0A, H02. Case-insensitive duplicates are
  // dropped, leaving three in first-seen order.
  for (const char16_t* name : {u"H010000", u"h011000", u"H01", u"H020000", u"H0A1020", u"h02000000"})
    RecordAlbumName(name);
  EXPECT_EQ(*g_AlbumNames, (std::vector<std::string>{"H01", "H02", "H0A"}));
  EXPECT_TRUE(IsInAlbum(u"h0a"));
  EXPECT_FALSE(IsInAlbum(u"H0"));
  EXPECT_FALSE(IsInAlbum(u"H010")) << "the base is the first three characters, whole";
  g_AlbumNames.reset();
}

// Backgrounds and character scenes composed on the scene's work image from the sample archive;
// nothing reaches the screen before the pending background is shown.
class Composition : public scripttest::SampleSceneTest {
 protected:
  void TearDown() override {
    // The tests set the position tables and skip mode globally, so they are reset before the base
    // fixture ends.
    g_ChrPositions.clear();
    g_ChlPositions.clear();
    g_SkipMode = 0;
    SampleSceneTest::TearDown();
  }
  SampleSurface Picture(const char16_t* name) {
    // Loads from the sample archive without recording, so helper loads do not touch the history
    // the tests check.
    return SampleSurface(LoadScriptImage(archive.Get(), name, false, false));
  }
  // The first opaque pixel of the picture left of maxX, row by row.
  static platform::Point OpaquePixel(DxDraw::DxSurface* s, int maxX) {
    for (int y = 0; y < s->GetAbsHeight(); ++y)
      for (int x = 0; x < std::min(maxX, s->GetWidth()); ++x)
        if (PixelOf(s, x, y) >> 24 == 0) return platform::Point{x, y};
    return platform::Point{-1, -1};
  }
  uint64_t WorkImageSum() {
    uint64_t sum = 0;
    // Samples every third pixel of the work image in each direction into an order-sensitive hash.
    // Two sums are equal when the compositions match.
    for (int y = 0; y < kSceneHeight; y += 3)
      for (int x = 0; x < kSceneWidth; x += 3) sum = sum * 31 + PixelOf(g_BackgroundSurface, x, y);
    return sum;
  }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const platform::MessageBoxRequest& box : Boxes()) {
      // Every box the composition shows must be an error with only an Ok button.
      EXPECT_EQ(box.caption, u"エラー");
      EXPECT_EQ(box.buttons, platform::MsgButtons::Ok);
      texts.push_back(box.text);
    }
    return texts;
  }
};

TEST_F(Composition, ABackgroundAndItsOverlayShowOnlyOnceTheyAreShown) {
  // With BACKGROUND_PENDING set, drawing composes into the work image but leaves the front
  // untouched until ShowPendingBackground.
  g_BackgroundState |= BACKGROUND_PENDING;
  GameSceneServices().DrawBackground(u"E011000");
  for (int i = 0; i < 3; ++i) WaitFrame();
  EXPECT_EQ(Front(100, 100), 0u) << "the black of the build is still shown";
  EXPECT_EQ(Front(scripttest::kLanternX, scripttest::kLanternY), 0u);

  GameSceneServices().ShowPendingBackground();
  EXPECT_EQ(Front(scripttest::kSkyX, scripttest::kSkyY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kSkyX, scripttest::kSkyY))
      << "the base's sky";
  EXPECT_EQ(Front(scripttest::kBankX, scripttest::kBankY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kBankX, scripttest::kBankY))
      << "the base's far bank";
  EXPECT_EQ(Front(scripttest::kLanternX, scripttest::kLanternY),
            scripttest::SamplePixel(u"E011000.png", scripttest::kLanternX, scripttest::kLanternY))
      << "the overlay's lantern";
  EXPECT_EQ(Front(scripttest::kLanternX, scripttest::kLanternBaseY),
            scripttest::SamplePixel(u"E011000.png", scripttest::kLanternX, scripttest::kLanternBaseY))
      << "the overlay's lantern base";
  EXPECT_NE(Front(scripttest::kLanternX, scripttest::kLanternY),
            scripttest::SamplePixel(u"E010000.png", scripttest::kLanternX, scripttest::kLanternY))
      << "the lantern shows";
  EXPECT_TRUE(BoxTexts().empty());
  // Both the base and the overlay are recorded once drawn.
  EXPECT_EQ(TextScript::g_ImageHistory.Find(u"E010000"), 1);
  EXPECT_EQ(TextScript::g_ImageHistory.Find(u"E011000"), 1);
}

TEST_F(Composition, CharacterScenesUseTheColumnOfTheirKind) {
  // Tables are searched in order, and a letter or '*' may match. For CHR 'A' matches first and
  // gives column 100; for CHL '*' comes first and gives 300, not A's 50.
  g_ChrPositions = {{u'A', 100}, {u'*', 500}};
  g_ChlPositions = {{u'*', 300}, {u'A', 50}};
  SampleSurface place = Picture(u"H010000"), figure = Picture(u"A000100"), face = Picture(u"A000001");
  ASSERT_TRUE(place && figure && face);
  // The figure's pixel lies left of where the face starts.
  const platform::Point f = OpaquePixel(figure.get(), 200), e = OpaquePixel(face.get(), 400);
  ASSERT_GE(f.x, 0);
  ASSERT_GE(e.x, 0);

  g_BackgroundState |= BACKGROUND_PENDING;
  // "A010100" draws the place H010000 and the figure A000100; the face field is zero.
  GameSceneServices().DrawCharacters(u"A010100", TextScript::STMT_CHR);
  // A lower-case letter finds the upper-case entry; the '*' first in the table wins.
  GameSceneServices().DrawCharacters(u"a000001", TextScript::STMT_CHL);
  WaitFrame();
  EXPECT_EQ(Front(100 + f.x, f.y), 0u) << "nothing before the show";

  GameSceneServices().ShowPendingBackground();
  // The place is drawn at the origin, so work image and picture agree pixel for pixel.
  EXPECT_EQ(Front(20, 20), PixelOf(place.get(), 20, 20) & 0xFFFFFF) << "the place at (0, 0)";
  EXPECT_EQ(Front(100 + f.x, f.y), PixelOf(figure.get(), f.x, f.y) & 0xFFFFFF) << "the figure at the CHR column";
  EXPECT_EQ(Front(300 + e.x, e.y), PixelOf(face.get(), e.x, e.y) & 0xFFFFFF) << "the face at the CHL column";
  EXPECT_EQ(TextScript::g_ImageHistory.Find(u"a000001"), 1) << "the image name keeps the letter as written";
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Composition, NamesOfOtherLengthsAndEmptyFieldsDrawNothing) {
  const uint64_t black = WorkImageSum();
  // Background names of 6, 8, 3, 0 and 11 characters draw nothing; only 7 and 9 are read.
  for (const char16_t* name : {u"H01000", u"H0100000", u"H01", u"", u"H0100000000"}) {
    GameSceneServices().DrawBackground(name);
    EXPECT_EQ(WorkImageSum(), black) << platform::WideToUtf8(name);
  }
  // All-zero fields, short names and an empty name draw nothing and record nothing.
  for (const char16_t* name : {u"A000000", u"A01010", u"A0", u""}) {
    GameSceneServices().DrawCharacters(name, TextScript::STMT_CHR);
    EXPECT_EQ(WorkImageSum(), black) << platform::WideToUtf8(name);
  }
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(TextScript::g_ImageHistory.Find(u"A000000"), 0);

  // Only the place; a longer name reads its first seven characters.
  GameSceneServices().DrawCharacters(u"A010000", TextScript::STMT_CHR);
  const uint64_t place = WorkImageSum();
  // The background H010000 is the same picture the CHR place drew, so the sum is unchanged.
  GameSceneServices().DrawBackground(u"H010000");
  EXPECT_EQ(WorkImageSum(), place);
  GameSceneServices().DrawCharacters(u"A01000099", TextScript::STMT_CHL);
  EXPECT_EQ(WorkImageSum(), place);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Composition, MissingPicturesAreNamedInABoxAndTheRestIsComposed) {
  // H021000 is the base H020000 plus the overlay H021000.
  GameSceneServices().DrawBackground(u"H021000");
  const uint64_t withOverlay = WorkImageSum();
  ShowBlackBackground();
  // H021100 also asks for H020100, which is missing: its box is shown and the base and the other
  // overlay are still composed.
  GameSceneServices().DrawBackground(u"H021100");
  EXPECT_EQ(WorkImageSum(), withOverlay) << "the base and the overlay that exists";
  // A missing base leaves the work image as it was. Boxes follow the drawing order, base first,
  // then place, figure and face, with the command's tag in front.
  GameSceneServices().DrawBackground(u"Q990000");
  GameSceneServices().DrawCharacters(u"Z990102", TextScript::STMT_CHL);
  GameSceneServices().DrawCharacters(u"Z000100", TextScript::STMT_CHR);
  EXPECT_EQ(WorkImageSum(), withOverlay);
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"GRP:画像ファイル H020100 がありません。",
                            u"GRP:画像ファイル Q990000 がありません。",
                            u"CHL:画像ファイル H990000 がありません。",
                            u"CHL:画像ファイル Z000100 がありません。",
                            u"CHL:画像ファイル Z000002 がありません。",
                            u"CHR:画像ファイル Z000100 がありません。",
                        }));
}

TEST_F(Composition, ASavedSceneRestoresThePictureAndBoxesOfItsCommands) {
  g_ChrPositions = {{u'A', 100}};
  g_ChlPositions = {{u'*', 300}};
  GameSceneServices().DrawCharacters(u"A010101", TextScript::STMT_CHR);
  // The place H010000 exists here, so only the figure Q000100 and the face Q000002 box.
  GameSceneServices().DrawCharacters(u"Q010102", TextScript::STMT_CHL);  // its figure and face are missing
  const uint64_t composed = WorkImageSum();
  const std::vector<std::u16string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);

  SetSceneState(SCENE_BACKGROUND, SCENE_BG_CHR, u"A010101");
  SetSceneState(SCENE_CHARACTERS, SCENE_CHL_SHOWN, u"Q010102");
  // Building from the saved states runs both commands again, so the same picture results and the
  // same two boxes appear a second time in order.
  GameScene().BuildScene();
  ClearSceneStates();
  EXPECT_EQ(WorkImageSum(), composed);
  std::vector<std::u16string> twice = boxes;
  twice.insert(twice.end(), boxes.begin(), boxes.end());
  EXPECT_EQ(BoxTexts(), twice);
}

TEST_F(Composition, NineCharacterNamesAndPicturesOfAnyPlaceAndSize) {
  FolderArchive files;
  files.Add(u"N01000000.png", Png(1000, 700, kRed));  // larger than the work image
  files.Add(u"N01100000.png", Png(40, 40, kGreen, true, 0, 0, 20, 20));
  files.Add(u"N01000003.png", Png(40, 40, kBlue, true, 10, 0, 30, 10));
  files.Add(u"S010000.png", Png(10, 10, kGreen));  // smaller than the work image
  files.Add(u"X000100.png", Png(40, 20, kBlue));
  files.Add(u"Y000100.png", Png(40, 20, kWhite));
  g_ScriptArchive = files.Get();
  g_ChlPositions = {{u'X', 780}, {u'Y', -30}};

  // Nine characters: the base N01000000, the field "10" giving N01100000, and the field "03"
  // giving N01000003; the zero field is skipped.
  GameSceneServices().DrawBackground(u"N01100003");
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 5, 15), kGreen) << "the first overlay";
  // The overlay N01000003 is opaque over [10, 30) × [0, 10) and N01100000 over [0, 20) × [0, 20),
  // so (15, 5) shows the later blue.
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 15, 5), kBlue) << "the later overlay over the earlier";
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 25, 15), kRed) << "the base where the overlays are transparent";
  // The 1000 × 700 base is cut to the work image; (799, 599) is checked as its last corner.
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 799, 599), kRed);

  GameSceneServices().DrawBackground(u"S010000");
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 5, 5), kGreen);
  // The 10 × 10 base covers only [0, 10) × [0, 10); (15, 5) keeps the blue of the earlier overlay.
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 15, 5), kBlue) << "a small base leaves the rest as it was";
  // Figures past the right and the left edge are cut there.
  GameSceneServices().DrawCharacters(u"X000100", TextScript::STMT_CHL);
  GameSceneServices().DrawCharacters(u"Y000100", TextScript::STMT_CHL);
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 790, 10), kBlue);
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 799, 19), kBlue);
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 0, 0), kWhite);
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 9, 19), kWhite);
  EXPECT_EQ(RgbOf(g_BackgroundSurface, 10, 15), kGreen) << "the first overlay beside the figure";
  EXPECT_TRUE(BoxTexts().empty());
  // The global archive is set back to the sample for later tests.
  g_ScriptArchive = archive.Get();
}

// The CG viewer runs outside a scenario: the sample services without a scene.
class CgViewer : public scripttest::SampleGameTest {
 protected:
  void SetUp() override { ASSERT_TRUE(InstallSampleServices()) << "the sample data in " VARN_BINARY_DIR "/data"; }
  void TearDown() override { RemoveSampleServices(); }
  size_t ScreenChildren() const {
    size_t n = 0;
    // Counts the screen view's direct children by walking siblings. The tests compare the count
    // before and after the viewer to see the picture removed.
    for (ssView* c = stack.screen->GetFirstChild(); c; c = stack.screen->GetNextSibling(c)) ++n;
    return n;
  }
};

TEST_F(CgViewer, ShowsThePictureAboveEverythingUntilAMouseButton) {
  struct Case {
    int button;
    int result;
  };
  // Button 0 ends the viewer with 1 and button 1 with 0.
  for (const Case c : {Case{0, 1}, Case{1, 0}}) {
    SCOPED_TRACE(c.button);
    const size_t before = ScreenChildren();
    const uint64_t start = frames;
    uint32_t shown = 0, lantern = 0;
    // reader runs once per frame with the frame number. It samples at start + 2, taps Escape at
    // start + 4 and the button at start + 6.
    reader = [&](uint64_t f) {
      if (f == start + 2) {
        shown = Front(scripttest::kSkyX, scripttest::kSkyY);
        lantern = Front(scripttest::kLanternX, scripttest::kLanternY);
        stack.input->TapKey(platform::DIK_RETURN);  // keys do not end it
      }
      if (f == start + 4) stack.input->TapKey(platform::DIK_ESCAPE);
      if (f == start + 6) stack.input->TapButton(c.button);
    };
    EXPECT_EQ(ShowCgImage(u"E011000"), c.result);
    reader = nullptr;
    EXPECT_EQ(frames - start, 7u) << "the press is seen in the frame after the tap";
    EXPECT_EQ(shown, scripttest::SamplePixel(u"E010000.png", scripttest::kSkyX, scripttest::kSkyY));
    EXPECT_EQ(lantern, scripttest::SamplePixel(u"E011000.png", scripttest::kLanternX, scripttest::kLanternY));
    EXPECT_EQ(ScreenChildren(), before) << "the picture left the screen";
    WaitFrame();
    // One frame after the viewer ends, the screen is black again.
    EXPECT_EQ(Front(100, 100), 0u);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CgViewer, ATransferRaisedWhileItWaitsTakesThePictureAway) {
  const size_t before = ScreenChildren();
  // Requests a transfer on every frame, so the first wait inside the viewer sees it.
  reader = [&](uint64_t) { g_TransferRequest = 1; };
  int code = -1;
  try {
    ShowCgImage(u"E010000");
  } catch (const ScriptException& e) {
    code = e.m_Code;
  }
  reader = nullptr;
  // Cleared so that later tests do not inherit the request.
  g_TransferRequest = 0;
  EXPECT_EQ(code, 0) << "the return to the title";
  EXPECT_EQ(ScreenChildren(), before);
}

TEST_F(CgViewer, AMissingPictureIsNamedAndTheViewerStillWaits) {
  reader = [&](uint64_t) { stack.input->TapButton(1); };
  // Both the base Q990000 and the overlay Q991000 are missing, each named in turn, and button 1
  // still ends the wait with 0.
  EXPECT_EQ(ShowCgImage(u"Q991000"), 0);
  reader = nullptr;
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].text, u"CG-MODE:画像ファイル Q990000 がありません。");
  EXPECT_EQ(Boxes()[1].text, u"CG-MODE:画像ファイル Q991000 がありません。");
  EXPECT_EQ(Boxes()[1].caption, u"エラー");
}

}  // namespace
