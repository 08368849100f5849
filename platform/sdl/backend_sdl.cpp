// The SDL backend object: the SDL session and the services gathered on it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/audio.h"
#include "platform/folders.h"
#include "platform/glyphs.h"
#include "platform/memory.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {

// ---- session ----

namespace {

void* SdlMalloc(size_t size) {
  return AllocateBlock(size, false);
}

void* SdlCalloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return AllocateBlock(count * size, true);
}

void* SdlRealloc(void* block, size_t size) {
  void* grown = AllocateBlock(size, false);
  if (grown && block) std::memcpy(grown, block, std::min(size, BlockSize(block)));
  if (grown || size == 0) FreeBlock(block);
  return grown;
}

// SDL's own buffers (its textures, the window's picture) come from the platform's blocks, which
// fault in large pages; only before SDL's first allocation, since each block is freed by the
// allocator that made it.
void UseBlocksForSdl() {
  static const bool done =
      SDL_GetNumAllocations() == 0 && SDL_SetMemoryFunctions(SdlMalloc, SdlCalloc, SdlRealloc, FreeBlock) == 0;
  (void)done;
}

// How long a start waits for a display that the environment names and that refuses it.
constexpr std::chrono::seconds kDisplayPatience{10};

// SDL's drivers that show nothing on any screen.
bool ShowsNothing(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The driver is one that SDL_VIDEODRIVER names (a list, separated by commas).
bool NamedDriver(const char* driver) {
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!driver || !named) return false;
  const std::string_view list(named), name(driver);
  for (size_t at = 0; at <= list.size();) {
    const size_t comma = std::min(list.find(',', at), list.size());
    if (comma - at == name.size() && SDL_strncasecmp(named + at, driver, name.size()) == 0) return true;
    at = comma + 1;
  }
  return false;
}

// The environment names a display of the desktop, which may yet answer.
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

}  // namespace

void PrepareProcess() {
  if (std::getenv("XCOMPOSEFILE")) return;
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(home) / ".XCompose", error)) return;
  }
  setenv("XCOMPOSEFILE", "/dev/null", 0);
}

std::shared_ptr<Session> Session::Start() {
  UseBlocksForSdl();
  // The close box already arrives as the window's close event; SDL's extra quit event for the
  // last window would ask the player the same question twice. A quit event now comes only
  // from outside (a signal), and still counts as a close request.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  InstallXErrorGuard();
  // SDL takes the first video driver that starts, and where the desktop's display cannot be
  // reached it goes on to a driver that draws into memory: the game would run on with its window
  // nowhere. A plain X server refuses connections while it resets, which it does whenever its
  // last client goes, so a start can meet that moment; the display is asked again for a while.
  const auto end = std::chrono::steady_clock::now() + kDisplayPatience;
  for (;;) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      LogLine(std::string("SDL video start failed: ") + SDL_GetError() + "\n");
      UninstallXErrorGuard();
      return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!ShowsNothing(driver) || NamedDriver(driver)) break;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (!DisplayNamed() || std::chrono::steady_clock::now() >= end) {
      LogLine(std::string("No display to show the window on (SDL had only its ") + (driver ? driver : "") +
              " driver)\n");
      UninstallXErrorGuard();
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::shared_ptr<Session>(new Session());
}

Session::~Session() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  UninstallXErrorGuard();
}

// ---- the backend ----

std::unique_ptr<Backend> CreateBackend(const Options& options) {
  std::shared_ptr<Session> session = Session::Start();
  if (!session) return nullptr;
  auto b = std::make_unique<Backend>();
  auto window = std::make_unique<SdlWindow>(session, options);
  SdlWindow* w = window.get();
  b->input = std::make_unique<SdlInput>(*w);
  b->display = std::make_unique<SdlDisplay>(session);
  b->dialogs = std::make_unique<SdlDialogHost>(*w);
  b->messageBoxes = std::make_unique<SdlMessageBoxes>(w, b->dialogs.get());
  b->window = std::move(window);
  b->glyphs = CreateFreeTypeGlyphSource();
  b->folders = CreateHostFolderService();
  if (options.audioSampleRate) b->openAudio = &CreateAudioDevice;
  return b;
}

}  // namespace platform::sdl
