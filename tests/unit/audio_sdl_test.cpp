#include "audio_sdl/audio_sdl.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace vellora::sdl_audio {
namespace {

// SDL is shared with a window, so the sound output may end only the subsystem it started, and SDL
// as a whole only when nothing else uses it. (Ending the audio twice would also end the events a
// second time, under the window's feet.)
TEST(AudioSdl, EndsOnlyItsOwnPartOfSdl) {
  struct Case {
    const char* name;
    Uint32 held_by_another_user;
  };
  const Case cases[] = {{"beside a window's events", SDL_INIT_EVENTS}, {"alone", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No device: the output starts SDL's audio, finds only the pretend driver and ends it again.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (c.held_by_another_user != 0) {
      ASSERT_EQ(SDL_InitSubSystem(c.held_by_another_user), 0) << SDL_GetError();
    }
    {
      TonePlayer player;
      const auto output = startSdlToneOutput(player);
      player.playTone(1000, 0.1f);  // the silent clock plays it
      player.beep();
    }
    EXPECT_EQ(SDL_WasInit(0), c.held_by_another_user);
    if (c.held_by_another_user != 0) {
      SDL_QuitSubSystem(c.held_by_another_user);
      SDL_Quit();
    }
  }
}

}  // namespace
}  // namespace vellora::sdl_audio
