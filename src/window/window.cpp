#include "window/window.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/run_error.h"
#include "posix/write_all.h"
#include "render/picture.h"
#include "screen/text_screen.h"
#include "window/event_wait.h"
#include "window/handover.h"
#include "window/key_mapper.h"
#include "window/layout.h"
#include "window/painter.h"
#include "window/x_connection.h"

namespace vellora::window {

namespace {

constexpr const char* kTitle = "Vellora";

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

// How many of the display's pixels each unit of the window's size holds.
double pixelsPerUnit(SDL_Window* window) {
  int width = 0;
  int height = 0;
  int pixel_width = 0;
  int pixel_height = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_GetWindowSizeInPixels(window, &pixel_width, &pixel_height);
  return width > 0 && pixel_width > 0 ? static_cast<double>(pixel_width) / width : 1.0;
}

}  // namespace

// The window's life, on the main thread: made, shown, painted, closed.
struct Window::Impl final : EventHandler {
  Impl(const FrontEndSettings& settings_in, std::unique_ptr<BellSound> bell)
      : settings(settings_in), bell_sound(std::move(bell)) {}

  void hangUp();
  void serveWithoutEvents();

  // EventHandler.
  void handle(const SDL_Event& event) override;
  void woken() override;
  bool finished() override { return handover.finished(); }
  int msUntilDue() override { return bell_sound->msUntilDone(); }
  void timeUp() override { bell_sound->closeIfDone(); }
  void eventsFailed() override { serveWithoutEvents(); }
  void displayLost() override;
  void sayDisplayLost();
  void untilAnswered(void (*call)(SDL_Window*));

  void keyDown(const SDL_KeyboardEvent& key);
  void show(const ScreenSnapshot& screen);
  void repaint();
  bool createWindow();
  bool fail(const char* what);
  void settle();
  void hideWindow();
  void destroyWindow();
  void toggleFullscreen();

  const FrontEndSettings settings;
  // Made once SDL's video is up, before any other thread starts.
  std::optional<EventWait> events;
  // Shared by the game thread, the signal watcher and the main thread.
  Handover handover{[this] { return events && events->wake(); }};
  std::atomic<bool> shown{false};

  // The main thread's.
  SDL_Window* window = nullptr;
  std::unique_ptr<Painter> painter;
  WindowSize minimum_size;
  KeyMapper key_mapper;
  bool settled = false;  // the window has shown its first picture and been settled
  bool hung_up = false;
  std::unique_ptr<BellSound> bell_sound;
  // The run's own stop, for the close button: set by run() on the main thread.
  StopEverything stop_everything;
};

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

// SDL's event queue failed: nothing more can be shown or read. The game is stopped, and whatever
// it still asks of the window is done on its own thread.
void Window::Impl::serveWithoutEvents() {
  hangUp();
  handover.serveNoMore();
}

// The X server went away (it was shut down, or the connection to it broke): as the close button
// does, this hangs the program up, after one line that says why. Nothing can be shown any more.
void Window::Impl::displayLost() {
  sayDisplayLost();
  serveWithoutEvents();
}

void Window::Impl::sayDisplayLost() {
  const char* name = std::getenv("DISPLAY");
  writeAll(STDERR_FILENO,
           "vellora: the display " + std::string(name != nullptr ? name : "") + " went away\n");
}

// Runs one of SDL's calls that wait for the display's answer (the window mapped, unmapped), unless
// the display has gone already. A display lost during the wait leaves this thread in it for good,
// so the program ends there, with the status a lost display gives (a hang-up), or that of the stop
// asked for before. Nothing else is left to close then: the window has no terminal to give back,
// and the server's side of it is gone.
void Window::Impl::untilAnswered(void (*call)(SDL_Window*)) {
  if (xConnectionLost()) {
    return;
  }
  const EndIfLostMeanwhile ends([this] {
    sayDisplayLost();
    const int signal_number = handover.stopSignal();
    ::_exit(128 + (signal_number != 0 ? signal_number : SIGHUP));
  });
  call(window);
}

void Window::Impl::woken() {
  const Handover::Taken taken = handover.take();
  if (taken.screen) {
    show(*taken.screen);
  }
  if (taken.ring && window != nullptr) {
    bell_sound->ring();
  }
}

void Window::Impl::show(const ScreenSnapshot& screen) {
  if (window == nullptr || painter == nullptr) {
    return;
  }
  painter->show(screen);
  if (!settled) {
    settle();
  }
}

// Before its first picture a new window stays as the display made it: a black frame first would
// only put the picture off.
void Window::Impl::repaint() {
  if (window != nullptr && settled) {
    painter->repaint();
  }
}

void Window::Impl::handle(const SDL_Event& event) {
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
          repaint();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
      if (window != nullptr) {
        keyDown(event.key);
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

void Window::Impl::keyDown(const SDL_KeyboardEvent& key) {
  // The text a press typed is queued right after its key event: both are one press.
  SDL_Event text{};
  const bool typed = SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                     text.type == SDL_TEXTINPUT &&
                     SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1;
  const KeyMapper::Mapped mapped =
      key_mapper.keyDown(key.keysym, key.repeat != 0, typed ? text.text.text : "");
  if (mapped.toggle_fullscreen && key.repeat == 0) {
    toggleFullscreen();
  }
  for (const Key pressed : mapped.keys) {
    handover.pushKey(pressed);
  }
}

bool Window::Impl::createWindow() {
  if (window != nullptr) {
    return true;
  }
  SDL_Rect usable{0, 0, kPictureWidth, kPictureHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  WindowSize size = windowSizeFor(openingScale(settings.scale, usable.w, usable.h, 1.0), 1.0);
  // Made hidden, so that it appears at its size in pixels.
  window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    return fail("no window can be made");
  }
  // On a scaled desktop the scale is chosen in the display's pixels, and the window's size follows.
  const double ratio = pixelsPerUnit(window);
  if (ratio != 1.0) {
    size = windowSizeFor(openingScale(settings.scale, usable.w, usable.h, ratio), ratio);
    SDL_SetWindowSize(window, size.width, size.height);
  }
  minimum_size = windowSizeFor(1, ratio);
  painter = Painter::forWindow(window);
  if (painter == nullptr) {
    return fail("the window cannot be drawn");
  }
  if (!events->watch(window)) {
    return fail("the window's events cannot be watched");
  }
  SDL_StartTextInput();
  untilAnswered(SDL_ShowWindow);
  // Nothing is drawn until the first screen comes; what the window still needs then waits for it
  // (settle).
  settled = false;
  shown.store(true);
  return true;
}

// Says why, in SDL's words, and leaves no window behind.
bool Window::Impl::fail(const char* what) {
  writeAll(STDERR_FILENO, std::string("vellora: ") + what + ": " + SDL_GetError() + "\n");
  painter.reset();
  if (window != nullptr) {
    untilAnswered(SDL_DestroyWindow);
    window = nullptr;
  }
  return false;
}

// What a new window needs once its first picture is up. Each of these waits for the display's
// answers, so before that picture they would hold it up.
void Window::Impl::settle() {
  settled = true;
  events->firstPictureShown();
  SDL_SetWindowMinimumSize(window, minimum_size.width, minimum_size.height);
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
  if (settled) {
    painter->blank();
  }
  shown.store(false);
  untilAnswered(SDL_HideWindow);
}

void Window::Impl::destroyWindow() {
  if (window != nullptr) {
    events->unwatch();
    // SDL waits for a lost server's answer to a destroyed window: the window is only forgotten.
    if (!xConnectionLost()) {
      painter.reset();
      untilAnswered(SDL_DestroyWindow);
    }
    window = nullptr;
  }
}

void Window::Impl::toggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

Window::Window(const FrontEndSettings& settings, std::unique_ptr<BellSound> bell)
    : impl_(std::make_unique<Impl>(settings, std::move(bell))) {
  // The program handles its own signals, draws into the window's own memory where the display
  // offers it (mapping Mesa's drivers costs more time and memory than the whole game), and lets
  // the screen saver run: nothing here moves.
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
  try {
    impl_->events.emplace();
  } catch (...) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw;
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
  if (!xConnectionLost()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(0) == 0) {
      SDL_Quit();
    }
  }
}

void Window::openDisplay(std::source_location where) {
  bool made = false;
  impl_->handover.onMainThread([&] { made = impl_->createWindow(); });
  if (!made) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
}

void Window::draw(const TextScreen& screen) {
  if (!impl_->shown.load()) {
    return;
  }
  const ScreenSnapshot snapshot = ScreenSnapshot::of(screen);
  if (!impl_->handover.present(snapshot)) {
    impl_->show(snapshot);  // no event loop: this thread is the one that draws
  }
}

void Window::ringBell() {
  impl_->handover.ringBell();
}

void Window::waitForKeys() {
  for (const Key& key : impl_->handover.waitKeys()) {
    addKey(key);
  }
}

void Window::pollKeys() {
  for (const Key& key : impl_->handover.takeKeys()) {
    addKey(key);
  }
}

void Window::discardPending() {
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
  impl_->events->run(*impl_);
  game_thread.join();
  impl_->handover.stopServing();
  if (failure) {
    std::rethrow_exception(failure);
  }
  return status;
}

}  // namespace vellora::window
