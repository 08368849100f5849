// The game's script group and node: node creation, dispatch, the group's messages, the run.
#include "script/executor.h"

#include "app/frame/framestep.h"
#include "lib/globals.h"
#include "script/goback.h"
#include "script/services.h"
#include "textscript/messwindow.h"

int32_t g_SkipMode = 0;
int32_t g_AutoMode = 0;
int32_t g_PageText = 0;
std::unique_ptr<BackLogList> g_BackLog;

ScriptStateGroup_App::ScriptStateGroup_App(const AppCommandTable& commands)
    : m_pCommands(&commands), m_pGoBack(std::make_unique<GoBackRing>()) {}

ScriptStateGroup_App::~ScriptStateGroup_App() = default;

std::unique_ptr<TextScript::ScriptStateNode> ScriptStateGroup_App::CreateNode() {
  return std::make_unique<ScriptStateNode_App>(this, m_Reader.m_Line);
}

int ScriptStateGroup_App::Run(int32_t startPage) {
  struct Running {
    bool& running;
    explicit Running(bool& flag) : running(flag) { running = true; }
    ~Running() { running = false; }
  } running(m_Running);
  m_pGoBack->Start(startPage);
  for (;;) {
    g_SkipMode = 0;
    g_AutoMode = 0;
    m_DebugJump.clear();
    IScene& scene = GameScene();
    scene.BuildScene();
    // An error leaves without a frame passing (a frame may raise again); the normal end lets one
    // pass so that the screen shows the emptied tree.
    int result = 0;
    try {
      result = TextScript::ScriptStateGroup::Run(startPage);
    } catch (...) {
      scene.ReleaseScene();
      throw;
    }
    if (!m_pGoBack->TakeRequest()) {
      scene.TearDownScene();
      return result == 2 ? g_PendingLoadSlot + 2 : result;
    }
    // Going back: the scene comes back as the chosen page found it, without a frame between, so
    // no transfer can slip out of the run here.
    scene.ReleaseScene();
    startPage = m_pGoBack->Restore();
    g_PageText = 0;
  }
}

int32_t ScriptStateGroup_App::OnMessage(int32_t code, uintptr_t a, uintptr_t b) {
  switch (code) {
    case 0x5000: {
      TextScript::DxMessWindow& window = GameScene().MessageWindow();
      // The close effect may change the window's effect style; the window keeps its own.
      const uint32_t style = window.m_EffectStyle;
      struct Restore {
        TextScript::DxMessWindow& window;
        uint32_t style;
        ~Restore() { window.m_EffectStyle = style; }
      } restore{window, style};
      TextScript::CloseMessageWindowAndWait(&window);
      GameSounds().StopAllAndForget();
      return 1;
    }
    case 0x5001: {
      const auto* name = reinterpret_cast<const char16_t*>(a);
      auto* out = reinterpret_cast<std::string*>(b);
      if (!name || !out) return 0;
      *out = GameFiles().LoadScriptFile(name);
      return 1;
    }
    default:
      return 0;
  }
}

TextScript::ScriptStateNode* ScriptStateNode_App::Execute() {
  try {
    return Dispatch(AppGroup().Commands());
  } catch (const ScriptException& e) {
    // The run loop ends the run quietly for a go-back; the group's run takes it from the note.
    if (e.m_Code == kGoBackCode) AppGroup().GoBack().Request(m_Type == TextScript::STMT_SEL && g_PageText);
    throw;
  }
}

void RegisterGameScriptGlobals() {
  TextScript::RegisterScriptGlobals();
  RegisterPoolRecordOf<ScriptStateNode_App>(GlobalPool::State);
}

void BackLogList::Append(std::u16string text, std::u16string voice) {
  m_Entries.push_back(BACKLOGENTRY{std::move(text), std::move(voice)});
  ++m_Appended;
  while (m_Entries.size() > kMaxEntries) m_Entries.pop_front();
}

void BackLogList::TrimTo(uint64_t count) {
  // The list holds the appends numbered first .. m_Appended - 1.
  const uint64_t first = m_Appended - m_Entries.size();
  while (!m_Entries.empty() && first + m_Entries.size() > count) m_Entries.pop_back();
  if (count < m_Appended) m_Appended = count;
}

std::u16string_view BackLogList::LastText() const {
  return m_Entries.empty() ? std::u16string_view() : std::u16string_view(m_Entries.back().text);
}
