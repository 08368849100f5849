// The settings dialogs: system (screen, picture speed, window colour, font, skip options), sound
// (switches, volumes heard at once, test sounds), the player's name and the flag number.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/frame/framestep.h"
#include "app/frame/misc.h"
#include "dxdraw/dxdisplay.h"
#include "dxdraw/frame.h"
#include "lib/wstring.h"
#include "platform/glyphs.h"
#include "script/dialogs/dialogcommon.h"
#include "script/dialogs/dialogs.h"
#include "script/dialogs/templates.h"
#include "script/layout.h"
#include "script/scene.h"
#include "script/services.h"
#include "script/settings.h"
#include "script/sounds.h"
#include "sound/sound.h"
#include "textscript/variables.h"

using platform::DialogControls;
using platform::DialogEvent;
using platform::DialogEventType;
using platform::ScrollCode;

// The flag dialog's last accepted number. FlagDialog opens with it clamped to 0..kMaxFlag, and a
// valid typed number replaces it when the dialog closes with either OK or cancel.
int32_t g_FlagNumber = 0;

namespace {

constexpr uint32_t kToggleFullScreenCommand = 40001;
constexpr char16_t kFallbackFont[] = u"ＭＳ 明朝";

// The procedure is held by a shared pointer, so the lambda's copy keeps it alive for every event
// of the modal run. RunModal's result is handed back unchanged; the procedures here end with 1 for
// OK and -1 for cancel.
template <typename Procedure>
int32_t Run(const platform::DialogTemplate& t, std::shared_ptr<Procedure> procedure) {
  return DialogHostService().RunModal(
      t, [procedure](DialogControls& d, const DialogEvent& e) { return (*procedure)(d, e); });
}

// ---- System settings --------------------------------------------------------------------------

constexpr uint32_t kColourBars[4] = {IDC_COLOUR_R, IDC_COLOUR_G, IDC_COLOUR_B, IDC_COLOUR_A};
// The Default button's red, green, blue and alpha, in the same order as kColourBars and
// m_BaseColor.
constexpr uint8_t kDefaultColour[4] = {32, 32, 240, 160};

// A vertical colour bar's new value: its top is the highest value.
int32_t ColourBarValue(int32_t value, ScrollCode code, int32_t position) {
  // The bar is drawn inverted: its position is 255 minus the value, so thumb position 0 gives 255.
  // Line steps move 1 and page steps 16, each clamped to 0..255. For example, 10 with PageDown
  // gives 0, and 250 with PageUp gives 255.
  switch (code) {
    case ScrollCode::LineUp:
      return std::min(value + 1, 255);
    case ScrollCode::LineDown:
      return std::max(value - 1, 0);
    case ScrollCode::PageUp:
      return std::min(value + 16, 255);
    case ScrollCode::PageDown:
      return value < 16 ? 0 : value - 16;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
      return std::clamp(255 - position, 0, 255);
    case ScrollCode::Top:
      return 255;
    case ScrollCode::Bottom:
      return 0;
    case ScrollCode::EndScroll:
      // EndScroll keeps the value, as does any code not listed.
      break;
  }
  return value;
}

// Edits the caller's copy of the settings through a reference. The colour bars change the copy at
// once, while the radios, checks and font are read into it only on OK. Cancel leaves the colour
// edits in the copy, and the caller discards them.
class SystemProcedure {
 public:
  explicit SystemProcedure(SETTINGDATA& copy) : m_Copy(copy) {}

  bool operator()(DialogControls& d, const DialogEvent& e) {
    switch (e.type) {
      case DialogEventType::Init:
        Open(d);
        return true;
      case DialogEventType::Scroll:
        // Only the four colour bars are handled; a scroll from any other control returns false.
        for (int i = 0; i < 4; ++i) {
          if (e.control != kColourBars[i]) continue;
          m_Copy.m_BaseColor[i] = uint8_t(ColourBarValue(m_Copy.m_BaseColor[i], e.scroll, e.position));
          // The clamped value is written back so the thumb never rests past an end.
          d.SetPosition(kColourBars[i], 255 - m_Copy.m_BaseColor[i]);
          ShowPreview(d);
          return true;
        }
        return false;
      case DialogEventType::Command:
        return Command(d, e.control);
      default:
        return false;
    }
  }

 private:
  void Open(DialogControls& d) {
    // Each setting selects one radio of its pair; a nonzero value picks full screen or fast.
    d.SetCheck(m_Copy.m_FullScreen ? IDC_FULLSCREEN : IDC_WINDOWED, true);
    d.SetCheck(m_Copy.m_DisplaySpeed ? IDC_SPEED_FAST : IDC_SPEED_NORMAL, true);
    d.SetCheck(IDC_TEXTSKIP1, m_Copy.m_TextSkip1 != 0);
    d.SetCheck(IDC_TEXTSKIP2, m_Copy.m_TextSkip2 != 0);
    for (uint32_t bar : kColourBars) {
      // This range and page size match ColourBarValue's 0..255 bounds and 16-step pages.
      d.SetRange(bar, 0, 255);
      d.SetPageSize(bar, 16);
    }
    SetBars(d);
    // The picture takes the size of the preview control in the template, and it has to exist
    // before the first ShowPreview.
    const platform::Rect r = PreviewRect();
    m_Preview.Create(r.Width(), r.Height());
    ShowPreview(d);
    const std::vector<std::u16string>& fonts = FontList();
    d.ClearLines(IDC_FONT);
    for (const std::u16string& name : fonts) d.AddLine(IDC_FONT, name);
    // A stored family's name stands for its entry in the list.
    platform::GlyphSource* glyphs = platform::FindGlyphSource();
    // With no glyph source, the stored name is matched as it stands.
    const std::u16string current = glyphs ? glyphs->ListedName(m_Copy.m_FontName) : std::u16string(m_Copy.m_FontName);
    auto at = std::find(fonts.begin(), fonts.end(), current);
    // A name missing from the list falls back to kFallbackFont's line. If that font is missing
    // too, no line is selected (-1).
    if (at == fonts.end()) at = std::find(fonts.begin(), fonts.end(), std::u16string(kFallbackFont));
    d.SelectLine(IDC_FONT, at == fonts.end() ? -1 : int32_t(at - fonts.begin()));
  }

  static platform::Rect PreviewRect() {
    // Finds the preview control by its id. A template without one gives an empty Rect, and so a
    // zero-sized picture.
    for (const platform::ControlTemplate& c : SystemSettingsTemplate().controls)
      if (c.id == IDC_COLOUR_PREVIEW) return c.rect;
    return {};
  }

  void SetBars(DialogControls& d) {
    for (int i = 0; i < 4; ++i) d.SetPosition(kColourBars[i], 255 - m_Copy.m_BaseColor[i]);
  }

  // The preview shows the colour without its alpha.
  void ShowPreview(DialogControls& d) {
    const uint8_t* c = m_Copy.m_BaseColor;
    // The colour is packed as 0xRRGGBB; the default 32, 32, 240 gives 0x2020F0.
    m_Preview.Fill(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
    m_Preview.Show(d, IDC_COLOUR_PREVIEW);
  }

  bool Command(DialogControls& d, uint32_t id) {
    switch (id) {
      case IDC_COLOUR_DEFAULT:
        // Restores all four bytes, alpha included, then moves the bars and repaints the preview to
        // match.
        std::memcpy(m_Copy.m_BaseColor, kDefaultColour, 4);
        SetBars(d);
        ShowPreview(d);
        return true;
      case platform::kIdOk: {
        m_Copy.m_FullScreen = d.IsChecked(IDC_FULLSCREEN) ? 1 : 0;
        m_Copy.m_DisplaySpeed = d.IsChecked(IDC_SPEED_FAST) ? 1 : 0;
        m_Copy.m_TextSkip1 = d.IsChecked(IDC_TEXTSKIP1) ? 1 : 0;
        m_Copy.m_TextSkip2 = d.IsChecked(IDC_TEXTSKIP2) ? 1 : 0;
        // With no line selected, the fallback font's name is stored.
        const std::u16string font = d.GetSelection(IDC_FONT) >= 0 ? d.GetText(IDC_FONT) : kFallbackFont;
        // Zeroing the whole array first leaves no characters of a longer old name past the new
        // one.
        std::fill(std::begin(m_Copy.m_FontName), std::end(m_Copy.m_FontName), u'\0');
        CopyWideTruncated(m_Copy.m_FontName, std::size(m_Copy.m_FontName), font);
        d.End(1);
        return true;
      }
      case platform::kIdCancel:
        // Cancel ends with -1, so SystemSettingsDialog drops the copy, colour edits included.
        d.End(-1);
        return true;
      default:
        return false;
    }
  }

  // The caller's copy, which has to outlive the dialog. SystemSettingsDialog keeps it in a
  // shared_ptr across Run.
  SETTINGDATA& m_Copy;
  DialogPicture m_Preview;
};

// ---- Sound settings ---------------------------------------------------------------------------

// A horizontal volume bar's new percentage.
int32_t VolumeBarValue(int32_t value, ScrollCode code, int32_t position) {
  // Horizontal bars grow to the right, so LineDown and PageDown raise the value and LineUp and
  // PageUp lower it. The position maps straight to the percentage. Steps of 1 and 10 are clamped
  // to 0..100; for example, 95 with PageDown gives 100, and 5 with PageUp gives 0.
  switch (code) {
    case ScrollCode::LineUp:
      return std::max(value - 1, 0);
    case ScrollCode::LineDown:
      return std::min(value + 1, 100);
    case ScrollCode::PageUp:
      return value < 10 ? 0 : value - 10;
    case ScrollCode::PageDown:
      return value > 90 ? 100 : value + 10;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack:
      return std::clamp(position, 0, 100);
    case ScrollCode::Top:
      return 0;
    case ScrollCode::Bottom:
      return 100;
    case ScrollCode::EndScroll:
      break;
  }
  return value;
}

void SetChannelVolume(int32_t channel, int32_t volume) {
  // The channel number goes through Sound::ChannelId, and the 0..255 volume is turned into
  // decibels.
  Sound::SetStreamVolume(Sound::ChannelId(channel), AppVolumeToDecibels(volume));
}

// The 0..255 volumes of a percentage: music and effects a tenth of the voice scale.
int32_t MusicScale(int32_t percent) {
  // Integer division truncates: 100% gives 25 and 50% gives 12, while VoiceScale gives 255 and
  // 127.
  return percent * 255 / 1000;
}
int32_t VoiceScale(int32_t percent) {
  return percent * 255 / 100;
}

// Every volume as the settings block has it, a switched-off channel silent.
void ApplySoundSettings() {
  Sound::SetMasterVolume(AppVolumeToDecibels(VoiceScale(g_Setting.m_MainVolume)));
  SetChannelVolume(SOUND_BGM, BgmVolume());
  SetChannelVolume(SOUND_VOICE, VoiceVolume());
  // Both effect channels take the same effect volume.
  SetChannelVolume(SOUND_SE1, SeVolume());
  SetChannelVolume(SOUND_SE2, SeVolume());
}

// The test voice is played from voice/ under this name; the test effect goes through PlaySe.
constexpr char16_t kTestVoice[] = u"V_TEST";
constexpr char16_t kTestEffect[] = u"INS02";

// Edits the caller's copy like SystemProcedure. Bars change the copy and the live volumes at once,
// while the on and off switches are read only on OK.
class SoundProcedure {
 public:
  explicit SoundProcedure(SETTINGDATA& copy) : m_Copy(copy) {}

  bool operator()(DialogControls& d, const DialogEvent& e) {
    switch (e.type) {
      case DialogEventType::Init:
        Open(d);
        return true;
      case DialogEventType::Scroll:
        return Scroll(d, e);
      case DialogEventType::Command:
        return Command(d, e.control);
      default:
        return false;
    }
  }

 private:
  void Open(DialogControls& d) {
    d.SetCheck(m_Copy.m_EnableVoice ? IDC_VOICE_ON : IDC_VOICE_OFF, true);
    d.SetCheck(m_Copy.m_EnableBgm ? IDC_BGM_ON : IDC_BGM_OFF, true);
    d.SetCheck(m_Copy.m_EnableSe ? IDC_SE_ON : IDC_SE_OFF, true);
    // This order matches kBars, so values[i] sets bar kBars[i]. The 0..100 range and page size of
    // 10 match VolumeBarValue.
    const uint8_t values[4] = {m_Copy.m_MainVolume, m_Copy.m_BgmVolume, m_Copy.m_VoiceVolume, m_Copy.m_SeVolume};
    for (int i = 0; i < 4; ++i) {
      d.SetRange(kBars[i], 0, 100);
      d.SetPageSize(kBars[i], 10);
      d.SetPosition(kBars[i], values[i]);
    }
  }

  bool Scroll(DialogControls& d, const DialogEvent& e) {
    // Points at the copy's byte for the scrolled bar; any other control returns false before the
    // pointer is used.
    uint8_t* value = nullptr;
    switch (e.control) {
      case IDC_MAIN_VOLUME:
        value = &m_Copy.m_MainVolume;
        break;
      case IDC_BGM_VOLUME:
        value = &m_Copy.m_BgmVolume;
        break;
      case IDC_VOICE_VOLUME:
        value = &m_Copy.m_VoiceVolume;
        break;
      case IDC_SE_VOLUME:
        value = &m_Copy.m_SeVolume;
        break;
      default:
        return false;
    }
    *value = uint8_t(VolumeBarValue(*value, e.scroll, e.position));
    d.SetPosition(e.control, *value);
    // Heard at once, whatever the switch says, so the player hears what the bar sets.
    switch (e.control) {
      case IDC_MAIN_VOLUME:
        Sound::SetMasterVolume(AppVolumeToDecibels(VoiceScale(*value)));
        break;
      case IDC_BGM_VOLUME:
        SetChannelVolume(SOUND_BGM, MusicScale(*value));
        break;
      case IDC_VOICE_VOLUME:
        SetChannelVolume(SOUND_VOICE, VoiceScale(*value));
        break;
      // Only IDC_SE_VOLUME reaches this branch, because other ids returned earlier. Both effect
      // channels take the music scale.
      default:
        SetChannelVolume(SOUND_SE1, MusicScale(*value));
        SetChannelVolume(SOUND_SE2, MusicScale(*value));
        break;
    }
    return true;
  }

  bool Command(DialogControls& d, uint32_t id) {
    switch (id) {
      case IDC_TEST_VOICE: {
        // A press while the test voice plays stops it; any other press plays it from the start.
        const int32_t playing = Sound::ChannelId(SOUND_VOICE);
        // The test counts as playing only when the voice channel has a stream, that stream is
        // playing, and the name recorded for the channel matches the test name, ignoring case.
        const bool testPlays =
            playing != -1 && Sound::IsStreamPlaying(playing) && EqualNoCase(g_PlayingSounds[SOUND_VOICE], kTestVoice);
        // The channel is stopped in both cases, so a press always ends what was playing there.
        Sound::StopChannel(SOUND_VOICE);
        if (!testPlays) {
          const std::u16string path = std::u16string(u"voice/") + kTestVoice;
          // Plays once at the dialog's voice volume rather than the stored setting.
          PlayOggByName(path.c_str(), SOUND_VOICE, false, kNormalSpeed,
                        AppVolumeToDecibels(VoiceScale(m_Copy.m_VoiceVolume)), kCentrePan);
          // Recording the name lets the next press recognise the test voice.
          g_PlayingSounds[SOUND_VOICE] = kTestVoice;
        }
        return true;
      }
      case IDC_TEST_SE: {
        // A looping effect on the first channel goes on; the test uses the second.
        const int32_t channel = g_SceneState[SCENE_SE1].m_State == SCENE_SE_LOOP ? SOUND_SE2 : SOUND_SE1;
        PlaySe(channel, kTestEffect, false);
        // The volume is set after the effect starts, from the dialog's effect volume on the music
        // scale.
        SetChannelVolume(channel, MusicScale(m_Copy.m_SeVolume));
        return true;
      }
      case platform::kIdOk:
        // The volumes are already in the copy; only the switches are read here.
        m_Copy.m_EnableVoice = d.IsChecked(IDC_VOICE_ON) ? 1 : 0;
        m_Copy.m_EnableBgm = d.IsChecked(IDC_BGM_ON) ? 1 : 0;
        m_Copy.m_EnableSe = d.IsChecked(IDC_SE_ON) ? 1 : 0;
        d.End(1);
        return true;
      case platform::kIdCancel:
        d.End(-1);
        return true;
      default:
        return false;
    }
  }

  // The volume bars in the order of the values array in Open.
  static constexpr uint32_t kBars[4] = {IDC_MAIN_VOLUME, IDC_BGM_VOLUME, IDC_VOICE_VOLUME, IDC_SE_VOLUME};
  SETTINGDATA& m_Copy;
};

// ---- Player name ------------------------------------------------------------------------------

class NameProcedure {
 public:
  bool operator()(DialogControls& d, const DialogEvent& e) {
    // Works on the global name arrays directly, so nothing changes until OK with both fields
    // filled. The limit of 8 matches the template's maxLength.
    if (e.type == DialogEventType::Init) {
      d.SetLimit(IDC_FAMILY_NAME, 8);
      d.SetLimit(IDC_GIVEN_NAME, 8);
      d.SetText(IDC_FAMILY_NAME, g_FamilyName);
      d.SetText(IDC_GIVEN_NAME, g_GivenName);
      return true;
    }
    if (e.type != DialogEventType::Command) return false;
    if (e.control == platform::kIdOk) {
      const std::u16string family = d.GetText(IDC_FAMILY_NAME);
      const std::u16string given = d.GetText(IDC_GIVEN_NAME);
      // An empty field is refused without a word; the dialog stays.
      if (family.empty() || given.empty()) return true;
      // Both arrays are cleared whole before copying, so no tail of a longer old name remains.
      std::fill(std::begin(g_FamilyName), std::end(g_FamilyName), u'\0');
      std::fill(std::begin(g_GivenName), std::end(g_GivenName), u'\0');
      CopyWideTruncated(g_FamilyName, kPlayerNameSize, family);
      CopyWideTruncated(g_GivenName, kPlayerNameSize, given);
      d.End(1);
      return true;
    }
    if (e.control == platform::kIdCancel) {
      d.End(-1);
      return true;
    }
    // Any other command is left to the host.
    return false;
  }
};

// ---- Flag number ------------------------------------------------------------------------------

constexpr int32_t kMaxFlag = 2047;

// A flag number typed in whole: decimal digits only, within the range.
std::optional<int32_t> ParseFlag(const std::u16string& text) {
  // More than four characters is refused before the loop, which also caps n at 9999. Leading zeros
  // pass, so "0005" gives 5, "2047" gives 2047, "2048" is refused, and "12a" is refused.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int32_t n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    n = n * 10 + (c - u'0');
  }
  if (n > kMaxFlag) return std::nullopt;
  return n;
}

// Tracks whether the number edit has the focus, so OK reaching the procedure while typing commits
// the text instead of closing.
class FlagProcedure {
 public:
  bool operator()(DialogControls& d, const DialogEvent& e) {
    switch (e.type) {
      case DialogEventType::Init:
        d.SetRange(IDC_FLAG_SPIN, 0, kMaxFlag);
        d.SetPosition(IDC_FLAG_SPIN, std::clamp(g_FlagNumber, 0, kMaxFlag));
        // The number is the dialog's first control and has the focus as it opens, with no focus
        // event to say so.
        m_EditFocused = d.GetFocus() == IDC_FLAG_NUMBER;
        return true;
      case DialogEventType::FocusIn:
      case DialogEventType::FocusOut:
        // Focus changes on other controls leave the flag alone but are still reported handled.
        if (e.control == IDC_FLAG_NUMBER) m_EditFocused = e.type == DialogEventType::FocusIn;
        return true;
      case DialogEventType::Command:
        if (e.control == platform::kIdOk && m_EditFocused) {
          // Enter in the number takes it into the spin control and moves on to the button.
          const std::optional<int32_t> n = ParseFlag(d.GetText(IDC_FLAG_NUMBER));
          // Text that does not parse puts back the spin control's current position.
          d.SetPosition(IDC_FLAG_SPIN, n ? *n : d.GetPosition(IDC_FLAG_SPIN));
          d.SetFocus(platform::kIdOk);
          m_EditFocused = false;
          return true;
        }
        // OK and cancel both store a valid typed number and differ only in the end value. Invalid
        // text leaves g_FlagNumber as it was.
        if (e.control == platform::kIdOk || e.control == platform::kIdCancel) {
          if (const std::optional<int32_t> n = ParseFlag(d.GetText(IDC_FLAG_NUMBER))) g_FlagNumber = *n;
          d.End(e.control == platform::kIdOk ? 1 : -1);
          return true;
        }
        return false;
      default:
        return false;
    }
  }

 private:
  bool m_EditFocused = false;
};

bool ColourDiffers(const SETTINGDATA& a, const SETTINGDATA& b) {
  // All four bytes are compared, alpha included.
  return std::memcmp(a.m_BaseColor, b.m_BaseColor, 4) != 0;
}

}  // namespace

void SystemSettingsDialog() {
  // The live display's mode is copied into the settings first, so the radios show the actual mode
  // and the comparison below sees a real change.
  if (g_Frame.display && g_Frame.display->IsCreated()) g_Setting.m_FullScreen = g_Frame.display->IsWindowed() ? 0 : 1;
  const SETTINGDATA before = g_Setting;
  auto copy = std::make_shared<SETTINGDATA>(g_Setting);
  // Any result but 1 throws away the copy, colour edits included.
  if (Run(SystemSettingsTemplate(), std::make_shared<SystemProcedure>(*copy)) != 1) return;
  // A mode change is applied by sending the toggle command to the frame; without a frame, only the
  // setting is stored.
  if (copy->m_FullScreen != before.m_FullScreen && g_Frame.frame)
    g_Frame.frame->SendMessage(WMSG_COMMAND, kToggleFullScreenCommand, 0);
  // These changes only raise flags for later code, while the colour is applied at once.
  if (copy->m_DisplaySpeed != before.m_DisplaySpeed) g_AppFlags |= APPFLAG_DISPLAYSPEED_CHANGED;
  if (copy->m_TextSkip1 != before.m_TextSkip1) g_AppFlags |= APPFLAG_TEXTSKIP1_CHANGED;
  if (copy->m_TextSkip2 != before.m_TextSkip2) g_AppFlags |= APPFLAG_TEXTSKIP2_CHANGED;
  if (ColourDiffers(*copy, before)) GameSceneServices().ApplyWindowColour(WindowColourOf(*copy));
  // The font names are compared up to their terminators.
  if (std::u16string_view(copy->m_FontName) != std::u16string_view(before.m_FontName))
    g_AppFlags |= APPFLAG_FONT_CHANGED;
  // The copy is stored last, after every comparison with before.
  g_Setting = *copy;
}

void SoundSettingsDialog() {
  // The copy lives in a shared_ptr because the procedure keeps only a reference to it.
  auto copy = std::make_shared<SETTINGDATA>(g_Setting);
  // OK keeps the dialog's settings; cancel takes back what the bars did. Either way every channel
  // ends at its setting, silent while switched off.
  if (Run(SoundSettingsTemplate(), std::make_shared<SoundProcedure>(*copy)) == 1) g_Setting = *copy;
  ApplySoundSettings();
}

int32_t PlayerNameDialog() {
  // Returns 1 after OK with both names filled, and -1 on cancel.
  return Run(PlayerNameTemplate(), std::make_shared<NameProcedure>());
}

int32_t FlagDialog() {
  return Run(FlagTemplate(), std::make_shared<FlagProcedure>());
}
