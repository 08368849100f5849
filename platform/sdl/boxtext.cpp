// Line breaking of the message boxes' text, and the keys their buttons' labels name.
#include "platform/sdl/boxtext.h"

namespace platform::sdl {

namespace {

// Japanese text, and the punctuation it uses: a line may break between two such characters.
bool Wide(char16_t c) {
  return c >= 0x2000;
}

// What never begins a line: closing punctuation, the long vowel mark and the small kana, in full
// and half width, and the ASCII marks that close a phrase.
bool Closing(char16_t c) {
  return std::u16string_view(
             u"、。，．）」』】〕〉》！？・…ー"
             u"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ"
             u"｡｣､ｧｨｩｪｫｬｭｮｯｰ)!?")
             .find(c) != std::u16string_view::npos;
}

// What never ends a line.
bool Opening(char16_t c) {
  return std::u16string_view(u"（「『【〔〈《(").find(c) != std::u16string_view::npos;
}

// A character a path's first part may hold before its first '/' ("../data", "C:", "~").
bool PathLead(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         std::u16string_view(u".-_~:").find(c) != std::u16string_view::npos;
}

bool LowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

struct Piece {
  std::u16string spaces;  // what stands before it: dropped where a line breaks there
  std::u16string text;    // never broken
};

// Cuts a run of the text without spaces into the pieces no line break may enter.
void CutRun(std::u16string_view run, std::u16string spaces, std::vector<Piece>& out) {
  // A path reaches from its lead to the closing punctuation after it (「…/save.dat」), else to the
  // run's end: from its first '/', back over the characters a path's first part holds.
  size_t path = run.find(u'/'), pathEnd = run.size();
  if (path != std::u16string_view::npos) {
    while (path > 0 && PathLead(run[path - 1])) --path;
    for (size_t k = path; k < run.size(); ++k)
      if (Closing(run[k])) {
        pathEnd = k;
        break;
      }
  }
  size_t start = 0;
  for (size_t i = 1; i < run.size(); ++i) {
    bool cut = false;
    if (LowSurrogate(run[i])) {
      cut = false;
    } else if (path != std::u16string_view::npos && i == path) {
      cut = !Opening(run[i - 1]);
    } else if (path != std::u16string_view::npos && i > path && i < pathEnd) {
      // After a '/' that ends a part: not after a leading "/" alone.
      cut = run[i - 1] == u'/' && i - 1 > path && run[i - 2] != u'/';
    } else {
      cut = (Wide(run[i - 1]) || Wide(run[i])) && !Closing(run[i]) && !Opening(run[i - 1]);
    }
    if (!cut) continue;
    out.push_back(Piece{std::move(spaces), std::u16string(run.substr(start, i - start))});
    spaces.clear();
    start = i;
  }
  out.push_back(Piece{std::move(spaces), std::u16string(run.substr(start))});
}

}  // namespace

std::vector<std::u16string> WrapBoxText(std::u16string_view text, float width,
                                        const std::function<float(std::u16string_view)>& measure) {
  std::vector<std::u16string> lines;
  size_t from = 0;
  for (;;) {
    const size_t end = text.find(u'\n', from);
    const std::u16string_view paragraph = text.substr(from, end == std::u16string_view::npos ? end : end - from);
    std::vector<Piece> pieces;
    std::u16string spaces;
    for (size_t i = 0; i < paragraph.size();) {
      if (paragraph[i] == u' ') {
        spaces += paragraph[i++];
        continue;
      }
      size_t j = i;
      while (j < paragraph.size() && paragraph[j] != u' ') ++j;
      CutRun(paragraph.substr(i, j - i), std::move(spaces), pieces);
      spaces.clear();
      i = j;
    }
    std::u16string line = spaces.size() == paragraph.size() ? spaces : std::u16string();
    for (Piece& p : pieces) {
      std::u16string longer = line + p.spaces + p.text;
      if (!line.empty() && measure(longer) > width) {
        lines.push_back(std::move(line));
        line = std::move(p.text);
      } else {
        line = std::move(longer);
      }
    }
    lines.push_back(std::move(line));
    if (end == std::u16string_view::npos) break;
    from = end + 1;
  }
  return lines;
}

char ButtonKey(std::string_view label) {
  const size_t n = label.size();
  if (n < 3 || label[n - 1] != ')' || label[n - 3] != '(') return 0;
  const char c = label[n - 2];
  if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return c;
  return 0;
}

}  // namespace platform::sdl
