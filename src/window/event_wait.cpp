#include "window/event_wait.h"

#include <SDL.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "front_end/startup_error.h"
#include "window/x_connection.h"

namespace vellora::window {

EventWait::EventWait() {
  const char* driver = SDL_GetCurrentVideoDriver();
  waits_in_poll_ = driver != nullptr && std::strcmp(driver, "x11") == 0;
  wake_event_ = SDL_RegisterEvents(1);
  if (wake_event_ == static_cast<Uint32>(-1)) {
    throw StartupError("vellora: no window can be opened: SDL has no event type left");
  }
}

bool EventWait::wake() {
  if (waits_in_poll_) {
    wake_pipe_.wake();
    return true;
  }
  SDL_Event event;
  SDL_zero(event);
  event.type = wake_event_;
  return SDL_PushEvent(&event) == 1;
}

bool EventWait::watch(SDL_Window* window) {
  if (waits_in_poll_) {
    x_fd_ = xConnectionFd(window);
    if (x_fd_ < 0) {
      return false;
    }
    catchXConnectionLoss(window);
  }
  first_events_held_ = true;
  return true;
}

void EventWait::unwatch() {
  x_fd_ = -1;
  first_events_held_ = false;
}

void EventWait::run(EventHandler& handler) {
  if (waits_in_poll_) {
    waitInPoll(handler);
  } else {
    waitInSdl(handler);
  }
}

void EventWait::dispatch(EventHandler& handler, const SDL_Event& event) {
  if (event.type == wake_event_) {
    handler.woken();
  } else {
    handler.handle(event);
  }
}

void EventWait::waitInSdl(EventHandler& handler) {
  for (;;) {
    SDL_Event event;
    // The loop sleeps until something happens, or until the handler's own time.
    const int due_ms = handler.msUntilDue();
    const int got = due_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, due_ms);
    if (got == 0 && due_ms < 0) {
      handler.eventsFailed();
      return;
    }
    if (got != 0) {
      dispatch(handler, event);
    }
    handler.timeUp();
    if (handler.finished()) {
      return;
    }
  }
}

// Takes SDL's events until there are none, then sleeps in poll() on the X connection and the wake
// pipe, with the handler's time as the only timeout.
void EventWait::waitInPoll(EventHandler& handler) {
  for (;;) {
    if (!first_events_held_) {
      takeEvents(handler);
    }
    handler.timeUp();
    if (xConnectionLost()) {
      handler.displayLost();
      return;
    }
    if (handler.finished()) {
      return;
    }
    std::array<pollfd, 2> fds{{{wake_pipe_.readFd(), POLLIN, 0}, {x_fd_, POLLIN, 0}}};
    // Before the window exists there is nothing on the X connection to wait for.
    const nfds_t count = x_fd_ >= 0 ? 2 : 1;
    if (::poll(fds.data(), count, handler.msUntilDue()) < 0) {
      if (errno == EINTR) {
        continue;
      }
      handler.eventsFailed();
      return;
    }
    if (count == 2 && fds[1].revents != 0) {
      first_events_held_ = false;
    }
    if (fds[0].revents != 0) {
      // Drained before the wake is served: a wake-up posted after woken() has looked is never lost.
      wake_pipe_.drain();
      handler.woken();
    }
    if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      // The X server has gone; the events it sent before are still handled.
      takeEvents(handler);
      handler.displayLost();
      return;
    }
  }
}

// Handles every event SDL has. A pass of SDL_PollEvent first reads all the X server has sent into
// SDL's queue and sends every request made so far. Handling an event can draw, and drawing reads
// the server's replies and any events that came before them into Xlib's own queue, where poll()
// cannot see them: so passes go on until one finds nothing.
void EventWait::takeEvents(EventHandler& handler) {
  for (bool took = true; took;) {
    took = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
      dispatch(handler, event);
      took = true;
    }
  }
}

}  // namespace vellora::window
