// A profile file's text: read into lines, looked up by section and key, changed a key at a time
// and written back with every other line as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The code page of the lines of a profile that are not UTF-8 (a file written in the system's
// ANSI code page), given by the caller, which owns the conversion.
struct ProfileCodePage {
  std::u16string (*decode)(std::string_view bytes);
  // The text in the code page; false when a character of it has no form there.
  bool (*encode)(std::u16string_view text, std::string& bytes);
};

class ProfileText {
 public:
  // Splits the file's bytes into lines (ended by "\r\n", "\n" or "\r"). A file that begins with
  // a UTF-16 byte-order mark is UTF-16 of that order throughout. Any other file is read line by
  // line: a line that is valid UTF-8 as UTF-8 (a UTF-8 mark is skipped and remembered), any other
  // line in the code page when one is given, else as UTF-8 with U+FFFD for what is invalid.
  static ProfileText Parse(const uint8_t* data, size_t size, const ProfileCodePage* codePage = nullptr);

  // The key's value in the section, as FolderService describes the lookup; none when missing.
  std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;
  // Whether the three can be written as lines that read back as themselves.
  static bool CanWrite(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Sets the key (CanWrite must hold): its line is rewritten in place, unless it already holds
  // the value, when it stays byte for byte; a new key goes after the section's last key line (or
  // its header); a new section goes at the end. A line is written in the encoding its old line
  // was read in; a new line in the file's (UTF-8 for a new file). True when a line changed.
  bool Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // The file's bytes: the mark when it had one, then the lines, new ones ended like the first.
  std::string Serialize() const;

 private:
  enum class Kind { Other, Section, Key };
  enum class Encoding { Bytes, Utf16Le, Utf16Be };
  // What a line of a byte file was read as: ASCII reads the same either way.
  enum class Coding { Ascii, Utf8, CodePage };
  struct Line {
    std::string raw;     // the bytes without the line end, in the file's encoding
    std::string ending;  // "\r\n", "\n", "\r" (in the file's encoding), or empty on a last line
    Coding coding = Coding::Ascii;
    Kind kind = Kind::Other;
    std::u16string text;   // the line as read
    std::u16string name;   // section or key, trimmed
    std::u16string value;  // a key's value, trimmed, quotes removed
  };
  static Line MakeLine(std::u16string text, std::string raw, std::string ending, Coding coding);
  // A line of the given text, in the encoding (and, in a byte file, the coding) asked for when
  // it can hold the text.
  Line NewLine(std::u16string text, std::string ending, Coding coding) const;
  // Bytes of the text in a UTF-16 file's order.
  std::string Utf16Bytes(std::u16string_view text) const;
  // How a new line of a byte file is written: as most of the file's lines were read.
  Coding FileCoding() const;
  // Index of the section's header line, or npos.
  size_t FindSection(std::u16string_view section) const;

  std::vector<Line> m_Lines;
  const ProfileCodePage* m_CodePage = nullptr;
  Encoding m_Encoding = Encoding::Bytes;
  std::string m_Mark;     // the byte-order mark as it stood
  std::string m_Tail;     // an odd last byte of a UTF-16 file, kept after every line
  std::string m_Newline;  // the first line end, or "\n", in the file's encoding
};

// A profile file read once: any number of lookups and changes against what was read, then one
// write of the whole file (through a temporary file and a rename, so a write that fails leaves
// the old file as it was). Reads and changes mean what FolderService's profile operations say.
class ProfileFile {
 public:
  // The file's profile: empty when the file does not exist; unreadable when it exists but cannot
  // be read (a folder, no permission), so that no write replaces what could not be read.
  static ProfileFile Load(std::u16string_view path, const ProfileCodePage* codePage = nullptr);

  uint32_t ReadString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                      char16_t* buffer, uint32_t size) const;
  int32_t ReadInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue) const;
  // Changes the key in memory; false when the file was unreadable or the three cannot be a line.
  bool WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  // Writes the file whole when a change was made; true when nothing was to be written.
  bool Save();

 private:
  std::u16string m_Path;
  std::optional<ProfileText> m_Text;
  bool m_Changed = false;
};

}  // namespace platform
