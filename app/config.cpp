// "varn.ini", the command line and the menu item tables of the settings.
#include "app/config.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "lib/sjis.h"
#include "lib/tokenizer.h"
#include "lib/wstring.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "script/save/options.h"
#include "script/settings.h"

AppConfig g_Config;
CommandLineFlags g_CommandFlags;
bool g_EndedWindowed = true;

namespace {

constexpr char16_t kSection[] = u"varn";
constexpr size_t kValueSize = 256;
constexpr size_t kOptionTextSize = 256;
constexpr char16_t kDefaultFont[] = u"ＭＳ 明朝";

// The classic _wtoi: leading blanks, an optional sign, the digits up to the first other
// character; saturates outside the 32-bit range.
int32_t WToI(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() &&
         (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r' || s[i] == u'\v' || s[i] == u'\f'))
    ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Lines of "varn.ini" that are not UTF-8 were written in the ANSI code page: Shift-JIS.
const platform::ProfileCodePage kShiftJis = {
    [](std::string_view bytes) { return SjisToWide(bytes); },
    [](std::u16string_view text, std::string& bytes) {
      if (!IsSjisRepresentable(text)) return false;
      bytes = WideToSjis(text);
      return true;
    },
};

// Where a value read lands. A value under low reads as belowLow, one over high as aboveHigh, so
// the session and the write-back agree on what a hand-edited file meant.
struct Range {
  int32_t low, belowLow, high, aboveHigh;
  int32_t Apply(int32_t v) const { return v < low ? belowLow : v > high ? aboveHigh : v; }
};

// How a key's text becomes its value.
enum class Reader {
  Number,      // _wtoi, then the range; an empty value gives the default
  FullScreen,  // on only for exactly "1"
  Colour,      // "%d,%d,%d,%d", each number through the range; what is not read keeps its default
  Font,        // the text cut to 31 characters; an empty value gives the default
  Options,     // the text as it stands; never written back
};

// A key of the file: its default, its reader and range, and the field it fills and is written
// back from (a byte of the settings block or an integer beside it). current, when set, is what
// is written back in place of the field.
struct Key {
  const char16_t* name;
  const char16_t* defaultText;
  Reader reader;
  Range range;
  uint8_t SETTINGDATA::*byte;
  int32_t AppConfig::*integer;
  int32_t (*current)();
};

// A switch stored as a byte: any non-zero value is on, a negative one too.
constexpr Range kSwitch{0, 1, 1, 1};
constexpr Range kEnable{0, 0, 1, 1};
constexpr Range kVolume{0, 0, 100, 100};
constexpr Range kColour{0, 0, 255, 255};
constexpr Range kNone{0, 0, 0, 0};

int32_t EndedFullScreen() {
  return g_EndedWindowed ? 0 : 1;
}

Key Byte(const char16_t* name, const char16_t* defaultText, Range range, uint8_t SETTINGDATA::*field) {
  return Key{name, defaultText, Reader::Number, range, field, nullptr, nullptr};
}
Key Integer(const char16_t* name, const char16_t* defaultText, Range range, int32_t AppConfig::*field,
            int32_t (*current)() = nullptr) {
  return Key{name, defaultText, Reader::Number, range, nullptr, field, current};
}
Key Text(const char16_t* name, const char16_t* defaultText, Reader reader, Range range = kNone) {
  return Key{name, defaultText, reader, range, nullptr, nullptr, nullptr};
}

const Key kKeys[] = {
    {u"FullScreen", u"2", Reader::FullScreen, {0, 0, 1, 0}, &SETTINGDATA::m_FullScreen, nullptr, EndedFullScreen},
    Byte(u"DisplaySpeed", u"0", kSwitch, &SETTINGDATA::m_DisplaySpeed),
    Byte(u"TextSkip1", u"1", kSwitch, &SETTINGDATA::m_TextSkip1),
    Byte(u"TextSkip2", u"1", kSwitch, &SETTINGDATA::m_TextSkip2),
    Text(u"BaseColor", u"64,64,240,160", Reader::Colour, kColour),
    Text(u"FontName", kDefaultFont, Reader::Font),
    Byte(u"EnableVoice", u"1", kEnable, &SETTINGDATA::m_EnableVoice),
    Byte(u"EnableBgm", u"1", kEnable, &SETTINGDATA::m_EnableBgm),
    Byte(u"EnableSe", u"1", kEnable, &SETTINGDATA::m_EnableSe),
    Byte(u"MainVolume", u"50", kVolume, &SETTINGDATA::m_MainVolume),
    Byte(u"BgmVolume", u"50", kVolume, &SETTINGDATA::m_BgmVolume),
    Byte(u"VoiceVolume", u"50", kVolume, &SETTINGDATA::m_VoiceVolume),
    Byte(u"SeVolume", u"50", kVolume, &SETTINGDATA::m_SeVolume),
    // Drawing speed: 0 automatic, 1 every frame, N one frame in N.
    Integer(u"SkipFrame", u"1", {0, 1, 16, 1}, &AppConfig::skipFrame),
    // A rate no display offers would be given up, with a box, at every full-screen start.
    Integer(u"RefreshRate", u"0", {0, 0, 1000, 0}, &AppConfig::refreshRate),
    Integer(u"SoundFreq", u"0", {0, 0, 2, 0}, &AppConfig::soundFreq),
    Integer(u"SoundPriority", u"0", {0, 0, INT32_MAX, INT32_MAX}, &AppConfig::soundPriority),
    // A stream block of no eighths of a second would hold nothing: 0 reads as the default.
    Integer(u"StreamSize", u"4", {1, 4, kMaxStreamSize, kMaxStreamSize}, &AppConfig::streamSize),
    Integer(u"MessageWait", u"2", {0, kDefaultTextSpeedIndex, kTextSpeedIndices - 1, kDefaultTextSpeedIndex},
            &AppConfig::messageWait, GetTextSpeedIndex),
    Integer(u"MessageSkip", u"3", {0, kDefaultAutoWaitIndex, kAutoWaitIndices - 1, kDefaultAutoWaitIndex},
            &AppConfig::messageSkip, GetAutoWaitIndex),
    Text(u"Options", u"", Reader::Options),
};

// Reads up to four comma-separated numbers as "%d,%d,%d,%d" does; the count read.
int ScanColour(std::u16string_view text, int32_t out[4]) {
  size_t pos = 0;
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (pos >= text.size() || text[pos] != u',') return k;
      ++pos;
    }
    size_t p = pos;
    while (p < text.size() && (text[p] == u' ' || text[p] == u'\t')) ++p;
    size_t q = p;
    if (q < text.size() && (text[q] == u'+' || text[q] == u'-')) ++q;
    const size_t digits = q;
    while (q < text.size() && text[q] >= u'0' && text[q] <= u'9') ++q;
    if (q == digits) return k;
    out[k] = WToI(text.substr(p, q - p));
    pos = q;
  }
  return 4;
}

// The key's value, or its default text when it is missing.
std::u16string ReadText(const platform::ProfileFile& ini, const Key& key) {
  char16_t buffer[kValueSize] = {};
  const uint32_t n = ini.ReadString(kSection, key.name, key.defaultText, buffer, kValueSize);
  return std::u16string(buffer, n);
}

void ReadKey(const platform::ProfileFile& ini, const Key& key) {
  SETTINGDATA& s = g_Setting;
  const std::u16string text = ReadText(ini, key);
  switch (key.reader) {
    case Reader::Number: {
      const int32_t v = key.range.Apply(WToI(text.empty() ? std::u16string_view(key.defaultText) : text));
      if (key.byte) s.*key.byte = uint8_t(v);
      if (key.integer) g_Config.*key.integer = v;
      break;
    }
    case Reader::FullScreen:
      s.*key.byte = text == u"1" ? 1 : 0;
      break;
    case Reader::Colour: {
      // The numbers the text does not give keep their defaults.
      int32_t colour[4] = {};
      ScanColour(key.defaultText, colour);
      ScanColour(text, colour);
      for (int k = 0; k < 4; ++k) s.m_BaseColor[k] = uint8_t(key.range.Apply(colour[k]));
      break;
    }
    case Reader::Font:
      CopyWideTruncated(s.m_FontName, std::size(s.m_FontName),
                        text.empty() ? std::u16string_view(key.defaultText) : text);
      break;
    case Reader::Options:
      g_Config.options = text;
      break;
  }
}

// The key's text as the write-back gives it; none for a key that is never written.
std::optional<std::u16string> WrittenText(const Key& key) {
  const SETTINGDATA& s = g_Setting;
  switch (key.reader) {
    case Reader::Number:
    case Reader::FullScreen: {
      const int32_t v = key.current ? key.current() : key.byte ? int32_t(s.*key.byte) : g_Config.*key.integer;
      return FormatWide(u"%d", key.range.Apply(v));
    }
    case Reader::Colour:
      return FormatWide(u"%d,%d,%d,%d", s.m_BaseColor[0], s.m_BaseColor[1], s.m_BaseColor[2], s.m_BaseColor[3]);
    case Reader::Font:
      return FormatWide(u"%s", s.m_FontName);
    case Reader::Options:
      break;
  }
  return std::nullopt;
}

}  // namespace

void ResetConfig() {
  g_Config = AppConfig{};
  g_CommandFlags = CommandLineFlags{};
  g_EndedWindowed = true;
}

void ReadConfigFile(platform::FolderService& folders, std::u16string_view path) {
  // A write-back the process did not live to finish leaves its temporary file: this start,
  // under the instance lock, is the first moment nothing else writes there.
  platform::RemoveWriteLeftovers(path);
  const platform::ProfileFile ini = folders.OpenProfile(path, &kShiftJis);
  for (const Key& key : kKeys) ReadKey(ini, key);
}

bool WriteConfigFile(platform::FolderService& folders, std::u16string_view path) {
  // Every key changed in the file as read, then the file written once. A file that could not be
  // read (a folder, no permission) takes no key, and is not written over.
  platform::ProfileFile ini = folders.OpenProfile(path, &kShiftJis);
  bool taken = true;
  for (const Key& key : kKeys)
    if (const std::optional<std::u16string> text = WrittenText(key))
      taken = ini.WriteString(kSection, key.name, *text) && taken;
  return ini.Save() && taken;
}

std::u16string FindProgramFolder(std::u16string_view commandLine) {
  ArgTokenizer tokens(commandLine);
  while (const char16_t* t = tokens.Next()) {
    const std::u16string_view token(t);
    if (!token.empty() && token[0] == u'-') continue;
    const size_t slash = token.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? std::u16string() : std::u16string(token.substr(0, slash + 1));
  }
  return std::u16string();
}

std::u16string AppendOptions(std::u16string_view commandLine, std::u16string_view options) {
  std::u16string line(commandLine);
  if (!options.empty()) {
    line += u' ';
    line += options;
  }
  return line;
}

void ReadCommandLine(std::u16string_view commandLine, CommandLineFlags& flags, int32_t& debugLevel) {
  debugLevel = 0;
  ArgTokenizer tokens(commandLine);
  bool havePath = false;
  while (const char16_t* t = tokens.Next()) {
    const std::u16string_view token(t);
    if (token.empty()) continue;
    if (token[0] != u'-') {
      if (!havePath) flags.programPath = std::u16string(token);
      havePath = true;
      continue;
    }
    if (token.size() < 2) continue;
    const char16_t letter = token[1] >= u'a' && token[1] <= u'z' ? char16_t(token[1] - 32) : token[1];
    switch (letter) {
      case u'-': {
        std::u16string rest(token.substr(2));
        for (char16_t& c : rest)
          if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if (rest == u"SELDRIVER") flags.selectDriver = true;
        break;
      }
      case u'A':
        flags.archivesForced = true;
        break;
      case u'D':
        debugLevel = token.size() > 2 && token[2] == u'2' ? 2 : 1;
        break;
      case u'E':
        flags.flagE = true;
        break;
      case u'I':
        flags.flagI = true;
        break;
      case u'M':
        flags.mmxOff = true;
        break;
      case u'O':
        flags.optionText = std::u16string(token.substr(2, kOptionTextSize - 1));
        break;
      case u'S':
        flags.soundOff = true;
        break;
      case u'W':
        flags.windowed = true;
        break;
      default:
        break;
    }
  }
}

void ParseCommandLine(std::u16string_view commandLine) {
  ReadCommandLine(commandLine, g_CommandFlags, g_DebugLevel);
  if (g_CommandFlags.windowed) g_Setting.m_FullScreen = 0;
}

uint32_t TextSpeedItem(int32_t messageWait) {
  static constexpr uint32_t kItems[] = {40020, 40019, 40018, 40017};
  return messageWait >= 0 && messageWait < 4 ? kItems[messageWait] : 0;
}

uint32_t AutoSpeedItem(int32_t messageSkip) {
  static constexpr uint32_t kItems[] = {40021, 40025, 40024, 40023, 40022};
  return messageSkip >= 0 && messageSkip < 5 ? kItems[messageSkip] : 0;
}

uint32_t DrawSpeedItem(int32_t skipFrame) {
  switch (skipFrame) {
    case 0:
      return 40009;
    case 2:
      return 40005;
    case 4:
      return 40006;
    case 8:
      return 40007;
    case 16:
      return 40008;
    default:
      return 40004;
  }
}
