// The floor under the idle figures: an SDL window that does nothing but wake for each 60 Hz
// frame, with the audio device running silence at the game's period. Run by idle_probe.sh as
// its PROGRAM, it shows what waking alone costs on the machine at hand.
#include <SDL.h>

#include <cstring>

namespace {

void Silence(void*, Uint8* stream, int len) {
  std::memset(stream, 0, size_t(len));
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("Lanternfall floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) return 1;
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 2048;
  want.callback = &Silence;
  SDL_AudioSpec have{};
  if (const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0))
    SDL_PauseAudioDevice(device, 0);
  // Frame ticks at 1000 / 60 ms, each waited for on the event queue.
  const Uint32 base = SDL_GetTicks();
  for (Uint32 frame = 1;; ++frame) {
    const Sint32 left = Sint32(base + frame * 1000 / 60 - SDL_GetTicks());
    SDL_Event e;
    if (left > 0 && SDL_WaitEventTimeout(&e, left) && e.type == SDL_QUIT) break;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) return 0;
  }
  return 0;
}
