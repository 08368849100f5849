// The game's script services over the scene globals, the message window and the script archive.
#include "script/gameservices.h"

#include <cstdlib>
#include <memory>

#include "lib/error.h"
#include "script/images.h"
#include "script/scriptfile.h"
#include "script/settings.h"

namespace {

constexpr const char16_t* kSource = u"script/scr_gui";

// The message window exists only while a run has built the scene; outside one this raises the
// game's error instead of dereferencing null, and MessageWindow and every button helper below go
// through it.
MessageWindow& SceneWindow() {
  if (!g_MessageWindow) ThrowException(kSource, __LINE__, 0, 0, u"Scene: no message window outside a run");
  return *g_MessageWindow;
}

// Any index outside 0 .. kMessageButtons - 1 raises with the number in the message, so a bad
// button from a script never reaches m_pButtons.
DxDraw::DxSprite& Button(int button) {
  if (button < 0 || button >= kMessageButtons)
    ThrowException(kSource, __LINE__, 0, 0, u"Scene: no message button %d", button);
  return *SceneWindow().m_pButtons[button];
}

}  // namespace

// The prefetch is created before the scene is built so that decoding can overlap building and
// restoring; if either throws, the unique_ptr drops it, and only on success is ownership passed to
// HoldImagePrefetch.
void SceneOfRun::BuildScene() {
  // The saved scene's pictures decode while the scene is built and its music starts.
  auto pictures = std::make_unique<ImagePrefetch>(g_ScriptArchive, ScenePictures());
  ::BuildScene(m_pScreen, m_pSystemImage, g_Setting.m_FontName, WindowColourOf(g_Setting), m_Services);
  ::RestoreScene(m_Services);
  // The resumed page composes the same pictures again before it shows them.
  HoldImagePrefetch(std::move(pictures));
}

void SceneOfRun::TearDownScene() {
  // The held prefetch is dropped before the scene goes, on both the normal end and the release
  // path.
  DropHeldImagePrefetch();
  ::TearDownScene(m_Services);
}

void SceneOfRun::ReleaseScene() noexcept {
  // Run uses this on an error and when going back; it is noexcept because it runs inside a catch
  // before the rethrow.
  DropHeldImagePrefetch();
  ::ReleaseScene(m_Services);
}

TextScript::DxMessWindow& SceneOfRun::MessageWindow() {
  return SceneWindow();
}

DxDraw::DxDrawGroup& SceneOfRun::TopLayer() {
  if (!g_SceneLayers[kTopLayer]) ThrowException(kSource, __LINE__, 0, 0, u"Scene: no layers outside a run");
  return *g_SceneLayers[kTopLayer];
}

void SceneOfRun::FillBackgroundBlack() {
  ShowBlackBackground();
  SetSceneState(SCENE_BACKGROUND, SCENE_BG_BLACK, nullptr);
  SetSceneState(SCENE_CHARACTERS, SCENE_CHL_NONE, nullptr);
}

void SceneOfRun::ClearResumeState() {
  ClearSceneStates();
}

void MessageButtonBar::SetButtonLevel(int button, uint32_t level) {
  // Raises for a bad index before any sprite is touched.
  DxDraw::DxSprite& sprite = Button(button);
  // The wait sets every level every frame: only a change is drawn.
  if (sprite.m_Params.level == level) return;
  sprite.m_Params.level = level;
  // Only the visibility is marked dirty, since the level is the only parameter changed here.
  sprite.MarkDirty(DxDraw::DIRTY_VISIBILITY);
}

void MessageButtonBar::ShowButton(int button, bool shown) {
  DxDraw::DxSprite& sprite = Button(button);
  if (shown)
    sprite.Show();
  else
    sprite.Hide();
}

bool MessageButtonBar::IsButtonShown(int button) const {
  return Button(button).IsShown();
}

const platform::Rect* MessageButtonBar::HitRects() const {
  return SceneWindow().m_ButtonRects;
}

std::string ScriptArchiveFiles::LoadScriptFile(std::u16string_view name) {
  // The archive call takes a NUL-terminated name, which a string_view does not promise, so the
  // name is copied first.
  const std::u16string terminated(name);
  uint32_t size = 0;
  // The buffer the archive returns is released with std::free when this scope ends, after its size
  // bytes have been copied into the returned string.
  std::unique_ptr<char, decltype(&std::free)> text(::LoadScriptFile(m_pArchive, terminated.c_str(), &size), &std::free);
  return std::string(text.get(), size);
}

void InstallGameScriptServices(GameScriptServices& script, const GameServices& others) {
  // The other services are copied as given and only these four are replaced with pointers into
  // script, so script must stay alive while the installed services are in use.
  GameServices services = others;
  services.scene = &script.scene;
  services.buttons = &script.buttons;
  services.files = &script.files;
  services.pictures = &script.sceneServices;
  SetGameServices(services);
}
