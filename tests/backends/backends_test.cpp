// Backend choice: the table by name, the environment's override, and the wiring of a backend to
// the engine's modules and its undoing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/framestep.h"
#include "backends/backend_table.h"
#include "backends/wiring.h"
#include "dxdraw/dxinput.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/glyphs.h"
#include "platform/headless/headless.h"
#include "platform/log.h"
#include "platform/msgbox.h"
#include "platform/utf.h"
#include "tests/envscope.h"

namespace {

using platform::headless::HeadlessBackend;

TEST(BackendTable, NamesTheBackendsAndTheEnvironmentOverridesTheDefault) {
  ASSERT_EQ(backends::BackendTable().size(), 2u);
  EXPECT_EQ(backends::BackendTable()[0].name, "sdl") << "the player's backend comes first";
  // Name lookup ignores case, so "HeadLess" finds the second entry, but it needs the whole name:
  // "sdl2" and the empty string find nothing.
  EXPECT_EQ(backends::FindBackend("HeadLess"), &backends::BackendTable()[1]);
  EXPECT_EQ(backends::FindBackend("sdl2"), nullptr);
  EXPECT_EQ(backends::FindBackend(""), nullptr);

  {
    // With VARN_BACKEND unset, the caller's default is the choice.
    EnvScope unset("VARN_BACKEND", nullptr);
    EXPECT_EQ(backends::ChosenBackendName("sdl"), "sdl");
  }
  {
    EnvScope empty("VARN_BACKEND", "");
    EXPECT_EQ(backends::ChosenBackendName("sdl"), "sdl") << "an empty variable is no choice";
  }
  {
    EnvScope chosen("VARN_BACKEND", "headless");
    EXPECT_EQ(backends::ChosenBackendName("sdl"), "headless");
    // The player's default would open a window; the override gives the headless one instead.
    auto backend = backends::CreateChosenBackend("sdl");
    EXPECT_NE(dynamic_cast<HeadlessBackend*>(backend.get()), nullptr);
  }
  {
    // An unknown override gives no backend at all, even though the default passed here is a known
    // name. The log lists the known names in table order.
    EnvScope unknown("VARN_BACKEND", "directx");
    platform::LogCapture log;
    EXPECT_EQ(backends::CreateChosenBackend("headless"), nullptr);
    EXPECT_TRUE(log.Contains(u"no backend called \"directx\" (known: sdl, headless)"))
        << platform::WideToUtf8(log.Text());
  }
}

// The SDL backend's preparation of the process: an empty compose table for Xlib's input method,
// unless the player has a compose file of their own; nothing for a headless run.
TEST(BackendTable, PreparationGivesXlibAnEmptyComposeTableUnlessThePlayerHasOne) {
  namespace fs = std::filesystem;
  // The directory is named after the process id so that separate runs do not share it. HOME points
  // here so that ~/.XCompose resolves inside it.
  const fs::path home = fs::temp_directory_path() / ("varn-compose-" + std::to_string(::getpid()));
  fs::create_directories(home);
  // Kept so HOME can be set back at the end.
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  // `after` is the expected XCOMPOSEFILE once preparation has run; nullopt means it must stay
  // unset.
  struct Case {
    const char* backend;
    const char* composeFile;  // XCOMPOSEFILE before; null: unset
    bool ownXCompose;         // ~/.XCompose exists
    std::optional<std::string> after;
  } const cases[] = {
      {"sdl", nullptr, false, "/dev/null"},
      {"sdl", "/home/p/my.compose", false, "/home/p/my.compose"},
      {"sdl", nullptr, true, std::nullopt},
      {"headless", nullptr, false, std::nullopt},
  };
  // All cases share one HOME. Each case therefore sets or clears both XCOMPOSEFILE and
  // ~/.XCompose, so it never sees what an earlier case left.
  for (const Case& c : cases) {
    EnvScope chosen("VARN_BACKEND", c.backend);
    if (c.composeFile)
      ::setenv("XCOMPOSEFILE", c.composeFile, 1);
    else
      ::unsetenv("XCOMPOSEFILE");
    if (c.ownXCompose)
      std::ofstream(home / ".XCompose") << "include \"%L\"\n";
    else
      fs::remove(home / ".XCompose");
    // The default is always "sdl"; VARN_BACKEND picks the backend, so the headless row shows that
    // the override also governs preparation.
    backends::PrepareChosenBackend("sdl");
    const char* now = std::getenv("XCOMPOSEFILE");
    // Compared as optionals, so an unset variable and an empty one count as different.
    EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.after)
        << c.backend << (c.composeFile ? " with XCOMPOSEFILE" : "") << (c.ownXCompose ? " with ~/.XCompose" : "");
  }
  ::unsetenv("XCOMPOSEFILE");
  ::setenv("HOME", oldHome.c_str(), 1);
  fs::remove_all(home);
}

// Each test gets a fresh headless backend. The frame step is reset on both sides so a window left
// in g_Frame by one test cannot reach the next.
class Wiring : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = platform::headless::CreateBackend();
    ResetFrameStep();
  }
  void TearDown() override { ResetFrameStep(); }
  std::unique_ptr<HeadlessBackend> backend;
};

TEST_F(Wiring, ConnectsTheBackendsServicesAndUndoesThem) {
  // A distinctive time, so TimeMs shows whether the backend's clock is the one answering.
  backend->vclock->SetMilliseconds(123456);
  SoundConfig sound;
  backends::WiringOptions options;
  options.sound = &sound;
  // WireBackend returns an owning handle, or null on failure; destroying the handle undoes the
  // wiring.
  auto wiring = backends::WireBackend(*backend, options);
  ASSERT_NE(wiring, nullptr);

  platform::ShowMessageBox(u"text", u"caption");
  EXPECT_EQ(backend->hboxes->Shown().size(), 1u) << "message boxes go to the backend";
  EXPECT_EQ(platform::TimeMs(), 123456u) << "the backend's clock";
  EXPECT_EQ(platform::GetGlyphSource(), backend->glyphs.get());
  EXPECT_EQ(g_Frame.window, backend->window.get()) << "the frame step's window";
  EXPECT_EQ(Sound::IsAvailable(), 1u);
  EXPECT_TRUE(backend->haudio->Started()) << "the sound layer runs on the backend's device";
  // The key is set on the backend's fake keyboard, and the input module only sees it after Update.
  backend->hinput->SetKey(platform::DIK_Z, true);
  Input::Update();
  EXPECT_TRUE(Input::IsDown(platform::DIK_Z)) << "the input module reads the backend's keyboard";

  // Dropping the handle unwires everything. The checks below show each service either falling back
  // or gone.
  wiring.reset();
  EXPECT_FALSE(backend->Installed());
  platform::ShowMessageBox(u"text", u"caption");
  // Still one, the box shown while wired.
  EXPECT_EQ(backend->hboxes->Shown().size(), 1u) << "unwired: boxes no longer reach the backend";
  EXPECT_NE(platform::TimeMs(), 123456u);
  EXPECT_THROW(platform::GetGlyphSource(), platform::MissingServiceError) << "unwired: no glyph source";
  EXPECT_EQ(g_Frame.window, nullptr);
  EXPECT_EQ(Sound::IsAvailable(), 0u);
  Input::Update();
  EXPECT_FALSE(Input::IsDown(platform::DIK_Z));
}

TEST_F(Wiring, ABackendThatOpensItsAudioDeviceOnDemandOpensItOnlyForSound) {
  // Without a ready device, wiring must ask openAudio. The lambda records each rate it is asked
  // for.
  backend->audio.reset();
  std::vector<uint32_t> opened;
  backend->openAudio = [&opened](uint32_t rate) -> std::unique_ptr<platform::AudioDevice> {
    opened.push_back(rate);
    return platform::headless::CreateNullAudioDevice();
  };
  const struct {
    const char* what;
    uint32_t enable;
    std::vector<uint32_t> opened;
  } cases[] = {
      {"sound off (-S): no device", 0, {}},
      {"sound on: the device at the configured rate", 1, {22050}},
  };
  // Each iteration wires anew, and its handle goes out of scope at the end of the iteration,
  // undoing the wiring before the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    SoundConfig sound;
    sound.enable = c.enable;
    sound.sampleRate = 22050;
    backends::WiringOptions options;
    options.sound = &sound;
    auto wiring = backends::WireBackend(*backend, options);
    ASSERT_NE(wiring, nullptr);
    EXPECT_EQ(opened, c.opened);
    // Availability follows the enable flag, 0 or 1.
    EXPECT_EQ(Sound::IsAvailable(), c.enable);
  }
}

TEST_F(Wiring, AGlyphSourceOfTheCallersAndABackendInstalledBefore) {
  // Installed by the test itself before wiring, so the wiring must not uninstall it when undone.
  backend->Install();
  auto glyphs = platform::CreateBoxGlyphSource();
  backends::WiringOptions options;
  // The caller's glyph source takes the place of the backend's own while wired.
  options.glyphs = glyphs.get();
  auto wiring = backends::WireBackend(*backend, options);
  ASSERT_NE(wiring, nullptr);
  EXPECT_EQ(platform::GetGlyphSource(), glyphs.get());
  EXPECT_EQ(Sound::IsAvailable(), 0u) << "no sound unless asked for";
  wiring.reset();
  EXPECT_EQ(platform::GetGlyphSource(), backend->glyphs.get()) << "the backend's own again";
  EXPECT_TRUE(backend->Installed()) << "installed by its owner, it stays installed";
  backend->Uninstall();
}

TEST_F(Wiring, AFailedStartDisconnectsWhatWasConnected) {
  {
    // The sound layer refuses the output format: its box, then nothing stays connected.
    backend->haudio->FailOutputFormat(platform::kAudioFail);
    SoundConfig sound;
    backends::WiringOptions options;
    options.sound = &sound;
    EXPECT_EQ(backends::WireBackend(*backend, options), nullptr);
    ASSERT_EQ(backend->hboxes->Shown().size(), 1u);
    EXPECT_EQ(backend->hboxes->Shown()[0].caption, u"DirectSound");
    EXPECT_FALSE(backend->Installed());
    EXPECT_EQ(Sound::IsAvailable(), 0u);
  }
  {
    backend->input.reset();
    // No options, so no sound. The missing input device makes the input module's start fail.
    EXPECT_EQ(backends::WireBackend(*backend), nullptr);
    // Two, because the box from the first block is still recorded on the same backend.
    ASSERT_EQ(backend->hboxes->Shown().size(), 2u);
    EXPECT_EQ(backend->hboxes->Shown()[1].caption, u"DirectInput Initialize");
    EXPECT_FALSE(backend->Installed());
    // The frame step's window, set during wiring, is cleared again by the failure.
    EXPECT_EQ(g_Frame.window, nullptr);
  }
}

}  // namespace
