// The SDL dialog host: any dialog template drawn with ImGui, centred and modal over the last
// frame of the game window, which stands still while the dialog is open; the outside end closes
// it as Cancel within one of its 16 ms turns.
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {

namespace {

// The textures of picture controls, rebuilt when the procedure sets a new picture.
class PictureCache {
 public:
  explicit PictureCache(SDL_Renderer* renderer) : m_Renderer(renderer) {}
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  SDL_Texture* Get(const ControlState& c) {
    Entry& e = m_Entries[c.tpl.id];
    if (e.revision == c.pictureRevision && (e.texture || c.picture.empty())) return e.texture.get();
    e.texture.reset();
    e.revision = c.pictureRevision;
    if (c.picture.empty() || !m_Renderer) return nullptr;
    e.texture.reset(SDL_CreateTexture(m_Renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STATIC, c.pictureWidth,
                                      c.pictureHeight));
    if (e.texture) SDL_UpdateTexture(e.texture.get(), nullptr, c.picture.data(), c.pictureWidth * 3);
    return e.texture.get();
  }

 private:
  struct Entry {
    SdlPtr<SDL_Texture> texture;
    uint32_t revision = ~0u;
  };
  SDL_Renderer* m_Renderer;
  std::map<uint32_t, Entry> m_Entries;
};

// Where the host puts the caption in the title bar, and a frame's title in its top side.
constexpr float kCaptionLeft = 6, kGroupTitleLeft = 8;

std::string U8(const std::u16string& s) {
  return WideToUtf8(s);
}

std::string Label(const ControlState& c) {
  return U8(StripMnemonic(c.text)) + "##c" + std::to_string(c.tpl.id);
}

// Keeps an edit within its limit and rule while the user types, so that a character past the
// limit, or one the rule refuses, never appears.
int LimitEdit(ImGuiInputTextCallbackData* data) {
  const ControlState& edit = *static_cast<const ControlState*>(data->UserData);
  const std::u16string typed = Utf8ToWide(std::string(data->Buf, size_t(data->BufTextLen)));
  const std::u16string kept = HeldToLimit(edit, typed);
  if (kept == typed) return 0;
  const std::string text = U8(kept);
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, text.c_str(), text.c_str() + text.size());
  return 0;
}

// What the user did during one drawn frame; performed after the frame so that the
// procedure never runs inside ImGui's drawing.
struct Action {
  enum Kind { Click, Text, Choose, DoubleClick, Scroll, Focus, Enter, Escape, Tab, TabBack } kind;
  uint32_t id = 0;
  std::u16string text;
  int32_t index = 0;
  ScrollCode code = ScrollCode::EndScroll;
  Action(Kind k, uint32_t i = 0, std::u16string t = {}, int32_t n = 0, ScrollCode s = ScrollCode::EndScroll)
      : kind(k), id(i), text(std::move(t)), index(n), code(s) {}
};

// How a list box is scrolled: its top line, the lines it shows whole, and the selection it was
// last scrolled to (-2 before its first drawing).
struct ListView {
  int32_t top = 0;
  int32_t rows = 1;
  int32_t shown = -2;
};

// What the host keeps of its controls between frames: the lists' scrolling and the trackbar
// thumb being dragged.
struct ControlViews {
  std::map<uint32_t, ListView> lists;
  uint32_t dragging = 0;     // the trackbar whose thumb the mouse holds
  float grab = 0;            // where on the thumb it holds it, from the thumb's centre
  uint32_t openCombo = 0;    // the combo box whose drop-down list is open
  int32_t highlight = -1;    // the line its open list highlights
  bool listTookKey = false;  // the open list took this frame's Enter or Escape
};

// The line a key moves a list's or combo box's selection to, or -1 for a key it does not answer.
int32_t SteppedLine(int32_t selection, int32_t count, int32_t page, bool arrowsOnly) {
  const auto pressed = [](ImGuiKey_ key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); };
  constexpr int32_t kNone = INT32_MIN;
  int32_t to = kNone;
  if (pressed(ImGuiKey_UpArrow) || (arrowsOnly && pressed(ImGuiKey_LeftArrow))) to = selection - 1;
  if (pressed(ImGuiKey_DownArrow) || (arrowsOnly && pressed(ImGuiKey_RightArrow))) to = selection + 1;
  if (!arrowsOnly) {
    if (pressed(ImGuiKey_PageUp)) to = selection - std::max(1, page - 1);
    if (pressed(ImGuiKey_PageDown)) to = selection + std::max(1, page - 1);
    if (pressed(ImGuiKey_Home)) to = 0;
    if (pressed(ImGuiKey_End)) to = count - 1;
  }
  if (to == kNone || count == 0) return -1;
  if (selection < 0 && to < 0) to = 0;  // nothing selected: the first key selects the first line
  return std::clamp(to, 0, count - 1);
}

// The first line after the selection (round to the top) that begins with a typed character,
// letters compared without regard to case; -1 when none does or nothing was typed.
int32_t TypedLine(const ControlState& c) {
  const ImVector<ImWchar>& typed = ImGui::GetIO().InputQueueCharacters;
  if (typed.empty() || c.lines.empty()) return -1;
  const auto lower = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? char16_t(ch - u'A' + u'a') : ch; };
  const char16_t want = lower(char16_t(typed.back()));
  const int32_t n = int32_t(c.lines.size());
  for (int32_t step = 1; step <= n; ++step) {
    const int32_t i = (std::max(c.selection, -1) + step + n) % n;
    if (!c.lines[size_t(i)].empty() && lower(c.lines[size_t(i)][0]) == want) return i;
  }
  return -1;
}

// The keys a control with the keyboard focus answers while no text is being typed: Space presses
// a button, check box or radio; the arrows, Page Up/Down, Home and End move a list's selection and
// a trackbar; the arrows and a typed first letter move a combo box's selection.
void KeyboardActions(const DialogState& state, const ControlViews& views, std::vector<Action>& actions) {
  const ControlState* c = state.Find(state.GetFocus());
  if (!c || !c->enabled || !c->shown || ImGui::GetIO().WantTextInput) return;
  const auto pressed = [](ImGuiKey_ key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); };
  const uint32_t id = c->tpl.id;
  const int32_t count = int32_t(c->lines.size());
  switch (c->tpl.type) {
    case ControlType::Button:
    case ControlType::DefaultButton:
    case ControlType::CheckBox:
    case ControlType::RadioButton:
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false)) actions.push_back(Action{Action::Click, id});
      break;
    case ControlType::ListBox: {
      const auto v = views.lists.find(id);
      const int32_t to = SteppedLine(c->selection, count, v == views.lists.end() ? 1 : v->second.rows, false);
      if (to >= 0 && to != c->selection) actions.push_back(Action{Action::Choose, id, {}, to});
      break;
    }
    case ControlType::ComboBox: {
      if (views.openCombo == id) break;  // its drop-down list answers the keys itself
      int32_t to = SteppedLine(c->selection, count, 1, true);
      if (to < 0) to = TypedLine(*c);
      if (to >= 0 && to != c->selection) actions.push_back(Action{Action::Choose, id, {}, to});
      break;
    }
    case ControlType::TrackbarH:
    case ControlType::TrackbarV: {
      const std::pair<ImGuiKey_, ScrollCode> keys[] = {{ImGuiKey_LeftArrow, ScrollCode::LineUp},
                                                       {ImGuiKey_UpArrow, ScrollCode::LineUp},
                                                       {ImGuiKey_RightArrow, ScrollCode::LineDown},
                                                       {ImGuiKey_DownArrow, ScrollCode::LineDown},
                                                       {ImGuiKey_PageUp, ScrollCode::PageUp},
                                                       {ImGuiKey_PageDown, ScrollCode::PageDown},
                                                       {ImGuiKey_Home, ScrollCode::Top},
                                                       {ImGuiKey_End, ScrollCode::Bottom}};
      for (const auto& [key, code] : keys)
        if (pressed(key)) actions.push_back(Action{Action::Scroll, id, {}, 0, code});
      break;
    }
    default:
      break;
  }
}

// A list box of whole lines: it scrolls by lines (its bar, the wheel, and to keep the selection in
// sight), so that no line is ever cut at its top or bottom edge.
void DrawList(const ControlState& c, ListView& view, ImVec2 pos, ImVec2 size, std::vector<Action>& actions) {
  const ImGuiStyle& style = ImGui::GetStyle();
  constexpr float kPad = 2;
  const float rowH = ImGui::GetTextLineHeightWithSpacing();
  const int32_t n = int32_t(c.lines.size());
  view.rows = std::max(1, int32_t((size.y - 2 * kPad) / rowH));
  const ImVec2 end(pos.x + size.x, pos.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(pos, end, ImGui::GetColorU32(ImGuiCol_FrameBg));
  dl->AddRect(pos, end, ImGui::GetColorU32(ImGuiCol_Border));
  if (c.selection != view.shown) {
    // A new selection is brought into sight; the first one shown stands in the middle.
    if (c.selection >= 0) {
      if (view.shown == -2)
        view.top = c.selection - view.rows / 2;
      else if (c.selection < view.top)
        view.top = c.selection;
      else if (c.selection >= view.top + view.rows)
        view.top = c.selection - view.rows + 1;
    }
    view.shown = c.selection;
  }
  const float wheel = ImGui::GetIO().MouseWheel;
  if (wheel != 0 && c.enabled && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(pos, end))
    view.top -= int32_t(wheel) * 3;
  view.top = std::clamp(view.top, 0, std::max(0, n - view.rows));
  const bool bar = n > view.rows;
  const float barW = style.ScrollbarSize;
  if (bar) {
    ImS64 top = view.top;
    ImGui::ScrollbarEx(ImRect(end.x - barW, pos.y + 1, end.x - 1, end.y - 1), ImGui::GetID("##bar"), ImGuiAxis_Y, &top,
                       view.rows, n, ImDrawFlags_RoundCornersNone);
    view.top = int32_t(top);
  }
  const float width = size.x - 2 * kPad - (bar ? barW : 0);
  for (int32_t i = view.top; i < std::min(n, view.top + view.rows); ++i) {
    ImGui::SetCursorScreenPos(ImVec2(pos.x + kPad, pos.y + kPad + float(i - view.top) * rowH));
    ImGui::PushID(int(i));
    if (ImGui::Selectable(U8(c.lines[size_t(i)]).c_str(), i == c.selection, ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(width, 0))) {
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        actions.push_back(Action{Action::DoubleClick, c.tpl.id, {}, i});
      else
        actions.push_back(Action{Action::Choose, c.tpl.id, {}, i});
    }
    if (ImGui::IsItemActivated()) actions.push_back(Action{Action::Focus, c.tpl.id});
    ImGui::PopID();
  }
}

// A trackbar's channel, a sunken groove: shaded along its top and left sides, lit along its
// bottom and right ones, and filled a shade darker than the dialog's face.
void DrawGroove(ImDrawList* dl, ImVec2 min, ImVec2 max) {
  constexpr ImU32 kShadow = IM_COL32(128, 128, 128, 255), kLight = IM_COL32(255, 255, 255, 255),
                  kFill = IM_COL32(222, 222, 222, 255);
  dl->AddRectFilled(min, max, kFill);
  dl->AddRectFilled(ImVec2(min.x, max.y - 1), max, kLight);
  dl->AddRectFilled(ImVec2(max.x - 1, min.y), max, kLight);
  dl->AddRectFilled(min, ImVec2(max.x - 1, min.y + 1), kShadow);
  dl->AddRectFilled(min, ImVec2(min.x + 1, max.y - 1), kShadow);
}

// A trackbar: a click on its thumb drags it, a click in its channel moves it by its page size
// toward the click, and either gives it the focus. The lower end of the bar (left, or top) is
// its minimum position.
void DrawTrackbar(const ControlState& c, ControlViews& views, ImVec2 pos, ImVec2 size, std::vector<Action>& actions) {
  const bool vertical = c.tpl.type == ControlType::TrackbarV;
  const float length = vertical ? size.y : size.x;
  constexpr float kThumb = 10;
  const float from = (vertical ? pos.y : pos.x) + kThumb / 2, span = std::max(1.0f, length - kThumb);
  const int32_t range = std::max(1, c.max - c.min);
  const float at = from + span * float(c.pos - c.min) / float(range);
  const ImVec2 end(pos.x + size.x, pos.y + size.y);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  const ImVec2 mid(std::floor((pos.x + end.x) / 2), std::floor((pos.y + end.y) / 2));
  DrawGroove(dl, vertical ? ImVec2(mid.x - 3, from) : ImVec2(from, mid.y - 3),
             vertical ? ImVec2(mid.x + 3, from + span) : ImVec2(from + span, mid.y + 3));
  ImGui::InvisibleButton("##t", size);
  const bool active = ImGui::IsItemActive();
  const ImVec2 thumbMin = vertical ? ImVec2(pos.x + 2, at - kThumb / 2) : ImVec2(at - kThumb / 2, pos.y + 2);
  const ImVec2 thumbMax = vertical ? ImVec2(end.x - 2, at + kThumb / 2) : ImVec2(at + kThumb / 2, end.y - 2);
  dl->AddRectFilled(thumbMin, thumbMax,
                    ImGui::GetColorU32(active                   ? ImGuiCol_SliderGrabActive
                                       : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                                : ImGuiCol_SliderGrab));
  dl->AddRect(thumbMin, thumbMax, border);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const float m = vertical ? mouse.y : mouse.x;
  const uint32_t id = c.tpl.id;
  if (ImGui::IsItemActivated()) {
    actions.push_back(Action{Action::Focus, id});
    if (std::abs(m - at) <= kThumb / 2) {
      views.dragging = id;
      views.grab = m - at;
    } else {
      actions.push_back(Action{Action::Scroll, id, {}, 0, m < at ? ScrollCode::PageUp : ScrollCode::PageDown});
    }
  }
  if (active && views.dragging == id) {
    const float t = std::clamp((m - views.grab - from) / span, 0.0f, 1.0f);
    const int32_t v = c.min + int32_t(std::lround(t * float(range)));
    if (v != c.pos) actions.push_back(Action{Action::Scroll, id, {}, v, ScrollCode::ThumbTrack});
  }
  if (ImGui::IsItemDeactivated()) {
    if (views.dragging == id) actions.push_back(Action{Action::Scroll, id, {}, c.pos, ScrollCode::ThumbPosition});
    actions.push_back(Action{Action::Scroll, id, {}, c.pos, ScrollCode::EndScroll});
    views.dragging = 0;
  }
}

// The open list of a combo box: the pointer and the keys (the arrows, Page Up and Down, Home and
// End) move its highlight; a click or Enter chooses the highlighted line and closes the list,
// Escape closes it choosing nothing. Enter and Escape go no further than the list.
void DrawComboList(const ControlState& c, ControlViews& views, std::vector<Action>& actions) {
  const int32_t n = int32_t(c.lines.size());
  const bool appearing = ImGui::IsWindowAppearing();
  if (appearing) views.highlight = c.selection;
  // The lines the list shows (ImGui's regular list shows eight until it has measured itself).
  const ImGuiStyle& style = ImGui::GetStyle();
  const float rowH = ImGui::GetTextLineHeightWithSpacing();
  const float inside = ImGui::GetWindowHeight() - 2 * style.WindowPadding.y + style.ItemSpacing.y;
  const int32_t page = inside > rowH ? int32_t(inside / rowH) : 8;
  const int32_t from = views.highlight, to = SteppedLine(from, n, page, false);
  const bool keyed = to >= 0 && to != from;
  if (to >= 0) views.highlight = to;
  const bool moved = ImGui::GetIO().MouseDelta.x != 0 || ImGui::GetIO().MouseDelta.y != 0;
  for (int32_t i = 0; i < n; ++i) {
    ImGui::PushID(int(i));
    const bool lit = i == views.highlight;
    if (ImGui::Selectable(U8(c.lines[size_t(i)]).c_str(), lit))
      actions.push_back(Action{Action::Choose, c.tpl.id, {}, i});
    if (moved && ImGui::IsItemHovered()) views.highlight = i;
    if (lit && appearing) ImGui::SetScrollHereY();
    // A line the keys move the highlight to is brought into the list's sight at its edge.
    if (lit && keyed && !ImGui::IsItemVisible()) ImGui::SetScrollHereY(to > from ? 1.0f : 0.0f);
    ImGui::PopID();
  }
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
    if (views.highlight >= 0 && views.highlight < n)
      actions.push_back(Action{Action::Choose, c.tpl.id, {}, views.highlight});
    ImGui::CloseCurrentPopup();
    views.listTookKey = true;
  } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    ImGui::CloseCurrentPopup();
    views.listTookKey = true;
  }
}

// focusMoved: the focus changed since the last frame, so an edit that has it takes the typing
// and one that lost it gives the typing up.
void DrawControls(DialogState& state, PictureCache& pictures, ControlViews& views, std::vector<Action>& actions,
                  ImVec2 origin, bool focusMoved) {
  const uint32_t focus = state.GetFocus();
  const ControlState* focused = state.Find(focus);
  views.openCombo = 0;
  views.listTookKey = false;
  if (focusMoved && (!focused || focused->tpl.type != ControlType::Edit)) ImGui::ClearActiveID();
  // Tab is the dialog's own (template order), not ImGui's.
  ImGui::PushAllowKeyboardFocus(false);
  for (ControlState& c : state.Controls()) {
    if (!c.shown) continue;
    const Rect& r = c.tpl.rect;
    const ImVec2 pos(origin.x + float(r.left), origin.y + float(r.top));
    const ImVec2 size(float(std::max(1, r.Width())), float(std::max(1, r.Height())));
    ImGui::SetCursorScreenPos(pos);
    ImGui::PushID(int(c.tpl.id));
    ImGui::BeginDisabled(!c.enabled);
    if (c.tpl.id == focus && c.tpl.type != ControlType::Edit)
      ImGui::GetWindowDrawList()->AddRect(ImVec2(pos.x - 2, pos.y - 2), ImVec2(pos.x + size.x + 2, pos.y + size.y + 2),
                                          ImGui::GetColorU32(ImGuiCol_NavHighlight), 0.0f, 0, 1.0f);
    switch (c.tpl.type) {
      case ControlType::Static:
        ImGui::PushTextWrapPos(pos.x + size.x - ImGui::GetWindowPos().x);
        ImGui::TextUnformatted(U8(StripMnemonic(c.text)).c_str());
        ImGui::PopTextWrapPos();
        break;
      case ControlType::GroupBox: {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float half = ImGui::GetFontSize() * 0.5f;
        dl->AddRect(ImVec2(pos.x, pos.y + half), ImVec2(pos.x + size.x, pos.y + size.y),
                    ImGui::GetColorU32(ImGuiCol_Border));
        ImGui::SetCursorScreenPos(ImVec2(pos.x + kGroupTitleLeft, pos.y));
        ImGui::TextUnformatted(U8(StripMnemonic(c.text)).c_str());
        break;
      }
      case ControlType::Button:
      case ControlType::DefaultButton:
        if (c.tpl.type == ControlType::DefaultButton) ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
        if (ImGui::Button(Label(c).c_str(), size)) actions.push_back(Action{Action::Click, c.tpl.id});
        if (c.tpl.type == ControlType::DefaultButton) ImGui::PopStyleVar();
        break;
      case ControlType::CheckBox: {
        bool v = c.checked;
        if (ImGui::Checkbox(Label(c).c_str(), &v)) actions.push_back(Action{Action::Click, c.tpl.id});
        break;
      }
      case ControlType::RadioButton: {
        // The button's ring is the one curved outline: unsmoothed, its short segments leave gaps
        // under SDL's software renderer, so it keeps ImGui's smoothed line.
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImDrawListFlags flags = list->Flags;
        list->Flags |= ImDrawListFlags_AntiAliasedLines;
        if (ImGui::RadioButton(Label(c).c_str(), c.checked)) actions.push_back(Action{Action::Click, c.tpl.id});
        list->Flags = flags;
        break;
      }
      case ControlType::Edit: {
        std::string buf = U8(c.text);
        buf.resize(std::max<size_t>(buf.size() + 256, 512), '\0');
        ImGui::SetNextItemWidth(size.x);
        if (focusMoved && c.tpl.id == focus) ImGui::SetKeyboardFocusHere();
        const bool held = c.maxLength > 0 || c.rule;
        const bool entered =
            ImGui::InputText("##e", buf.data(), buf.size(),
                             ImGuiInputTextFlags_EnterReturnsTrue | (held ? ImGuiInputTextFlags_CallbackEdit : 0),
                             held ? &LimitEdit : nullptr, &c);
        if (ImGui::IsItemActivated()) actions.push_back(Action{Action::Focus, c.tpl.id});
        // Only the user's edits are held to the limit (TypeText cuts them); a longer text the
        // procedure set stays as it is until the user changes it.
        const std::u16string now = Utf8ToWide(buf.c_str());
        if (now != c.text) actions.push_back(Action{Action::Text, c.tpl.id, now});
        if (entered) actions.push_back(Action{Action::Enter});
        break;
      }
      case ControlType::ListBox:
        if (c.tpl.fixedFont) ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
        DrawList(c, views.lists[c.tpl.id], pos, size, actions);
        if (c.tpl.fixedFont) ImGui::PopFont();
        break;
      case ControlType::ComboBox: {
        ImGui::SetNextItemWidth(size.x);
        const std::string preview = c.selection >= 0 ? U8(c.lines[size_t(c.selection)]) : std::string();
        if (ImGui::BeginCombo("##cb", preview.c_str())) {
          views.openCombo = c.tpl.id;
          DrawComboList(c, views, actions);
          ImGui::EndCombo();
        }
        // The combo box itself (its drop-down list is a window of its own) takes the focus.
        if (ImGui::IsItemActivated()) actions.push_back(Action{Action::Focus, c.tpl.id});
        break;
      }
      case ControlType::TrackbarH:
      case ControlType::TrackbarV:
        DrawTrackbar(c, views, pos, size, actions);
        break;
      case ControlType::UpDown:
        if (ImGui::ArrowButton("##up", ImGuiDir_Up))
          actions.push_back(Action{Action::Scroll, c.tpl.id, {}, 0, ScrollCode::LineUp});
        ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + size.y / 2));
        if (ImGui::ArrowButton("##dn", ImGuiDir_Down))
          actions.push_back(Action{Action::Scroll, c.tpl.id, {}, 0, ScrollCode::LineDown});
        break;
      case ControlType::Picture:
        if (SDL_Texture* t = pictures.Get(c)) {
          ImGui::Image(reinterpret_cast<ImTextureID>(t), ImVec2(float(c.pictureWidth), float(c.pictureHeight)));
        } else {
          ImGui::GetWindowDrawList()->AddRect(pos, ImVec2(pos.x + size.x, pos.y + size.y),
                                              ImGui::GetColorU32(ImGuiCol_Border));
        }
        break;
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::PopAllowKeyboardFocus();
}

}  // namespace

int32_t SdlDialogHost::RunModal(const DialogTemplate& dialog, const DialogProcedure& procedure) {
  DialogState state(dialog);
  if (!m_Window.IsAlive()) {
    state.Start(procedure);
    if (!state.Ended()) state.PressEscape(procedure);
    return state.Ended() ? state.Result() : -1;
  }
  PictureCache pictures(m_Window.Renderer());
  const bool wasModal = m_Window.EnterModal();
  state.Start(procedure);
  const std::string popupId = "##dialog" + std::to_string(uintptr_t(&state));
  uint32_t drawnFocus = 0;
  ControlViews views;
  AltEnterKeys altEnter;
  int settling = 0;  // frames drawn without reading input while a Tab's focus move takes hold
  while (!state.Ended() && m_Window.IsAlive()) {
    // Asked between the user's actions: a termination closes the dialog as Cancel.
    if (OutsideEndRequested()) {
      state.CloseAsCancel(procedure);
      break;
    }
    SDL_Event e;
    if (settling > 0) {
      --settling;
      SDL_Delay(16);
    } else if (SDL_WaitEventTimeout(&e, 16)) {
      do {
        if (altEnter.Takes(e)) continue;  // the window's key; not even ImGui's edit sees it
        m_Window.HandleSdlEvent(e, true);
        // A key that went down is drawn as down before anything after it is read: ImGui keeps
        // only whether a key is down at each frame, so a keystroke whose press and release
        // came in one read (a loaded machine, a quick typist) would be lost. What comes after a
        // Tab stays queued until the focus has moved as well (the settling frames), so typing
        // right after it goes to the control it moves to, however late this loop runs.
        if (e.type == SDL_KEYDOWN) break;
      } while (SDL_PollEvent(&e));
    }
    std::vector<Action> actions;
    bool closeBox = false;
    m_Window.NoteText(state.Caption());
    for (const ControlState& c : state.Controls()) {
      m_Window.NoteText(c.text);
      for (const std::u16string& line : c.lines) m_Window.NoteText(line);
    }
    m_Window.Render([&] {
      // Opened at the first frame, and again whenever it is not open: a dialog this one opens
      // takes ImGui's popup level from it, and one that refused its close box was closed by ImGui.
      if (!ImGui::IsPopupOpen(popupId.c_str())) ImGui::OpenPopup(popupId.c_str());
      const ImGuiViewport* vp = ImGui::GetMainViewport();
      const Rect picture = m_Window.PictureRect();
      const ImVec2 centre(float(picture.left + picture.right) / 2, float(picture.top + picture.bottom) / 2);
      const float title = ImGui::GetFrameHeight();
      ImGui::SetNextWindowPos(ImVec2(std::max(vp->Pos.x, centre.x), std::max(vp->Pos.y, centre.y)), ImGuiCond_Always,
                              ImVec2(0.5f, 0.5f));
      ImGui::SetNextWindowSize(ImVec2(float(dialog.width), float(dialog.height) + title));
      bool open = true;
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      if (ImGui::BeginPopupModal(popupId.c_str(), &open,
                                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar)) {
        // The caption is drawn as the title (the popup's id stays fixed while the caption changes).
        ImGui::SetCursorPos(ImVec2(8, 0));
        const ImVec2 origin(ImGui::GetWindowPos().x, ImGui::GetWindowPos().y + title);
        DrawControls(state, pictures, views, actions, origin, state.GetFocus() != drawnFocus);
        drawnFocus = state.GetFocus();
        KeyboardActions(state, views, actions);
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), true))
          actions.push_back(Action{ImGui::GetIO().KeyShift ? Action::TabBack : Action::Tab});
        if (!views.listTookKey) {
          if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            actions.push_back(Action{Action::Escape});
          if (!ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))
            actions.push_back(Action{Action::Enter});
        }
        ImGui::EndPopup();
      }
      ImGui::PopStyleVar();
      if (!open) closeBox = true;
      // The title bar text: ImGui shows the popup's label, so draw the caption over it.
      ImDrawList* fg = ImGui::GetForegroundDrawList();
      const ImVec2 tl(centre.x - float(dialog.width) / 2, centre.y - (float(dialog.height) + title) / 2);
      fg->AddRectFilled(ImVec2(tl.x + 1, tl.y + 1), ImVec2(tl.x + float(dialog.width) - title - 2, tl.y + title - 1),
                        ImGui::GetColorU32(ImGuiCol_TitleBgActive));
      fg->AddText(ImVec2(tl.x + kCaptionLeft, tl.y + ImGui::GetStyle().FramePadding.y),
                  ImGui::GetColorU32(ImGuiCol_Text), U8(state.Caption()).c_str());
    });
    for (const Action& a : actions) {
      if (state.Ended() || OutsideEndRequested()) break;
      switch (a.kind) {
        case Action::Click:
          state.Click(procedure, a.id);
          break;
        case Action::Text:
          state.TypeText(procedure, a.id, a.text);
          break;
        case Action::Choose:
          state.ChooseLine(procedure, a.id, a.index);
          break;
        case Action::DoubleClick:
          state.DoubleClickLine(procedure, a.id, a.index);
          break;
        case Action::Scroll:
          state.Scroll(procedure, a.id, a.code, a.index);
          break;
        case Action::Focus:
          state.Focus(procedure, a.id);
          // A press gave this control the focus and holds ImGui's active item: the focus is
          // already where the widgets have it, so the next frame leaves the press alone (taken
          // from it, a list row's click or a thumb's drag would be lost).
          if (state.GetFocus() == a.id) drawnFocus = a.id;
          break;
        case Action::Enter:
          state.PressEnter(procedure);
          break;
        case Action::Escape:
          state.PressEscape(procedure);
          break;
        case Action::Tab:
        case Action::TabBack:
          state.Tab(procedure, a.kind == Action::TabBack);
          settling = 2;  // the new focus is drawn, then taken by the widgets, before more keys
          break;
      }
    }
    if (closeBox && !state.Ended() && !OutsideEndRequested()) state.PressEscape(procedure);
  }
  m_Window.LeaveModal(wasModal);
  m_Window.Render();
  return state.Ended() ? state.Result() : -1;
}

std::vector<DialogTextFit> DialogTextFits(const DialogTemplate& dialog, const Options& options) {
  const std::string path = options.uiFontPath.empty() ? DefaultUiFont() : options.uiFontPath;
  if (path.empty() || !IsRegularFile(Utf8ToWide(path))) return {};
  std::unique_ptr<ImGuiContext, ImGuiContextDeleter> context(ImGui::CreateContext());
  ImGuiScope scope(context.get());
  SetUiStyle();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float size = options.uiFontSize, frame = size + 2 * style.FramePadding.y;  // ImGui's frame height
  // The room each text gets as DrawControls and the title bar lay them out.
  std::vector<DialogTextFit> fits;
  fits.push_back(DialogTextFit{dialog.caption, 0, float(dialog.width) - frame - 2 - kCaptionLeft});
  for (const ControlTemplate& c : dialog.controls) {
    const float width = float(c.rect.Width());
    float room = 0;
    switch (c.type) {
      case ControlType::Static:
        room = width;
        break;
      case ControlType::GroupBox:
        room = width - 2 * kGroupTitleLeft;
        break;
      case ControlType::CheckBox:
      case ControlType::RadioButton:
        room = width - frame - style.ItemInnerSpacing.x;
        break;
      case ControlType::Button:
      case ControlType::DefaultButton:
        room = width - 2 * style.FramePadding.x;
        break;
      default:
        continue;
    }
    const std::u16string text = StripMnemonic(c.text);
    if (!text.empty()) fits.push_back(DialogTextFit{text, 0, room});
  }
  std::bitset<0x10000> chars;
  for (const char16_t ch : u" ?") chars.set(ch);
  for (const DialogTextFit& f : fits)
    for (const char16_t ch : f.text) chars.set(ch);
  const std::vector<ImWchar> ranges = GlyphRanges(chars);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* font = atlas->AddFontFromFileTTF(path.c_str(), size, nullptr, ranges.data());
  if (!font || !atlas->Build()) return {};
  for (DialogTextFit& f : fits) {
    const std::string text = U8(f.text);
    // Whole pixels, as ImGui's own measure of a text rounds up.
    f.width = std::ceil(font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size()).x);
  }
  return fits;
}

}  // namespace platform::sdl
