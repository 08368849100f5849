// The dialog templates against their procedures: every control a procedure addresses, opened on
// the scripted host and driven through each control, is in its template and of a kind the
// operation works on; and each dialog is laid out inside itself and the 800x600 game window, its
// controls apart.
#include "script/dialogs/templates.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/winapp.h"
#include "memorystore.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/utf.h"
#include "script/dialogs/dialogs.h"
#include "tests/script/gamefixture.h"

namespace {

using platform::ControlTemplate;
using platform::ControlType;
using platform::DialogControls;
using platform::DialogTemplate;
using Action = platform::headless::DialogAction;

// The display-driver choice, shown before the game's window is up, belongs to the program.
const DialogTemplate& DriverTemplate() {
  static const DialogTemplate t = DisplayDriverDialog();
  return t;
}

// Every dialog the game can show.
const DialogTemplate* const kTemplates[] = {&SaveLoadTemplate(),   &SystemSettingsTemplate(), &SoundSettingsTemplate(),
                                            &PlayerNameTemplate(), &FlagTemplate(),           &DebugWindowTemplate(),
                                            &ListTemplate(),       &DriverTemplate()};

bool Label(const ControlTemplate& c) {
  return c.type == ControlType::Static || c.type == ControlType::GroupBox;
}

// The controls a procedure addresses: every operation goes on to the dialog, and one on an id
// that is not in the template, or on a control of a kind the operation does nothing with, is
// written down (such an operation does nothing, or reads an empty value, without a word).
class AddressedControls : public DialogControls {
 public:
  AddressedControls(DialogControls& d, const DialogTemplate& t, std::vector<std::string>& faults)
      : m_D(d), m_T(t), m_Faults(faults) {}

  void SetCaption(const std::u16string& caption) override { m_D.SetCaption(caption); }
  void SetText(uint32_t id, const std::u16string& text) override { m_D.SetText(At(id, "SetText", kTexts), text); }
  std::u16string GetText(uint32_t id) const override { return m_D.GetText(At(id, "GetText", kReadable)); }
  void SetLimit(uint32_t id, int32_t n) override { m_D.SetLimit(At(id, "SetLimit", {ControlType::Edit}), n); }
  void SetEditRule(uint32_t id, platform::EditRule rule) override {
    m_D.SetEditRule(At(id, "SetEditRule", {ControlType::Edit}), std::move(rule));
  }
  void SetCheck(uint32_t id, bool on) override { m_D.SetCheck(At(id, "SetCheck", kChecks), on); }
  bool IsChecked(uint32_t id) const override { return m_D.IsChecked(At(id, "IsChecked", kChecks)); }
  void SetRange(uint32_t id, int32_t lo, int32_t hi) override { m_D.SetRange(At(id, "SetRange", kBars), lo, hi); }
  void SetPageSize(uint32_t id, int32_t page) override { m_D.SetPageSize(At(id, "SetPageSize", kBars), page); }
  void SetPosition(uint32_t id, int32_t pos) override { m_D.SetPosition(At(id, "SetPosition", kBars), pos); }
  int32_t GetPosition(uint32_t id) const override { return m_D.GetPosition(At(id, "GetPosition", kBars)); }
  void Enable(uint32_t id, bool on) override { m_D.Enable(At(id, "Enable", {}), on); }
  bool IsEnabled(uint32_t id) const override { return m_D.IsEnabled(At(id, "IsEnabled", {})); }
  void Show(uint32_t id, bool on) override { m_D.Show(At(id, "Show", {}), on); }
  bool IsShown(uint32_t id) const override { return m_D.IsShown(At(id, "IsShown", {})); }
  void ClearLines(uint32_t id) override { m_D.ClearLines(At(id, "ClearLines", kLists)); }
  int32_t AddLine(uint32_t id, const std::u16string& line) override {
    return m_D.AddLine(At(id, "AddLine", kLists), line);
  }
  int32_t LineCount(uint32_t id) const override { return m_D.LineCount(At(id, "LineCount", kLists)); }
  std::u16string GetLine(uint32_t id, int32_t i) const override { return m_D.GetLine(At(id, "GetLine", kLists), i); }
  void SelectLine(uint32_t id, int32_t i) override { m_D.SelectLine(At(id, "SelectLine", kLists), i); }
  int32_t GetSelection(uint32_t id) const override { return m_D.GetSelection(At(id, "GetSelection", kLists)); }
  void SetPicture(uint32_t id, const uint8_t* bgr, int32_t w, int32_t h, int32_t pitch) override {
    m_D.SetPicture(At(id, "SetPicture", {ControlType::Picture}), bgr, w, h, pitch);
  }
  void SetFocus(uint32_t id) override { m_D.SetFocus(At(id, "SetFocus", {})); }
  uint32_t GetFocus() const override { return m_D.GetFocus(); }
  void End(int32_t result) override { m_D.End(result); }

 private:
  using Kinds = std::initializer_list<ControlType>;
  static constexpr Kinds kTexts = {ControlType::Static,        ControlType::GroupBox, ControlType::Button,
                                   ControlType::DefaultButton, ControlType::CheckBox, ControlType::RadioButton,
                                   ControlType::Edit};
  // A list's or combo box's text is its selected line.
  static constexpr Kinds kReadable = {ControlType::Static,        ControlType::GroupBox, ControlType::Button,
                                      ControlType::DefaultButton, ControlType::CheckBox, ControlType::RadioButton,
                                      ControlType::Edit,          ControlType::ListBox,  ControlType::ComboBox};
  static constexpr Kinds kChecks = {ControlType::CheckBox, ControlType::RadioButton};
  static constexpr Kinds kBars = {ControlType::TrackbarH, ControlType::TrackbarV, ControlType::UpDown};
  static constexpr Kinds kLists = {ControlType::ListBox, ControlType::ComboBox};

  // The id, after writing down a fault: none or several controls with it, or one of another kind
  // than `kinds` (empty: any kind).
  uint32_t At(uint32_t id, const char* op, Kinds kinds) const {
    const ControlTemplate* found = nullptr;
    int count = 0;
    for (const ControlTemplate& c : m_T.controls)
      if (c.id == id) found = &c, ++count;
    const std::string where = std::string(op) + " " + std::to_string(id) + " in " + platform::WideToUtf8(m_T.caption);
    if (count != 1) {
      m_Faults.push_back(where + ": " + std::to_string(count) + " controls with that id");
    } else if (kinds.size() != 0) {
      bool fits = false;
      for (ControlType k : kinds) fits = fits || found->type == k;
      if (!fits) m_Faults.push_back(where + ": a control of kind " + std::to_string(int(found->type)));
    }
    return id;
  }

  DialogControls& m_D;
  const DialogTemplate& m_T;
  std::vector<std::string>& m_Faults;
};

// The scripted host with every procedure's operations seen through AddressedControls; the
// templates of the dialogs it opened.
class AddressingHost : public platform::DialogHost {
 public:
  explicit AddressingHost(platform::DialogHost& inner) : m_Inner(inner) {}
  int32_t RunModal(const DialogTemplate& dialog, const platform::DialogProcedure& procedure) override {
    opened.push_back(platform::WideToUtf8(dialog.caption));
    return m_Inner.RunModal(dialog, [&](DialogControls& d, const platform::DialogEvent& e) {
      AddressedControls addressed(d, dialog, faults);
      return procedure(addressed, e);
    });
  }
  std::vector<std::string> opened;
  std::vector<std::string> faults;

 private:
  platform::DialogHost& m_Inner;
};

// What a player does to each control of a dialog, in template order: gives it the focus, then
// types, chooses, moves or clicks it; the buttons that close the dialog are left to the end.
std::vector<Action> EveryControlUsed(const DialogTemplate& t) {
  std::vector<Action> script;
  for (const ControlTemplate& c : t.controls) {
    if (Label(c) || c.id == platform::kIdOk || c.id == platform::kIdCancel) continue;
    script.emplace_back(Action::Focus, c.id);
    switch (c.type) {
      case ControlType::Edit:
        script.emplace_back(Action::Type, c.id, u"12");
        break;
      case ControlType::ListBox:
      case ControlType::ComboBox:
        script.emplace_back(Action::Choose, c.id, u"", 1);
        script.emplace_back(Action::Choose, c.id, u"", 0);
        break;
      case ControlType::TrackbarH:
      case ControlType::TrackbarV:
      case ControlType::UpDown:
        for (platform::ScrollCode code :
             {platform::ScrollCode::LineUp, platform::ScrollCode::PageDown, platform::ScrollCode::ThumbTrack,
              platform::ScrollCode::Top, platform::ScrollCode::EndScroll})
          script.emplace_back(Action::Scroll, c.id, u"", 5, code);
        break;
      case ControlType::Picture:
        break;
      default:
        script.emplace_back(Action::Click, c.id);
        break;
    }
  }
  return script;
}

class DialogProcedures : public scripttest::GameTest {
 protected:
  DialogProcedures() : host(*stack.backend->hdialogs) {
    SetDialogServices(DialogServices{&host, &store, &fonts});
    g_LastSaveSlot = -1;
  }
  ~DialogProcedures() override {
    g_pCurrentGroup = nullptr;
    SetDialogServices(DialogServices{});
    g_LastSaveSlot = -1;
  }

  AddressingHost host;
  dialogtest::MemorySlotStore store;
  std::vector<std::u16string> fonts{u"ＭＳ 明朝", u"ＭＳ ゴシック"};
};

TEST_F(DialogProcedures, EveryControlAProcedureAddressesIsInItsTemplate) {
  store.Put(1, "first");
  store.Put(2, "second");
  g_pCurrentGroup = &Compile(u".PST A = 1\n.PST B = 2\n");
  struct Opening {
    const char* name;
    std::vector<const DialogTemplate*> dialogs;  // the dialog, then those it opens, each in turn
    std::function<void()> open;
  };
  const Opening openings[] = {
      {"save", {&SaveLoadTemplate()}, [] { SaveLoadDialog(SAVELOAD_SAVE); }},
      {"load", {&SaveLoadTemplate()}, [] { SaveLoadDialog(SAVELOAD_LOAD); }},
      {"system", {&SystemSettingsTemplate()}, [] { SystemSettingsDialog(); }},
      {"sound", {&SoundSettingsTemplate()}, [] { SoundSettingsDialog(); }},
      {"name", {&PlayerNameTemplate()}, [] { PlayerNameDialog(); }},
      {"flag", {&FlagTemplate()}, [] { FlagDialog(); }},
      {"debug", {&DebugWindowTemplate(), &ListTemplate(), &ListTemplate()}, [] { DebugWindow(); }},
  };
  for (const Opening& o : openings) {
    // Each control used, then closed once by Enter and once by Esc (a script that runs out
    // presses Cancel).
    for (Action::Kind close : {Action::Enter, Action::Escape}) {
      SCOPED_TRACE(std::string(o.name) + (close == Action::Enter ? ", Enter" : ", Esc"));
      store.Put(1, "first");
      for (const DialogTemplate* t : o.dialogs) {
        std::vector<Action> script = EveryControlUsed(*t);
        script.emplace_back(close);
        stack.backend->hdialogs->Script(std::move(script));
      }
      const size_t before = host.opened.size();
      o.open();
      EXPECT_EQ(host.opened.size() - before, o.dialogs.size()) << "every dialog opened";
    }
  }
  std::string all;
  for (const std::string& f : host.faults) all += f + "\n";
  EXPECT_TRUE(host.faults.empty()) << all;
}

TEST(DialogTemplates, EachDialogFitsTheWindowWithItsControlsInsideAndApart) {
  for (const DialogTemplate* t : kTemplates) {
    SCOPED_TRACE(platform::WideToUtf8(t->caption));
    EXPECT_LE(t->width, 800);
    EXPECT_LE(t->height + 40, 600) << "with its title bar";
    std::set<uint32_t> ids;
    std::vector<const ControlTemplate*> used;
    for (const ControlTemplate& c : t->controls) {
      if (!Label(c)) {
        EXPECT_TRUE(ids.insert(c.id).second) << "id " << c.id << " twice";
        used.push_back(&c);
      }
      EXPECT_TRUE(c.rect.left >= 0 && c.rect.top >= 0 && c.rect.right <= t->width && c.rect.bottom <= t->height &&
                  c.rect.Width() > 0 && c.rect.Height() > 0)
          << "control " << c.id << " outside the dialog";
    }
    // A control the player uses that lies over another takes its clicks, or hides it.
    for (size_t i = 0; i < used.size(); ++i)
      for (size_t j = i + 1; j < used.size(); ++j) {
        const platform::Rect &a = used[i]->rect, &b = used[j]->rect;
        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
            << "controls " << used[i]->id << " and " << used[j]->id << " overlap";
      }
  }
  const auto find = [](const DialogTemplate& t, uint32_t id) {
    for (const ControlTemplate& c : t.controls)
      if (c.id == id) return c;
    return ControlTemplate{};
  };
  EXPECT_EQ(find(SaveLoadTemplate(), IDC_COMMENT).maxLength, 32);
  EXPECT_TRUE(find(SaveLoadTemplate(), IDC_SLOTLIST).fixedFont);
  EXPECT_TRUE(find(ListTemplate(), IDC_LIST).fixedFont);
  const platform::Rect thumb = find(SaveLoadTemplate(), IDC_THUMBNAIL).rect;
  EXPECT_EQ(thumb.Width(), 140);
  EXPECT_EQ(thumb.Height(), 105);
  EXPECT_EQ(find(FlagTemplate(), IDC_FLAG_SPIN).buddy, uint32_t(IDC_FLAG_NUMBER));
}

// Every caption and label fits on its line in the font and size the SDL dialog host draws them
// with: one that does not wraps onto a second line or runs past its control.
TEST(DialogTemplates, EveryTextFitsOnItsLineInTheDialogFont) {
  DialogTemplate sceneFlags = ListTemplate();
  sceneFlags.caption = u"シーン再生フラグ一覧";  // the list dialog's caption for the scene-replay names
  std::vector<const DialogTemplate*> all(std::begin(kTemplates), std::end(kTemplates));
  all.push_back(&sceneFlags);
  for (const DialogTemplate* t : all) {
    SCOPED_TRACE(platform::WideToUtf8(t->caption));
    const std::vector<platform::sdl::DialogTextFit> fits = platform::sdl::DialogTextFits(*t);
    ASSERT_FALSE(fits.empty()) << "the dialogs' font (IPA Gothic) cannot be read";
    for (const platform::sdl::DialogTextFit& f : fits)
      EXPECT_LE(f.width, f.room) << "「" << platform::WideToUtf8(f.text) << "」 takes " << f.width << " pixels of "
                                 << f.room;
  }
}

}  // namespace
