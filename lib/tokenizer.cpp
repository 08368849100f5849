// The command-line tokenizer and the decoding of its response files.
#include "lib/tokenizer.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "lib/sjis.h"
#include "lib/wstring.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/utf.h"

namespace {

// The default exit hook ends the process with the given code.
void DefaultExit(int code) {
  std::exit(code);
}

// Atomic, so a hook swapped in by SetExitHook and the load in Next never see a half-written
// pointer.
std::atomic<ArgTokenizer::ExitHook> g_ExitHook{&DefaultExit};

// Text mode: CR LF reads as LF; the text stops at a NUL.
std::u16string ToTextMode(const std::u16string& raw) {
  std::u16string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char16_t c = raw[i];
    // The text ends at the first NUL, and everything after it is dropped.
    if (c == 0) break;
    // Only a CR directly followed by LF is dropped; a lone CR is kept. For example, "a\r\nb\rc"
    // becomes "a\nb\rc".
    if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') continue;
    out += c;
  }
  return out;
}

constexpr bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// Collects one argument from text starting at pos. In a response file a line end also
// separates arguments and ends a quoted part.
bool ReadArgument(const std::u16string& text, size_t& pos, bool fromFile, std::u16string& out) {
  const size_t n = text.size();
  auto isSeparator = [fromFile](char16_t c) { return IsBlank(c) || (fromFile && c == u'\n'); };
  while (pos < n && isSeparator(text[pos])) ++pos;
  // Returns false when only separators remain, and in that case out is left untouched.
  if (pos >= n) return false;
  out.clear();
  while (pos < n && !isSeparator(text[pos])) {
    const char16_t c = text[pos];
    // A quoted part is appended without its quotes, and the argument goes on after the closing
    // quote. So ab"c d"e gives the single argument "abc de". An unclosed quote runs to the end of
    // the text, or to the line end in a response file.
    if (c == u'"') {
      ++pos;
      while (pos < n && text[pos] != u'"' && !(fromFile && text[pos] == u'\n')) out += text[pos++];
      if (pos < n && text[pos] == u'"') ++pos;
    } else if (c == u'\\' && pos + 1 < n && text[pos + 1] == u'"') {
      out += u'"';
      pos += 2;
    } else {
      out += c;
      ++pos;
    }
  }
  return true;
}

}  // namespace

// Null data is treated as empty. The encoding is chosen in this order: UTF-16LE mark, UTF-8 mark,
// valid UTF-8, and otherwise Shift-JIS. An odd trailing byte after the UTF-16 mark is dropped.
std::u16string DecodeResponseText(const uint8_t* data, size_t size) {
  if (!data) size = 0;
  std::u16string raw;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    raw.reserve((size - 2) / 2);
    for (size_t i = 2; i + 1 < size; i += 2) raw += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    raw = platform::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
  } else if (platform::IsValidUtf8(std::string_view(reinterpret_cast<const char*>(data), size))) {
    raw = platform::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  } else {
    raw = SjisToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  return ToTextMode(raw);
}

// The command text is cut at its first NUL.
ArgTokenizer::ArgTokenizer(std::u16string_view text) : m_Text(text.substr(0, text.find(u'\0'))) {}

ArgTokenizer::ArgTokenizer(const char16_t* text)
    : ArgTokenizer(text ? std::u16string_view(text) : std::u16string_view()) {}

ArgTokenizer::~ArgTokenizer() = default;

// A null hook puts the default back. The previous hook is returned.
ArgTokenizer::ExitHook ArgTokenizer::SetExitHook(ExitHook hook) {
  return g_ExitHook.exchange(hook ? hook : &DefaultExit);
}

void ArgTokenizer::OpenResponseData(const uint8_t* data, size_t size) {
  m_File = DecodeResponseText(data, size);
  m_FilePos = 0;
  m_State = kFile;
}

bool ArgTokenizer::ReadFromText() {
  return ReadArgument(m_Text, m_Pos, false, m_Buffer);
}

bool ArgTokenizer::ReadFromFile() {
  return ReadArgument(m_File, m_FilePos, true, m_Buffer);
}

// Arguments from an open response file come first until it runs out, then reading goes back to the
// command text. Only command-text arguments are checked for '@', so an '@name' inside a response
// file is returned as it stands.
const char16_t* ArgTokenizer::Next() {
  for (;;) {
    if (m_State == kFinished) return nullptr;
    if (m_State == kFile) {
      if (ReadFromFile()) return m_Buffer.c_str();
      m_File.clear();
      m_FilePos = 0;
      m_State = kText;
      continue;
    }
    if (!ReadFromText()) {
      m_State = kFinished;
      return nullptr;
    }
    // An empty argument, such as one written as "", is returned as it is and never taken for a
    // file name.
    if (m_Buffer.empty() || m_Buffer[0] != u'@') return m_Buffer.c_str();

    const std::u16string name = m_Buffer.substr(1);
    std::vector<uint8_t> bytes;
    // For a missing or unreadable file, a message box is shown and the exit hook gets 1. If the
    // hook returns, the tokenizer finishes and returns null from then on.
    if (!platform::IsRegularFile(name) || !platform::ReadWholeFile(name, bytes)) {
      platform::ShowMessageBox(WString::Format(u"File not found '%s'", name.c_str()), u"Error",
                               platform::MsgButtons::Ok, platform::MsgIcon::Warning);
      g_ExitHook.load()(1);
      m_State = kFinished;
      return nullptr;
    }
    OpenResponseData(bytes.data(), bytes.size());
  }
}
