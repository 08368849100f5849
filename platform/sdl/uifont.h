// The choice of the font the menus, dialogs and message boxes draw Japanese with, among the faces
// fontconfig lists; apart from fontconfig so that it can be tested alone.
#pragma once

#include <string>
#include <vector>

namespace platform::sdl {

// A face that covers Japanese, as fontconfig lists it.
struct UiFontFace {
  std::vector<std::string> families;  // its family's names, in every language fontconfig has
  std::string file;
  int index = 0;    // of the face in its file
  int weight = 80;  // fontconfig's scale: 80 regular, 200 bold
  bool upright = true;
};

// The face to take, or -1 where none will do: IPA Gothic first, IPAex Gothic next, then another
// gothic (sans-serif) face, then any. Among equals the regular upright face, then the first by
// family name and file. Only a file's first face is taken: the UI font is named by its file.
int ChooseUiFont(const std::vector<UiFontFace>& faces);

// The UI font's file: the face ChooseUiFont takes among the Japanese faces fontconfig lists, as
// fontconfig's configuration stands now; empty where there is none.
std::string FindUiFont();

// FindUiFont's answer, looked up once a process.
std::string DefaultUiFont();

}  // namespace platform::sdl
