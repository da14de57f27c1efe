// The least an SDL2 program does to show a 640 x 480 window: the yardstick that the window bench
// measures the game's window against, with the same settings (drawn into the window's own surface,
// no framebuffer acceleration). It opens the window, fills it with one colour, shows that frame,
// and then waits for events until it is closed or sent SIGTERM.
//
//   vellora_minimal_window [--sound] [--echo] [--scale N] [--renderer]
//
// --sound also opens the default sound device, once that frame is shown, as the game opens its own
// (the sound server's rate, 32-bit floats, one channel, 512 frames), and plays silence on it.
// --echo fills a cell, where the game echoes the first key of its bet, with the next of two colours
// on every key pressed, and presents the window. --scale N makes the window and the cell N times the
// size. --renderer shows the pixels through a streaming texture of an SDL renderer instead, for a
// display that offers no window surface (Wayland).
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "echo_cell.h"

namespace {

void SDLCALL silence(void*, Uint8* stream, int length) {
  std::memset(stream, 0, static_cast<std::size_t>(length));
}

struct Options {
  bool sound = false;
  bool echo = false;
  bool renderer = false;
  int scale = 1;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sound") == 0) {
      options.sound = true;
    } else if (std::strcmp(argv[i], "--echo") == 0) {
      options.echo = true;
    } else if (std::strcmp(argv[i], "--renderer") == 0) {
      options.renderer = true;
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      options.scale = std::max(1, std::atoi(argv[++i]));
    }
  }
  return options;
}

// The window's picture: its surface, or, where the display offers none, a streaming texture that a
// renderer shows, as SDL shows pixels there.
class Picture {
 public:
  Picture(SDL_Window* window, bool renderer) : window_(window) {
    if (!renderer) {
      surface_ = SDL_GetWindowSurface(window);
      return;
    }
    renderer_ = SDL_CreateRenderer(window, -1, 0);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (renderer_ != nullptr) {
      texture_ =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
      surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    }
  }
  bool ok() const { return surface_ != nullptr && (renderer_ == nullptr || texture_ != nullptr); }
  void fill(const SDL_Rect* rect, Uint8 r, Uint8 g, Uint8 b) {
    SDL_FillRect(surface_, rect, SDL_MapRGB(surface_->format, r, g, b));
  }
  void present() {
    if (renderer_ == nullptr) {
      SDL_UpdateWindowSurface(window_);
      return;
    }
    SDL_UpdateTexture(texture_, nullptr, surface_->pixels, surface_->pitch);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Log("SDL_Init: %s", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        640 * options.scale, 480 * options.scale, 0);
  if (window == nullptr) {
    SDL_Log("SDL_CreateWindow: %s", SDL_GetError());
    return 1;
  }
  Picture picture(window, options.renderer);
  if (!picture.ok()) {
    SDL_Log("no picture: %s", SDL_GetError());
    return 1;
  }
  picture.fill(nullptr, 0, 0, 170);
  picture.present();
  // The game starts its sound on a thread of its own, beside its window: here it starts after the
  // first frame, so that neither waits for the sound server before its window shows.
  if (options.sound) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      SDL_Log("SDL_InitSubSystem: %s", SDL_GetError());
    }
    SDL_AudioSpec preferred;
    SDL_zero(preferred);
    char* name = nullptr;
    const int rate =
        SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0 && preferred.freq > 0 ? preferred.freq : 48000;
    SDL_free(name);
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    wanted.callback = silence;
    SDL_AudioSpec obtained;
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    // Without one the window goes on silent, as the game does.
    if (device == 0) {
      SDL_Log("SDL_OpenAudioDevice: %s", SDL_GetError());
    } else {
      SDL_PauseAudioDevice(device, 0);
    }
  }
  const SDL_Rect cell{(kEchoColumn - 1) * kCellWidth * options.scale,
                      (kEchoRow - 1) * kCellHeight * options.scale, kCellWidth * options.scale,
                      kCellHeight * options.scale};
  bool lit = false;
  // SDL's own handler turns SIGTERM into SDL_QUIT.
  SDL_Event event;
  while (SDL_WaitEvent(&event) == 1 && event.type != SDL_QUIT) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      picture.present();
    } else if (options.echo && event.type == SDL_KEYDOWN) {
      lit = !lit;
      picture.fill(&cell, lit ? 255 : 0, lit ? 255 : 0, lit ? 255 : 170);
      picture.present();
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
