#include "window_wayland.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "harness/spawn.h"
#include "harness/wayland_server.h"
#include "process_memory.h"

namespace vellora::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The jingle after the title (about 1.1 s) and the sound device's second of rest.
constexpr auto kAfterTitle = 3s;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

// Sway's window events, as they come: one line each.
class WindowEvents {
 public:
  explicit WindowEvents(const harness::WaylandServer& server) {
    harness::Command command = server.client({"swaymsg", "-m", "-r", "-t", "subscribe", "[\"window\"]"});
    command.fds = {{0, harness::Redirect::null()},
                   {1, harness::Redirect::pipeFromChild()},
                   {2, harness::Redirect::null()}};
    child_ = harness::Child(command);
    output_ = child_.takePipe(1);
    // Subscribed once it answers the IPC: a window that maps now is seen.
    for (int i = 0; i < 100 && !server.swaymsg({"-t", "get_version"}); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(100ms);
  }

  // Waits for an event of this kind ("new": a window mapped, "close"); false after `limit`.
  bool waitFor(const std::string& change, std::chrono::milliseconds limit) {
    const std::string wanted = "\"change\": \"" + change + "\"";
    const auto deadline = Clock::now() + limit;
    for (;;) {
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.find(wanted) != std::string::npos) {
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd poller{output_.get(), POLLIN, 0};
      if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) != 1) {
        return false;
      }
      char buffer[4096];
      const ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
      if (got <= 0) {
        return false;
      }
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  harness::Fd output_;
  std::string pending_;
  harness::Child child_;
};

struct Start {
  double first_frame_ms = 0;
  double peak_rss_mb = 0;
};

Start measureStart(harness::WaylandServer& server, WindowEvents& events, const std::vector<std::string>& argv,
                   bool game) {
  harness::Command command = server.client(argv);
  // The caller's sound server and locale: the runtime folder is the compositor's, where no sound
  // server is.
  for (const char* name : {"HOME", "LANG", "PULSE_SERVER", "SDL_AUDIODRIVER"}) {
    if (const char* value = std::getenv(name)) {
      command.environment.push_back(std::string(name) + "=" + value);
    }
  }
  command.fds = {
      {0, harness::Redirect::null()}, {1, harness::Redirect::null()}, {2, harness::Redirect::null()}};
  const auto started = Clock::now();
  harness::Child child(command);
  if (!events.waitFor("new", 10s)) {
    fail("no window from " + argv[0] + " on Wayland within 10 s");
  }
  Start start;
  start.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (game) {
    std::this_thread::sleep_for(300ms);
    server.wtype({"-k", "space"});
    std::this_thread::sleep_for(kAfterTitle);
  } else {
    // As long as the game's sound has played when its memory is read (see window_bench.cpp).
    std::this_thread::sleep_for(kAfterTitle);
  }
  if (!child.running()) {
    fail(argv[0] + " ended on its own on Wayland, with status " + std::to_string(child.wait(0ms).code));
  }
  start.peak_rss_mb = peakRssMb(child.pid());
  child.stop(SIGTERM);
  events.waitFor("close", 5s);
  return start;
}

}  // namespace

WaylandFigures measureOnWayland(const std::string& program, const std::string& minimal, int runs) {
  // Floating, each window keeps the size it asks for, as on the X server with no window manager:
  // tiled, the game's would fill the output and paint all of it, while the minimal window's
  // picture stays 640 x 480 and is stretched.
  harness::WaylandServer::Options options;
  options.floating = true;
  harness::WaylandServer server(options);
  if (!server.failure().empty()) {
    fail(server.failure());
  }
  WindowEvents events(server);
  WaylandFigures figures;
  for (int i = 0; i < runs; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      // The game first in one run, the minimal window first in the next.
      if ((turn == 0) == (i % 2 == 0)) {
        const Start game = measureStart(server, events, {program, "--window"}, true);
        figures.game_frame_ms.push_back(game.first_frame_ms);
        figures.game_rss_mb.push_back(game.peak_rss_mb);
      } else {
        const Start yardstick = measureStart(server, events, {minimal, "--renderer", "--sound"}, false);
        figures.minimal_frame_ms.push_back(yardstick.first_frame_ms);
        figures.minimal_rss_mb.push_back(yardstick.peak_rss_mb);
      }
    }
  }
  return figures;
}

}  // namespace vellora::bench
