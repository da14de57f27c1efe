// The least an SDL2 program does to show a 640 x 480 window: the yardstick that the window bench
// measures the game's window against, with the same settings (drawn in software, no framebuffer
// acceleration). It opens the window, fills it with one colour, shows that frame, and then waits
// for events until it is closed or sent SIGTERM. With --sound it also opens the default sound
// device, as the game does at start, and plays silence on it.
#include <SDL.h>

#include <cstring>

namespace {

void SDLCALL silence(void*, Uint8* stream, int length) {
  std::memset(stream, 0, static_cast<std::size_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
  const bool sound = argc > 1 && std::strcmp(argv[1], "--sound") == 0;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | (sound ? SDL_INIT_AUDIO : 0)) != 0) {
    SDL_Log("SDL_Init: %s", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  if (window == nullptr) {
    SDL_Log("SDL_CreateWindow: %s", SDL_GetError());
    return 1;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    SDL_Log("SDL_GetWindowSurface: %s", SDL_GetError());
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 170));
  SDL_UpdateWindowSurface(window);
  if (sound) {
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = silence;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
      SDL_Log("SDL_OpenAudioDevice: %s", SDL_GetError());
      return 1;
    }
    SDL_PauseAudioDevice(device, 0);
  }
  // SDL's own handler turns SIGTERM into SDL_QUIT.
  SDL_Event event;
  while (SDL_WaitEvent(&event) == 1 && event.type != SDL_QUIT) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      SDL_UpdateWindowSurface(window);
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
