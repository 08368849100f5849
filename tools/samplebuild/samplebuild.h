// The sample game's builder: what each generator makes and the names it is stored under.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/samplebuild/canvas.h"

namespace samplebuild {

// A generated file: its path inside its archive's folder and its bytes.
struct OutputFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// The "SYSTEM" picture: window frame, buttons, marks, choice frame, cursors and the backlog's
// scroll bar.
bool DrawSystemPicture(Canvas& canvas, std::string& error);
constexpr int kSystemWidth = 800;
constexpr int kSystemHeight = 808;

// Backgrounds (800 × 600, opaque), their overlays and the character pictures (transparent),
// each under the name the scenario composes it by (without extension).
bool MakeScenePictures(std::vector<OutputFile>& out, std::string& error);
// A picture of the scenes (a background, an overlay or a character, by its name), painted at
// its first use and kept; null for a name the scenes do not have.
const Canvas* ScenePicture(std::string_view name);
// The picture shrunk to width × height, each pixel the mean of the pixels it covers.
Canvas Shrink(const Canvas& from, int width, int height);
// The town's paper lantern centred on (cx, cy), lit or not.
void PaperLantern(Canvas& c, float cx, float cy, float rx, float ry, bool lit);
// Lights falling from the sky down to the horizon, drawn from the seed.
void FallingLights(Canvas& c, uint64_t seed, float horizon);

// The CG picture (800 × 600, opaque) and its overlay, in the background name scheme.
// PaintedPicture gives any picture of the scenes or the CG by name, painted once and kept.
const Canvas* PaintedPicture(std::string_view name);
bool MakeCgPictures(std::vector<OutputFile>& out, std::string& error);

// The turn selection's pictures: the evening before it ("T010000"), "select/selbg", "turnbg" and
// "select/SEL_*_0" (plain) and "_1" (highlighted) for the turns A, B, C, D and the pairs AB, CD.
// DrawTurnScreen draws the screen as the player sees it there (800 × 600), the turns plain.
bool DrawTurnScreen(Canvas& canvas, std::string& error);
bool MakeSelectPictures(std::vector<OutputFile>& out, std::string& error);

// Music, voices and effects as Ogg Vorbis, under "bgm/", "voice/" and "se/".
bool MakeStreamSounds(std::vector<OutputFile>& out, std::string& error);
// The two system sounds as PCM WAVE.
bool MakeSystemSounds(std::vector<OutputFile>& out, std::string& error);

// Stereo samples (-1..1, kSampleRate a second) as Ogg Vorbis with the given stream serial.
constexpr int kSampleRate = 44100;
bool EncodeStereoOgg(const std::vector<float>& left, const std::vector<float>& right, int serial,
                     std::vector<uint8_t>& out, std::string& error);
// The screens' pictures (brand logo, title sheet, manual, ending roll) and the title music.
bool MakeScreenFiles(std::vector<OutputFile>& script, std::vector<OutputFile>& sound, std::string& error);

// How a line of lettering is set: the IPA font (Mincho or Gothic) at a cell height, bold or not,
// extra pixels between letters, its colour, a soft shadow (none while transparent) and where x
// stands: at the line's left end, its middle or its right end.
struct TextStyle {
  enum Align { kLeft, kCentre, kRight };
  int height = 24;
  bool mincho = false;
  bool bold = false;
  int spacing = 0;
  Colour colour{1, 1, 1, 1};
  Colour shadow{0, 0, 0, 0};
  Align align = kLeft;
};
// A line of text antialiased with the IPA fonts, the top of its cells at y; an error when the
// fonts are missing.
bool DrawText(Canvas& canvas, std::u16string_view text, int x, int y, const TextStyle& style, std::string& error);

// Japanese text with the IPA fonts (Mincho or Gothic) at a cell height, its cell's top-left corner
// at (x, y); an error when the fonts are missing. The width is the cells' (full- and half-width).
bool DrawFontText(Canvas& canvas, std::u16string_view text, int x, int y, int height, bool mincho, Colour colour,
                  std::string& error);
int FontTextWidth(std::u16string_view text, int height);

// Adds the canvas as "<name>.png" (with its alpha or without).
bool AddPng(std::vector<OutputFile>& out, const std::string& name, const Canvas& c, bool alpha, std::string& error);

// The save thumbnails: "thumb/<base>" for each background base the story shows.
bool MakeSaveThumbnails(std::vector<OutputFile>& out, std::string& error);

// UTF-8 text to Shift-JIS (code page 932); an error names the line of a character that
// code page 932 cannot hold, or of bytes that are not UTF-8.
bool ConvertTextToSjis(const std::vector<uint8_t>& utf8, std::vector<uint8_t>& out, std::string& error);

// The album and replay pages and thumbnail strips and the backlog faces (into script), and the
// album's tune (into sound).
bool MakeAlbumData(std::vector<OutputFile>& script, std::vector<OutputFile>& sound, std::string& error);

}  // namespace samplebuild
