// Real-window test: the SDL backend opens its audio device only when sound starts, so that a game
// without sound (-S) has no device and no audio thread.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/sdl/sdl_backend.h"
#include "xvfb.h"

namespace {

TEST(XvfbAudio, TheBackendOpensTheAudioDeviceOnlyWhenAsked) {
  xvfbtest::Server x;
  VARN_REQUIRE_XSERVER(x);
  std::unique_ptr<platform::Backend> b = platform::sdl::CreateBackend();
  if (!b) FAIL() << "SDL could not open the X server that started (the backend logged why)";
  EXPECT_EQ(b->audio, nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no audio device (and no audio thread) while nothing asked for one";
  ASSERT_TRUE(b->openAudio) << "sound can still open one";

  std::unique_ptr<platform::AudioDevice> device = b->openAudio(22050);
  if (!device) GTEST_SKIP() << "SDL's dummy audio driver cannot be opened here";
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(device->OutputFormat().sampleRate, 22050u) << "opened at the rate sound asked for";
}

}  // namespace
