// The message boxes' text laid out in lines, apart from SDL and ImGui so that it can be tested
// alone: where a line may break, and the key each button's label names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sdl {

// Breaks a box's text into lines no wider than `width`, as `measure` gives the width of a piece
// of text. Lines break at the text's own line ends, at spaces (dropped where the line breaks),
// between two characters of Japanese text (never before closing punctuation nor after an opening
// bracket), and inside a file path only after a '/' that ends one of its parts: a name is never
// broken. A piece no break fits into stands alone on its line, wider than `width`.
std::vector<std::u16string> WrapBoxText(std::u16string_view text, float width,
                                        const std::function<float(std::u16string_view)>& measure);

// The key a button's label names: its letter in the closing brackets ("はい(Y)" → 'y'), lower
// case; 0 where the label names none.
char ButtonKey(std::string_view label);

}  // namespace platform::sdl
