#pragma once

#include <SDL_events.h>

#include "posix/wake_pipe.h"

struct SDL_Window;

namespace vellora::window {

// What the window's event loop serves, on the main thread.
class EventHandler {
 public:
  virtual ~EventHandler() = default;
  // One of SDL's events.
  virtual void handle(const SDL_Event& event) = 0;
  // Another thread woke the loop (EventWait::wake).
  virtual void woken() = 0;
  // The loop ends once this is true.
  virtual bool finished() = 0;
  // Milliseconds until the loop has something to do of its own (a bell to close), or -1 for never;
  // it is then simply woken, and calls timeUp() after any wake-up.
  virtual int msUntilDue() = 0;
  virtual void timeUp() = 0;
  // The events can no longer be read: SDL's queue failed, or the display went away. The loop ends.
  virtual void eventsFailed() = 0;
  virtual void displayLost() = 0;
};

// The main thread's sleep between events, chosen for the video driver once SDL's video is up and
// before any other thread starts: in poll() on the X connection and a wake pipe (X11), or in
// SDL_WaitEvent, woken by an event of its own (any other display).
//
// SDL_WaitEvent on X11 wakes by sending an X event to the window from a second connection to the
// server, and may send one when no wait needs it. Requests on two connections keep no order at the
// server: a wake-up sent before the window was destroyed can reach it after, and Xlib ends the
// program for that error. So on X11 the loop never waits inside SDL, and SDL has nobody to wake.
class EventWait {
 public:
  // Throws StartupError when SDL has no event type left for the wake-ups.
  EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Any thread: makes the loop's sleep end and the handler's woken() run; false when the wake-up
  // could not be posted (SDL's queue is full).
  bool wake();

  // The window the loop watches from now on; false when it cannot be watched (an X window whose
  // connection cannot be found). Its first events (its mapping, exposure and focus) ask the X
  // server for more, so they wait until firstPictureShown(), unless the server sends something new
  // first.
  bool watch(SDL_Window* window);
  void firstPictureShown() { first_events_held_ = false; }
  // The window is gone.
  void unwatch();

  // Runs the loop until the handler is finished or the events fail.
  void run(EventHandler& handler);

 private:
  void waitInSdl(EventHandler& handler);
  void waitInPoll(EventHandler& handler);
  void takeEvents(EventHandler& handler);
  void dispatch(EventHandler& handler, const SDL_Event& event);

  Uint32 wake_event_ = 0;
  bool waits_in_poll_ = false;
  WakePipe wake_pipe_;
  int x_fd_ = -1;  // the window's X connection, while it is watched
  bool first_events_held_ = false;
};

}  // namespace vellora::window
