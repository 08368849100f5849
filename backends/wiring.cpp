// The wiring of a backend to the engine's modules and its undoing.
#include "backends/wiring.h"

#include "app/frame/framestep.h"
#include "dxdraw/dxinput.h"
#include "platform/glyphs.h"

namespace backends {

// On any failure it returns nullptr, and dropping the partly built wiring runs its destructor,
// which undoes only the steps its flags record.
std::unique_ptr<EngineWiring> WireBackend(platform::Backend& backend, const WiringOptions& options) {
  std::unique_ptr<EngineWiring> wiring(new EngineWiring(backend));
  // True only when this call does the install, so the destructor never uninstalls a backend that
  // was already installed before.
  wiring->m_Installed = !backend.Installed();
  backend.Install();
  if (options.glyphs) {
    wiring->m_PrevGlyphs = platform::SetGlyphSource(options.glyphs);
    wiring->m_GlyphsReplaced = true;
  }
  if (options.sound) {
    wiring->m_SoundStarted = true;  // Finalize undoes a failed start as well
    const HRESULT started = backend.openAudio ? Sound::Initialize(backend.openAudio, options.sound)
                                              : Sound::Initialize(backend.audio, options.sound);
    if (started != 0) return nullptr;
  }
  InputConfig input;
  input.device = backend.input.get();
  input.window = backend.window.get();
  input.repeatInterval = options.repeatInterval;
  // Success here is 1, whereas the sound start above counts 0 as success.
  if (Input::Initialize(input) != 1) return nullptr;
  wiring->m_InputStarted = true;
  g_Frame.window = backend.window.get();
  return wiring;
}

EngineWiring::~EngineWiring() {
  // Steps are undone in reverse order of setup; the frame's window is cleared only while it is
  // still this backend's.
  if (g_Frame.window == m_Backend.window.get()) g_Frame.window = nullptr;
  if (m_InputStarted) Input::Finalize();
  if (m_SoundStarted) Sound::Finalize();
  if (m_GlyphsReplaced) platform::SetGlyphSource(m_PrevGlyphs);
  if (m_Installed) m_Backend.Uninstall();
}

}  // namespace backends
