#include "window/window.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "core/run_error.h"
#include "screen/text_screen.h"
#include "posix/wake_pipe.h"
#include "posix/write_all.h"
#include "render/picture.h"
#include "window/handover.h"
#include "window/key_mapper.h"
#include "window/layout.h"
#include "window/x_connection.h"

namespace vellora::window {

namespace {

constexpr const char* kTitle = "Vellora";

// The colours of the palette in the surface's pixel format.
std::array<Uint32, 16> mapPalette(const SDL_PixelFormat* format) {
  std::array<Uint32, 16> mapped{};
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const std::uint32_t rgb = kPalette[i];
    mapped[i] = SDL_MapRGB(format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                           static_cast<Uint8>(rgb));
  }
  return mapped;
}

// The picture is taken a line at a time, straight into the surface: the surface is the only copy
// of it that is kept.
template <class PixelType>
void drawRows(const ScreenSnapshot& screen, const std::array<Uint32, 16>& colours, SDL_Surface* surface,
              const PictureLayout& layout) {
  const int scale = layout.scale;
  // The part of the scaled picture that lies inside the surface.
  const int first_x = std::max(0, -layout.x);
  const int last_x = std::min(kPictureWidth * scale, surface->w - layout.x);
  const int first_y = std::max(0, -layout.y);
  const int last_y = std::min(kPictureHeight * scale, surface->h - layout.y);
  auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
  PictureLine line;
  for (int y = first_y; y < last_y; ++y) {
    auto* row =
        reinterpret_cast<PixelType*>(pixels + static_cast<std::ptrdiff_t>(layout.y + y) * surface->pitch) +
        layout.x;
    if (y > first_y && y % scale != 0) {
      // The same picture row as the line above.
      std::memcpy(
          row + first_x,
          reinterpret_cast<PixelType*>(reinterpret_cast<std::uint8_t*>(row) - surface->pitch) + first_x,
          static_cast<std::size_t>(last_x - first_x) * sizeof(PixelType));
      continue;
    }
    renderLine(screen, y / scale, line);
    const std::uint8_t* source = line.data();
    if (scale == 1) {
      for (int x = first_x; x < last_x; ++x) {
        row[x] = static_cast<PixelType>(colours[source[x] & 15]);
      }
      continue;
    }
    // Each picture pixel `scale` times, without a division per window pixel; the first one may be
    // cut by the surface's edge.
    PixelType* out = row + first_x;
    PixelType* const end = row + last_x;
    int source_x = first_x / scale;
    std::ptrdiff_t repeat = scale - first_x % scale;
    while (out < end) {
      const auto colour = static_cast<PixelType>(colours[source[source_x++] & 15]);
      for (std::ptrdiff_t i = std::min(repeat, end - out); i > 0; --i) {
        *out++ = colour;
      }
      repeat = scale;
    }
  }
}

// The surface around the scaled picture, which drawRows leaves alone.
void fillAround(SDL_Surface* surface, const PictureLayout& layout, Uint32 colour) {
  const int width = kPictureWidth * layout.scale;
  const int height = kPictureHeight * layout.scale;
  const int below = layout.y + height;
  const int right = layout.x + width;
  const std::array<SDL_Rect, 4> around{{{0, 0, surface->w, layout.y},
                                        {0, below, surface->w, surface->h - below},
                                        {0, layout.y, layout.x, height},
                                        {right, layout.y, surface->w - right, height}}};
  for (const SDL_Rect& rect : around) {
    if (rect.w > 0 && rect.h > 0) {
      SDL_FillRect(surface, &rect, colour);
    }
  }
}

// Any other pixel size, one scaled pixel at a time: slow, but such displays are rare.
void drawRects(const ScreenSnapshot& screen, const std::array<Uint32, 16>& colours, SDL_Surface* surface,
               const PictureLayout& layout) {
  PictureLine line;
  for (int y = 0; y < kPictureHeight; ++y) {
    renderLine(screen, y, line);
    for (int x = 0; x < kPictureWidth; ++x) {
      const SDL_Rect rect{layout.x + x * layout.scale, layout.y + y * layout.scale, layout.scale,
                          layout.scale};
      SDL_FillRect(surface, &rect, colours[line[static_cast<std::size_t>(x)] & 15]);
    }
  }
}

// The displays a window can be opened on: X11 when DISPLAY names one, Wayland when WAYLAND_DISPLAY
// does. Left to itself SDL would fall back to drawing into memory that nobody sees.
std::string displayDrivers(std::string& named) {
  std::string drivers;
  for (const auto& [variable, driver] :
       {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      drivers += (drivers.empty() ? "" : ",") + std::string(driver);
      named += (named.empty() ? "" : ", ") + std::string(variable) + "=" + value;
    }
  }
  return drivers;
}

}  // namespace

struct Window::Impl {
  Impl(const FrontEndSettings& settings_in, std::unique_ptr<BellSound> bell)
      : settings(settings_in), bell_sound(std::move(bell)) {}

  // Wakes the event loop, wherever it sleeps (see waits_in_poll).
  bool postWake();
  void hangUp();

  // The main thread's side.
  void eventLoop();
  void waitInSdl();
  void waitInPoll();
  void takeEvents();
  void serveWithoutEvents();
  void loseDisplay();
  void handle(const SDL_Event& event);
  void takeWake();
  void show(const ScreenSnapshot& screen);
  bool createWindow();
  void hideWindow();
  void destroyWindow();
  void draw();
  void settle();
  void toggleFullscreen();

  const FrontEndSettings settings;
  Uint32 wake_event = 0;
  bool video_started = false;
  // Where the event loop sleeps, decided before any other thread starts: in poll() on the X
  // connection and on wake_pipe, which the other threads write to (X11), or in SDL_WaitEvent, which
  // they wake with an event of wake_event's type (any other display).
  bool waits_in_poll = false;
  WakePipe wake_pipe;
  // Shared by the game thread, the signal watcher and the main thread.
  Handover handover{[this] { return postWake(); }};
  std::atomic<bool> shown{false};

  // The game thread's: the screen revision last handed over.
  std::uint64_t presented_revision = std::numeric_limits<std::uint64_t>::max();

  // The main thread's.
  SDL_Window* window = nullptr;
  int x_fd = -1;  // the window's X connection, while it is waited on
  KeyMapper key_mapper;
  // The screen the window shows, drawn again whenever the window needs it.
  ScreenSnapshot picture_screen;
  bool has_picture = false;
  bool settled = false;  // the window has shown its first picture and been settled
  bool first_events_held = false;
  std::uint64_t drawn_revision = std::numeric_limits<std::uint64_t>::max();
  bool hung_up = false;
  std::unique_ptr<BellSound> bell_sound;
  // The run's own stop, for the close button: set by run() on the main thread.
  StopEverything stop_everything;
};

bool Window::Impl::postWake() {
  if (waits_in_poll) {
    wake_pipe.wake();
    return true;
  }
  SDL_Event event;
  SDL_zero(event);
  event.type = wake_event;
  return SDL_PushEvent(&event) == 1;
}

// The window's close button: the program ends as it does when its terminal hangs up. The hang-up
// goes to the whole run, so that everything that waits (the tones, redirected input) stops.
void Window::Impl::hangUp() {
  if (hung_up) {
    return;
  }
  hung_up = true;
  handover.requestStop(SIGHUP);
  if (stop_everything) {
    stop_everything(SIGHUP);
  }
}

void Window::Impl::eventLoop() {
  if (waits_in_poll) {
    waitInPoll();
  } else {
    waitInSdl();
  }
}

void Window::Impl::waitInSdl() {
  for (;;) {
    SDL_Event event;
    // The loop sleeps until something happens; only a ringing bell gives it a time to wake at.
    const int bell_ms = bell_sound->msUntilDone();
    const int got = bell_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, bell_ms);
    if (got == 0) {
      if (bell_ms < 0) {
        serveWithoutEvents();
        return;
      }
      bell_sound->closeIfDone();
      continue;
    }
    handle(event);
    bell_sound->closeIfDone();
    if (handover.finished()) {
      return;
    }
  }
}

// SDL_WaitEvent on X11 wakes by sending an X event to the window from a second connection to the
// server, and may send one when no wait needs it. Requests on two connections keep no order at the
// server: a wake-up sent before the window was destroyed can reach it after, and Xlib ends the
// program for that error. This loop never waits inside SDL, so SDL has nobody to wake: it takes
// SDL's events until there are none, then sleeps in poll() on the X connection and the wake pipe,
// with the ringing bell's time left as the only timeout.
void Window::Impl::waitInPoll() {
  for (;;) {
    // A new window's first events (its mapping, exposure and focus) ask the X server for more, so
    // they wait until its first picture is up, unless the server sends something new first.
    if (window == nullptr || !first_events_held) {
      takeEvents();
    }
    bell_sound->closeIfDone();
    if (xConnectionLost()) {
      loseDisplay();
      return;
    }
    if (handover.finished()) {
      return;
    }
    std::array<pollfd, 2> fds{{{wake_pipe.readFd(), POLLIN, 0}, {x_fd, POLLIN, 0}}};
    // Before the window exists there is nothing on the X connection to wait for.
    const nfds_t count = x_fd >= 0 ? 2 : 1;
    if (::poll(fds.data(), count, bell_sound->msUntilDone()) < 0) {
      if (errno == EINTR) {
        continue;
      }
      serveWithoutEvents();
      return;
    }
    if (count == 2 && fds[1].revents != 0) {
      first_events_held = false;
    }
    if (fds[0].revents != 0) {
      // Drained before the wake is taken: a wake-up posted after takeWake has looked is never lost.
      wake_pipe.drain();
      takeWake();
    }
    if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      // The X server has gone; the events it sent before are still handled.
      takeEvents();
      loseDisplay();
      return;
    }
  }
}

// Handles every event SDL has. A pass of SDL_PollEvent first reads all the X server has sent into
// SDL's queue and sends every request made so far. Handling an event can draw, and drawing reads
// the server's replies and any events that came before them into Xlib's own queue, where poll()
// cannot see them: so passes go on until one finds nothing.
void Window::Impl::takeEvents() {
  for (bool took = true; took;) {
    took = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
      handle(event);
      took = true;
    }
  }
}

// SDL's event queue failed: nothing more can be shown or read. The game is stopped, and whatever
// it still asks of the window is done on its own thread.
void Window::Impl::serveWithoutEvents() {
  hangUp();
  handover.serveNoMore();
}

// The X server went away (it was shut down, or the connection to it broke): as the close button
// does, this hangs the program up, after one line that says why. Nothing can be shown any more.
void Window::Impl::loseDisplay() {
  const char* name = std::getenv("DISPLAY");
  writeAll(STDERR_FILENO,
           "vellora: the display " + std::string(name != nullptr ? name : "") + " went away\n");
  serveWithoutEvents();
}

void Window::Impl::takeWake() {
  const Handover::Taken taken = handover.take();
  if (taken.screen) {
    show(*taken.screen);
  }
  if (taken.ring && window != nullptr) {
    bell_sound->ring();
  }
}

void Window::Impl::show(const ScreenSnapshot& screen) {
  if (window != nullptr && screen.revision != drawn_revision) {
    picture_screen = screen;
    has_picture = true;
    drawn_revision = screen.revision;
    draw();
  }
}

void Window::Impl::handle(const SDL_Event& event) {
  if (event.type == wake_event) {
    takeWake();
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      hangUp();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          hangUp();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          draw();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (window != nullptr) {
        // The text a press typed is queued right after its key event: both are one press.
        SDL_Event text{};
        const bool typed = SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                           text.type == SDL_TEXTINPUT &&
                           SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1;
        const KeyMapper::Mapped mapped =
            key_mapper.keyDown(event.key.keysym, event.key.repeat != 0, typed ? text.text.text : "");
        if (mapped.toggle_fullscreen && event.key.repeat == 0) {
          toggleFullscreen();
        }
        for (const Key key : mapped.keys) {
          handover.pushKey(key);
        }
      }
      break;
    case SDL_KEYUP:
      if (window != nullptr) {
        if (const auto key = key_mapper.keyUp(event.key.keysym)) {
          handover.pushKey(*key);
        }
      }
      break;
    case SDL_TEXTINPUT:
      if (window != nullptr) {
        for (const Key key : KeyMapper::text(event.text.text)) {
          handover.pushKey(key);
        }
      }
      break;
    default:
      break;
  }
}

bool Window::Impl::createWindow() {
  if (window != nullptr) {
    return true;
  }
  int scale = settings.scale;
  if (scale <= 0) {
    SDL_Rect usable{0, 0, kPictureWidth, kPictureHeight};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = largestScale(usable.w, usable.h);
  }
  window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kPictureWidth * scale,
                            kPictureHeight * scale, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    return false;
  }
  if (waits_in_poll) {
    x_fd = xConnectionFd(window);
    if (x_fd < 0) {
      SDL_DestroyWindow(window);
      window = nullptr;
      return false;
    }
    catchXConnectionLoss(window);
  }
  SDL_StartTextInput();
  SDL_ShowWindow(window);
  // Nothing is drawn until the first screen comes; what the window still needs then waits for it
  // (settle).
  has_picture = false;
  settled = false;
  first_events_held = true;
  drawn_revision = std::numeric_limits<std::uint64_t>::max();
  shown.store(true);
  return true;
}

// What a new window needs once its first picture is up. Each of these waits for the X server's
// answers, so before that picture they would hold it up.
void Window::Impl::settle() {
  settled = true;
  first_events_held = false;
  SDL_SetWindowMinimumSize(window, kPictureWidth, kPictureHeight);
  // A new window is where the player types; without a window manager nobody else would give it
  // the keyboard.
  SDL_SetWindowInputFocus(window);
}

// The window closes for the player: blanked, as setting the display mode found at start blanks the
// picture, then taken off the screen. It is destroyed only once no other thread can post an event
// any more (destroyWindow): a loop that sleeps in SDL_WaitEvent is woken by an event SDL sends to
// the window, which must still be there when it arrives.
void Window::Impl::hideWindow() {
  bell_sound->close();
  if (window == nullptr || !shown.load()) {
    return;
  }
  if (xConnectionLost()) {
    shown.store(false);  // nothing is left to blank
    return;
  }
  has_picture = false;
  draw();
  shown.store(false);
  SDL_HideWindow(window);
}

void Window::Impl::destroyWindow() {
  if (window != nullptr) {
    // SDL waits for a lost server's answer to a destroyed window: the window is only forgotten.
    if (!xConnectionLost()) {
      SDL_DestroyWindow(window);
    }
    window = nullptr;
    x_fd = -1;
  }
}

void Window::Impl::draw() {
  // Before its first picture a new window stays as the X server made it: a black frame first
  // would only put the picture off.
  if (window == nullptr || (!settled && !has_picture)) {
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    return;
  }
  const std::array<Uint32, 16> colours = mapPalette(surface->format);
  const PictureLayout layout = layoutIn(surface->w, surface->h);
  const int bytes_per_pixel = surface->format->BytesPerPixel;
  const bool by_rows = has_picture && (bytes_per_pixel == 4 || bytes_per_pixel == 2);
  // Each pixel is written once: the picture's rows cover their part.
  if (by_rows) {
    fillAround(surface, layout, colours[0]);
  } else {
    SDL_FillRect(surface, nullptr, colours[0]);
  }
  if (has_picture) {
    if (!by_rows) {
      drawRects(picture_screen, colours, surface, layout);
    } else if (!SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0) {
      if (bytes_per_pixel == 4) {
        drawRows<Uint32>(picture_screen, colours, surface, layout);
      } else {
        drawRows<Uint16>(picture_screen, colours, surface, layout);
      }
      if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
      }
    }
  }
  SDL_UpdateWindowSurface(window);
  if (!settled) {
    settle();
  }
}

void Window::Impl::toggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

Window::Window(const FrontEndSettings& settings, std::unique_ptr<BellSound> bell)
    : impl_(std::make_unique<Impl>(settings, std::move(bell))) {
  // The program handles its own signals, draws without a GPU (mapping Mesa's drivers costs more
  // time and memory than the whole game), and lets the screen saver run: nothing here moves.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SDL_VIDEODRIVER, when the user sets it, still decides.
  std::string named;
  const std::string drivers = displayDrivers(named);
  if (drivers.empty() && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    throw StartupError("vellora: no window can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw StartupError("vellora: no window can be opened" + (named.empty() ? "" : " (" + named + ")") + ": " +
                       SDL_GetError());
  }
  impl_->video_started = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  impl_->waits_in_poll = driver != nullptr && std::strcmp(driver, "x11") == 0;
  impl_->wake_event = SDL_RegisterEvents(1);
  if (impl_->wake_event == static_cast<Uint32>(-1)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw StartupError("vellora: no window can be opened: SDL has no event type left");
  }
  // Only the keyboard and the window's own events wake the loop.
  for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                            SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION, SDL_KEYMAPCHANGED}) {
    SDL_EventState(type, SDL_IGNORE);
  }
}

Window::~Window() {
  // On the main thread, once the game, the signal watcher and the sound have ended.
  close();
  impl_->destroyWindow();
  // On a lost X server, closing SDL's other connections to it would only end in Xlib's exit.
  if (impl_->video_started && !xConnectionLost()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(0) == 0) {
      SDL_Quit();
    }
  }
}

void Window::open(std::source_location where) {
  bool made = false;
  impl_->handover.onMainThread([&] { made = impl_->createWindow(); });
  if (!made) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
}

void Window::present(const TextScreen& screen) {
  if (!impl_->shown.load() || screen.revision() == impl_->presented_revision) {
    return;
  }
  impl_->presented_revision = screen.revision();
  const ScreenSnapshot snapshot = ScreenSnapshot::of(screen);
  if (!impl_->handover.present(snapshot)) {
    impl_->show(snapshot);  // no event loop: this thread is the one that draws
  }
}

void Window::bell() {
  impl_->handover.ringBell();
}

Key Window::waitKey() {
  return impl_->handover.waitKey();
}

bool Window::keyWaiting() {
  return impl_->handover.keyWaiting();
}

void Window::discardTypeahead() {
  impl_->handover.discardTypeahead();
}

bool Window::isOpen() const {
  return impl_->shown.load();
}

void Window::close() {
  impl_->handover.onMainThread([this] { impl_->hideWindow(); });
}

void Window::requestStop(int signal_number) {
  impl_->handover.requestStop(signal_number);
}

int Window::run(const std::function<int()>& game, const StopEverything& stop) {
  impl_->stop_everything = stop;
  impl_->handover.startServing();
  int status = 0;
  std::exception_ptr failure;
  std::thread game_thread([&] {
    try {
      status = game();
    } catch (...) {
      failure = std::current_exception();
    }
    impl_->handover.gameOver();
    // SDL keeps per-thread error state that only this call frees for a thread it did not start.
    SDL_TLSCleanup();
  });
  impl_->eventLoop();
  game_thread.join();
  impl_->handover.stopServing();
  if (failure) {
    std::rethrow_exception(failure);
  }
  return status;
}

}  // namespace vellora::window
