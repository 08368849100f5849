// The save thumbnails of the sample's backgrounds ("thumb/H01" and the rest): each background
// shrunk to 140 × 105, what a save slot shows; "thumb/T01", the turn selection's evening, shows
// the turn selection screen itself, where a save made there stands.
#include "tools/samplebuild/samplebuild.h"

namespace samplebuild {

bool MakeSaveThumbnails(std::vector<OutputFile>& out, std::string& error) {
  constexpr int kW = 140, kH = 105;
  for (const char* base : {"H01", "H02", "H03", "H04", "E01", "E02"}) {
    const Canvas* picture = PaintedPicture(std::string(base) + "0000");
    if (!picture) {
      error = std::string("thumb/") + base + ": no picture";
      return false;
    }
    if (!AddPng(out, std::string("thumb/") + base, Shrink(*picture, kW, kH), false, error)) return false;
  }
  Canvas turn(1, 1);
  if (!DrawTurnScreen(turn, error)) return false;
  return AddPng(out, "thumb/T01", Shrink(turn, kW, kH), false, error);
}

}  // namespace samplebuild
