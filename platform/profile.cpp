// Profile files: the line model, and the folders service's profile reads and writes over it.
#include "platform/profile.h"

#include <algorithm>
#include <limits>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/utf.h"

namespace platform {
namespace {

// Only space and tab count as blanks; other whitespace stays part of names and values.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

// The four-iterator std::equal also requires equal lengths. Only A to Z are folded, so non-ASCII
// letters must match exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

bool HasLineBreak(std::u16string_view s) {
  return s.find_first_of(u"\r\n") != std::u16string_view::npos;
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The profile of a file: empty when the file does not exist; none when it exists but cannot
// be read (a folder, no permission), so a write does not replace what it could not read.
std::optional<ProfileText> LoadProfile(std::u16string_view path, const ProfileCodePage* codePage) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(path, bytes)) return ProfileText::Parse(bytes.data(), bytes.size(), codePage);
  if (PathExists(path)) return std::nullopt;
  return ProfileText::Parse(nullptr, 0, codePage);
}

}  // namespace

// A line whose first non-blank character is '[' is a section named by the trimmed text up to the
// first ']', or to the end of the line if there is none. A line starting with ';' is left as a
// comment. A line with '=' is split at its first '=' into a trimmed name and value, and the value
// loses one pair of matching quotes, so `  Name = "a b" ` gives "Name" and "a b". raw keeps the
// file's bytes, so Serialize reproduces untouched lines exactly.
ProfileText::Line ProfileText::MakeLine(std::u16string text, std::string raw, std::string ending, Coding coding) {
  Line line;
  line.raw = std::move(raw);
  line.ending = std::move(ending);
  line.coding = coding;
  line.text = std::move(text);
  const std::u16string_view t = Trim(line.text);
  if (!t.empty() && t.front() == u'[') {
    const size_t close = t.find(u']');
    line.kind = Kind::Section;
    line.name = Trim(t.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
  } else if (!t.empty() && t.front() != u';') {
    const size_t eq = t.find(u'=');
    if (eq != std::u16string_view::npos) {
      line.kind = Kind::Key;
      line.name = Trim(t.substr(0, eq));
      std::u16string_view value = Trim(t.substr(eq + 1));
      if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      line.value = value;
    }
  }
  return line;
}

// Byte order follows the file's mark: for example, U+0041 becomes 41 00 in a little-endian file
// and 00 41 in a big-endian one.
std::string ProfileText::Utf16Bytes(std::u16string_view text) const {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
    out += m_Encoding == Encoding::Utf16Le ? low : high;
    out += m_Encoding == Encoding::Utf16Le ? high : low;
  }
  return out;
}

// In a UTF-16 file, raw holds UTF-16 bytes, and the Utf8 tag only marks the line as not code page.
// In a byte file the choice is: pure ASCII, then the code page if one was requested and it can
// hold the text, and UTF-8 otherwise.
ProfileText::Line ProfileText::NewLine(std::u16string text, std::string ending, Coding coding) const {
  if (m_Encoding != Encoding::Bytes) {
    std::string raw = Utf16Bytes(text);
    return MakeLine(std::move(text), std::move(raw), std::move(ending), Coding::Utf8);
  }
  std::string raw = WideToUtf8(text);
  if (IsAscii(raw)) return MakeLine(std::move(text), std::move(raw), std::move(ending), Coding::Ascii);
  // Code-page bytes that happen to be valid UTF-8 would read back as UTF-8: such a line, and one
  // the code page cannot hold, is written in UTF-8, which reads back as itself.
  std::string bytes;
  if (coding == Coding::CodePage && m_CodePage && m_CodePage->encode(text, bytes) && !IsValidUtf8(bytes))
    return MakeLine(std::move(text), std::move(bytes), std::move(ending), Coding::CodePage);
  return MakeLine(std::move(text), std::move(raw), std::move(ending), Coding::Utf8);
}

// A UTF-8 mark or any UTF-8 line makes the file UTF-8. Otherwise it is code page if any line is
// code page, and UTF-8 when every line is ASCII. New lines take this coding, so one file does not
// mix the two.
ProfileText::Coding ProfileText::FileCoding() const {
  if (!m_Mark.empty()) return Coding::Utf8;
  bool codePage = false;
  for (const Line& line : m_Lines) {
    if (line.coding == Coding::Utf8) return Coding::Utf8;
    codePage = codePage || line.coding == Coding::CodePage;
  }
  return codePage ? Coding::CodePage : Coding::Utf8;
}

// EF BB BF is kept in m_Mark while the encoding stays Bytes. FF FE selects little-endian UTF-16
// and FE FF big-endian UTF-16. An empty input gives no lines and a "\n" newline.
ProfileText ProfileText::Parse(const uint8_t* data, size_t size, const ProfileCodePage* codePage) {
  ProfileText profile;
  profile.m_CodePage = codePage;
  profile.m_Newline = "\n";
  if (!data || size == 0) return profile;
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t pos = 0;
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    pos = 3;
  } else if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    profile.m_Encoding = data[0] == 0xFF ? Encoding::Utf16Le : Encoding::Utf16Be;
    pos = 2;
  }
  profile.m_Mark.assign(bytes, pos);

  // Lines are split on code units: one byte, or two in a UTF-16 file, whose odd last byte is no
  // unit and stays after every line.
  const size_t unit = profile.m_Encoding == Encoding::Bytes ? 1 : 2;
  // For example, a 9-byte UTF-16 file with a 2-byte mark has (9 - 2) % 2 = 1 odd byte, so end is 8
  // and m_Tail holds the last byte.
  const size_t end = size - (size - pos) % unit;
  profile.m_Tail.assign(bytes + end, size - end);
  auto at = [&](size_t i) -> char16_t {
    if (unit == 1) return data[i];
    return profile.m_Encoding == Encoding::Utf16Le ? char16_t(data[i] | data[i + 1] << 8)
                                                   : char16_t(data[i] << 8 | data[i + 1]);
  };
  bool newlineSeen = false;
  while (pos < end) {
    size_t lineEnd = pos;
    while (lineEnd < end && at(lineEnd) != u'\n' && at(lineEnd) != u'\r') lineEnd += unit;
    size_t next = lineEnd;
    if (next < end) next += (at(next) == u'\r' && next + unit < end && at(next + unit) == u'\n') ? 2 * unit : unit;
    std::string ending(bytes + lineEnd, next - lineEnd);
    // The first line end in the file becomes the newline used for every appended line.
    if (!newlineSeen && !ending.empty()) {
      profile.m_Newline = ending;
      newlineSeen = true;
    }
    std::string raw(bytes + pos, lineEnd - pos);
    std::u16string text;
    Coding coding = Coding::Utf8;
    if (unit == 2) {
      for (size_t i = pos; i < lineEnd; i += 2) text += at(i);
    } else if (IsAscii(raw)) {
      text.assign(raw.begin(), raw.end());
      coding = Coding::Ascii;
    } else if (codePage && !IsValidUtf8(raw)) {
      text = codePage->decode(raw);
      coding = Coding::CodePage;
    } else {
      text = Utf8ToWide(raw);
    }
    profile.m_Lines.push_back(MakeLine(std::move(text), std::move(raw), std::move(ending), coding));
    pos = next;
  }
  // With no line end in the file, appended lines end in LF written in the file's own encoding.
  if (!newlineSeen) profile.m_Newline = unit == 2 ? profile.Utf16Bytes(u"\n") : "\n";
  return profile;
}

// Returns the first matching section, or npos, which stands for not found as a size_t index.
size_t ProfileText::FindSection(std::u16string_view section) const {
  section = Trim(section);
  for (size_t i = 0; i < m_Lines.size(); ++i)
    if (m_Lines[i].kind == Kind::Section && SameName(m_Lines[i].name, section)) return i;
  return std::u16string_view::npos;
}

// Only the first section of that name is searched, and only up to the next header, so a repeated
// section later in the file is never read. Among duplicate keys, the first one wins.
std::optional<std::u16string> ProfileText::Find(std::u16string_view section, std::u16string_view key) const {
  key = Trim(key);
  const size_t header = FindSection(section);
  if (header == std::u16string_view::npos) return std::nullopt;
  for (size_t i = header + 1; i < m_Lines.size() && m_Lines[i].kind != Kind::Section; ++i)
    if (m_Lines[i].kind == Kind::Key && SameName(m_Lines[i].name, key)) return m_Lines[i].value;
  return std::nullopt;
}

// These rules keep the written line reparsing to the same section and key. The value may hold '=',
// because lines split at the first '='.
bool ProfileText::CanWrite(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  const std::u16string_view k = Trim(key);
  return !HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value) &&
         section.find(u']') == std::u16string_view::npos && !k.empty() && k.front() != u'[' && k.front() != u';' &&
         k.find(u'=') == std::u16string_view::npos;
}

// Returns false only when the key already holds exactly this value. A missing section is appended
// after a blank separator line, unless the last line is already blank. An existing key is
// rewritten in place, keeping its spelling and its line end. A new key goes after the section's
// last key line, or directly after the header if the section has none.
bool ProfileText::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  key = Trim(key);
  // UTF-16 files take the Utf8 tag, which in NewLine means UTF-16 bytes.
  const Coding fileCoding = m_Encoding == Encoding::Bytes ? FileCoding() : Coding::Utf8;
  auto keyLine = [&](std::u16string_view name, std::string ending, Coding coding) {
    std::u16string text(name);
    text += u'=';
    text += value;
    return NewLine(std::move(text), std::move(ending), coding);
  };
  // Whatever is appended after the last line needs that line ended first.
  auto endLast = [&] {
    if (!m_Lines.empty() && m_Lines.back().ending.empty()) m_Lines.back().ending = m_Newline;
  };

  size_t header = FindSection(section);
  if (header == std::u16string_view::npos) {
    endLast();
    if (!m_Lines.empty() && !Trim(m_Lines.back().text).empty())
      m_Lines.push_back(NewLine({}, m_Newline, Coding::Ascii));
    std::u16string text = u"[";
    text += Trim(section);
    text += u']';
    m_Lines.push_back(NewLine(std::move(text), m_Newline, fileCoding));
    m_Lines.push_back(keyLine(key, m_Newline, fileCoding));
    return true;
  }
  size_t insertAfter = header;
  for (size_t i = header + 1; i < m_Lines.size() && m_Lines[i].kind != Kind::Section; ++i) {
    if (m_Lines[i].kind != Kind::Key) continue;
    if (SameName(m_Lines[i].name, key)) {
      if (m_Lines[i].value == value) return false;
      const std::u16string name = m_Lines[i].name;  // the file's own spelling stays
      // An ASCII line being rewritten takes the file's coding, because the new value may not be
      // ASCII.
      const Coding coding = m_Lines[i].coding == Coding::Ascii ? fileCoding : m_Lines[i].coding;
      m_Lines[i] = keyLine(name, m_Lines[i].ending, coding);
      return true;
    }
    insertAfter = i;
  }
  // Inserting after the last line of the file first gives that line a line end, which the new line
  // also copies.
  if (insertAfter + 1 == m_Lines.size()) endLast();
  // Ended like the line before it, so that a file of mixed line ends reads back line for line.
  const std::string ending = m_Lines[insertAfter].ending;
  m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1), keyLine(key, ending, fileCoding));
  return true;
}

// Untouched lines come back byte for byte, between the original mark and the odd trailing byte.
std::string ProfileText::Serialize() const {
  std::string out = m_Mark;
  for (const Line& line : m_Lines) {
    out += line.raw;
    out += line.ending;
  }
  out += m_Tail;
  return out;
}

ProfileFile ProfileFile::Load(std::u16string_view path, const ProfileCodePage* codePage) {
  ProfileFile file;
  file.m_Path = path;
  file.m_Text = LoadProfile(path, codePage);
  return file;
}

// When the key is absent or the file unreadable, the default is used with its trailing spaces
// removed. The copy is cut to size - 1 code units and always ends in NUL. For example, with size 4
// and value "abcdef", the buffer gets "abc" and 3 is returned.
uint32_t ProfileFile::ReadString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                                 char16_t* buffer, uint32_t size) const {
  if (!buffer || size == 0) return 0;
  std::optional<std::u16string> found;
  if (m_Text) found = m_Text->Find(section, key);
  std::u16string_view value;
  if (found) {
    value = *found;
  } else {
    value = defaultValue;
    while (!value.empty() && value.back() == u' ') value.remove_suffix(1);
  }
  // A value is a C string to its readers: a NUL byte in the file ends it.
  value = value.substr(0, value.find(u'\0'));
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(value.size(), size - 1));
  std::copy_n(value.data(), n, buffer);
  buffer[n] = u'\0';
  return n;
}

// Takes an optional sign and then leading digits, stopping at the first other character: "12abc"
// gives 12, and "abc" gives 0, not the default. Clamping at each step keeps n within int64 and the
// result within int32, so "-99999999999" gives -2147483648.
int32_t ProfileFile::ReadInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue) const {
  const std::optional<std::u16string> found = m_Text ? m_Text->Find(section, key) : std::nullopt;
  if (!found || found->empty()) return defaultValue;
  std::u16string_view s = *found;
  bool negative = false;
  if (!s.empty() && (s.front() == u'+' || s.front() == u'-')) {
    negative = s.front() == u'-';
    s.remove_prefix(1);
  }
  int64_t n = 0;
  const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') break;
    n = std::min<int64_t>(n * 10 + (c - u'0'), limit);
  }
  return static_cast<int32_t>(negative ? -n : n);
}

// Returns true for an unchanged value too; only a real change marks the file for Save.
bool ProfileFile::WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  if (!m_Text || !ProfileText::CanWrite(section, key, value)) return false;
  if (m_Text->Set(section, key, value)) m_Changed = true;
  return true;
}

// Without changes, nothing touches the disk. m_Changed stays set after a failed write, so a later
// Save tries again.
bool ProfileFile::Save() {
  if (!m_Changed) return true;
  if (!m_Text) return false;
  const std::string bytes = m_Text->Serialize();
  if (!WriteWholeFileAtomic(m_Path, bytes.data(), bytes.size())) return false;
  m_Changed = false;
  return true;
}

// Each call loads and parses the file anew; nothing is cached between calls, and each write is
// saved at once.
uint32_t FolderService::ReadProfileString(std::u16string_view path, std::u16string_view section,
                                          std::u16string_view key, std::u16string_view defaultValue, char16_t* buffer,
                                          uint32_t size) {
  if (!buffer || size == 0) return 0;
  return ProfileFile::Load(path).ReadString(section, key, defaultValue, buffer, size);
}

int32_t FolderService::ReadProfileInt(std::u16string_view path, std::u16string_view section, std::u16string_view key,
                                      int32_t defaultValue) {
  return ProfileFile::Load(path).ReadInt(section, key, defaultValue);
}

bool FolderService::WriteProfileString(std::u16string_view path, std::u16string_view section, std::u16string_view key,
                                       std::u16string_view value) {
  if (!ProfileText::CanWrite(section, key, value)) return false;
  ProfileFile file = ProfileFile::Load(path);
  return file.WriteString(section, key, value) && file.Save();
}

ProfileFile FolderService::OpenProfile(std::u16string_view path, const ProfileCodePage* codePage) {
  return ProfileFile::Load(path, codePage);
}

}  // namespace platform
