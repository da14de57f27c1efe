// Measures the real program's window on a private X server (Xvfb): the time from starting it to the
// first frame of the title screen, the CPU it uses while it waits at a question, its peak memory,
// and the time from a key to the picture that echoes it. Beside it, in turns on the same server, the
// least an SDL2 window does (vellora_minimal_window) with the game's sound device: its first frame,
// peak memory and echo are the yardstick for the game's. Then the same start and memory on a private
// Wayland compositor (a headless sway), where sway and its tools are installed.
//
//   vellora_bench_window --program PATH [--minimal PATH] [--runs N] [--presses N] [--json FILE]
//
// "First frame" is the moment the X server first shows a pixel of the title (the first drawing
// into the window that is not black, as the server reports it: see window_first_frame.h), counted
// from just before the program is started; besides each full run, both programs are started a few
// more times in turns, each ended at its first frame, and each of the game's starts is set against
// the minimal window's start beside it. The CPU is that of all the program's threads over five seconds at
// the bet question, once the jingle after the title has played and the sound device has closed
// again. "Key to picture" runs from a key sent with XTest to the X damage of the echoed cell (see
// window_echo.h). The program inherits the environment, so SDL_AUDIODRIVER or a sound server chosen
// by the caller apply. A benchmark reports; it fails only when it cannot measure at all.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/spawn.h"
#include "harness/wayland_server.h"
#include "harness/x_server.h"
#include "process_memory.h"
#include "window_echo.h"
#include "window_first_frame.h"
#include "window_wayland.h"

namespace {

namespace harness = vellora::harness;
namespace bench = vellora::bench;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr auto kQuietTime = 5s;
// The jingle (about 1.1 s) and the sound device's second of rest before it closes.
constexpr auto kAfterTitle = 3s;
// First-frame starts of each program per run, beside the full runs'.
constexpr int kFramePairsPerRun = 8;

struct Options {
  std::string program;
  std::string minimal;
  int runs = 5;
  int presses = 40;
  std::string json;
};

struct Run {
  double first_frame_ms = 0;
  double waiting_cpu_ms_per_s = 0;
  double peak_rss_mb = 0;
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

// The caller's environment with `extra_env` on top, and no standard streams.
harness::Command commandFor(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  harness::Command command;
  command.argv = argv;
  command.environment = extra_env;
  command.fds = {
      {0, harness::Redirect::null()}, {1, harness::Redirect::null()}, {2, harness::Redirect::null()}};
  return command;
}

// The X server, and what sees the first frames on it.
struct Screen {
  const harness::XServer& server;
  bench::FirstFrameWatch& frames;
};

// Whether any pixel of the screen's middle, where a 640 x 480 window is placed, is not black.
bool anythingShown(const harness::XServer& server) {
  const harness::Grab grab = server.grab((kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2, 640, 480);
  return std::any_of(grab.pixels.begin(), grab.pixels.end(), [](std::uint32_t pixel) { return pixel != 0; });
}

// The CPU time of every thread of a process so far, in nanoseconds: the scheduler's own count, from
// schedstat, or from the scheduler's debug view where a kernel keeps no schedstat (it reads 0 there).
std::uint64_t threadCpuNanoseconds(const std::string& task) {
  std::ifstream schedstat(task + "/schedstat");
  std::uint64_t on_cpu = 0;
  if (schedstat >> on_cpu && on_cpu != 0) {
    return on_cpu;
  }
  std::ifstream sched(task + "/sched");
  std::string line;
  while (std::getline(sched, line)) {
    if (line.starts_with("se.sum_exec_runtime")) {
      return static_cast<std::uint64_t>(std::stod(line.substr(line.find(':') + 1)) * 1e6);
    }
  }
  return 0;
}

std::uint64_t cpuNanoseconds(pid_t pid) {
  std::uint64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) {
    return 0;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') {
      total += threadCpuNanoseconds(tasks + "/" + entry->d_name);
    }
  }
  ::closedir(dir);
  return total;
}

// Starts a program on the server and returns when its window first shows a pixel.
harness::Child startShown(const Screen& screen, const std::vector<std::string>& argv, Run& run) {
  try {
    return screen.frames.start(commandFor(argv, {"DISPLAY=" + screen.server.display()}), run.first_frame_ms);
  } catch (const harness::SpawnError& error) {
    fail(error.what());
  }
}

// Waits for the screen to be black again, once a window has gone.
void waitCleared(const harness::XServer& server) {
  const auto from = Clock::now();
  while (anythingShown(server) && Clock::now() - from < 5s) {
    std::this_thread::sleep_for(1ms);
  }
}

// Only the first frame: the program is ended as soon as it is shown.
double firstFrameOnly(const Screen& screen, const std::vector<std::string>& argv) {
  Run run;
  startShown(screen, argv, run).stop(SIGTERM);
  waitCleared(screen.server);
  return run.first_frame_ms;
}

// The minimal window, with the game's sound device, which opens after the frame.
Run measureMinimal(const Screen& screen, const Options& options) {
  Run run;
  harness::Child window = startShown(screen, {options.minimal, "--sound"}, run);
  // Its sound plays as long as the game's has when the game's is read: the sound server's pool of
  // memory shared with the program grows for the first two seconds or so of sound (by 20 to 150 KB
  // at one second, from one start to the next), and the game's has reached its size.
  std::this_thread::sleep_for(kAfterTitle);
  run.peak_rss_mb = bench::peakRssMb(window.pid());
  window.stop(SIGTERM);
  waitCleared(screen.server);
  return run;
}

Run measure(const Screen& screen, const Options& options) {
  const harness::XServer& server = screen.server;
  Run run;
  harness::Child game = startShown(screen, {options.program, "--window"}, run);

  // Past the title; the bet question waits.
  std::this_thread::sleep_for(300ms);
  server.xdotool({"key", "space"});
  std::this_thread::sleep_for(kAfterTitle);
  const std::uint64_t before = cpuNanoseconds(game.pid());
  const auto from = Clock::now();
  std::this_thread::sleep_for(kQuietTime);
  const std::uint64_t after = cpuNanoseconds(game.pid());
  const double elapsed_s = std::chrono::duration<double>(Clock::now() - from).count();
  // A thread that ends meanwhile takes its count with it.
  run.waiting_cpu_ms_per_s = after > before ? static_cast<double>(after - before) / 1e6 / elapsed_s : 0.0;
  run.peak_rss_mb = bench::peakRssMb(game.pid());
  game.stop(SIGTERM);
  waitCleared(server);
  return run;
}

constexpr const char* kUsage =
    "usage: vellora_bench_window --program PATH [--minimal PATH] [--runs N] [--presses N] [--json FILE]";

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      fail(kUsage);
    }
    if (arg == "--program") {
      options.program = argv[++i];
    } else if (arg == "--minimal") {
      options.minimal = argv[++i];
    } else if (arg == "--runs") {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--presses") {
      options.presses = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--json") {
      options.json = argv[++i];
    } else {
      fail("unknown option " + std::string(arg));
    }
  }
  if (options.program.empty()) {
    fail(kUsage);
  }
  return options;
}

struct Summary {
  double median = 0;
  double lowest = 0;
  double highest = 0;
};

Summary summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

// Each of `values` against the one of `yardstick` measured beside it.
Summary ratios(const std::vector<double>& values, const std::vector<double>& yardstick) {
  std::vector<double> ratio;
  for (std::size_t i = 0; i < values.size() && i < yardstick.size(); ++i) {
    ratio.push_back(values[i] / yardstick[i]);
  }
  return summarise(ratio);
}

struct Row {
  std::string key;
  std::string what;
  Summary summary;
  const char* unit;
  const char* goal;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse(argc, argv);
    // Xvfb on a free display number, for the whole benchmark.
    const harness::XServer server(kScreenWidth, kScreenHeight);
    if (!server.failure().empty()) {
      fail(server.failure());
    }
    bench::FirstFrameWatch watch(server.display());
    const Screen screen{server, watch};
    // In turns, so that both see the same machine at the same time. The first frame varies by
    // several milliseconds from one start to the next, so each run adds more starts of both, in
    // alternating order, that are ended at their first frame.
    std::vector<Run> runs;
    std::vector<Run> minimal_runs;
    std::vector<double> frames;
    std::vector<double> minimal_frames;
    const std::vector<std::string> game_argv{options.program, "--window"};
    const std::vector<std::string> minimal_argv{options.minimal, "--sound"};
    for (int i = 0; i < options.runs; ++i) {
      runs.push_back(measure(screen, options));
      frames.push_back(runs.back().first_frame_ms);
      if (!options.minimal.empty()) {
        minimal_runs.push_back(measureMinimal(screen, options));
        minimal_frames.push_back(minimal_runs.back().first_frame_ms);
        for (int pair = 0; pair < kFramePairsPerRun; ++pair) {
          if (pair % 2 == 0) {
            minimal_frames.push_back(firstFrameOnly(screen, minimal_argv));
            frames.push_back(firstFrameOnly(screen, game_argv));
          } else {
            frames.push_back(firstFrameOnly(screen, game_argv));
            minimal_frames.push_back(firstFrameOnly(screen, minimal_argv));
          }
        }
      }
    }
    const auto column = [](const std::vector<Run>& from, double Run::*field) {
      std::vector<double> values;
      for (const Run& run : from) {
        values.push_back(run.*field);
      }
      return values;
    };
    std::vector<Row> rows = {
        {"first_frame_ms", "start to the first frame", summarise(frames), "ms", "<= 60"},
        {"waiting_cpu_ms_per_s", "CPU while waiting at a question",
         summarise(column(runs, &Run::waiting_cpu_ms_per_s)), "ms/s", "< 1"},
        {"peak_rss_mb", "peak RSS", summarise(column(runs, &Run::peak_rss_mb)), "MB", "<= 20"},
    };
    std::vector<Row> wayland_rows;
    if (!options.minimal.empty()) {
      rows.push_back({"minimal_first_frame_ms", "minimal SDL2 window: first frame", summarise(minimal_frames),
                      "ms", "-"});
      rows.push_back({"minimal_peak_rss_mb", "minimal SDL2 window: peak RSS",
                      summarise(column(minimal_runs, &Run::peak_rss_mb)), "MB", "-"});
      rows.push_back({"first_frame_ratio", "first frame / minimal window's", ratios(frames, minimal_frames),
                      "x", "<= 1.1"});
      rows.push_back({"peak_rss_ratio", "peak RSS / minimal window's",
                      ratios(column(runs, &Run::peak_rss_mb), column(minimal_runs, &Run::peak_rss_mb)), "x",
                      "<= 1.1"});
      for (const int scale : {1, 2}) {
        const bench::EchoTimes echo =
            bench::measureEchoes(options.program, options.minimal, scale, options.presses);
        const std::string at = "_scale" + std::to_string(scale);
        const std::string in_words = " at scale " + std::to_string(scale);
        const Summary game = summarise(echo.game_ms);
        const Summary minimal = summarise(echo.minimal_ms);
        rows.push_back({"key_to_picture_ms" + at, "key to picture" + in_words, game, "ms", "-"});
        rows.push_back({"minimal_key_to_picture_ms" + at, "minimal window: key to picture" + in_words,
                        minimal, "ms", "-"});
        rows.push_back({"key_to_picture_ratio" + at, "key to picture / minimal's" + in_words,
                        ratios(echo.game_ms, echo.minimal_ms), "x", "<= 1.25"});
      }
      if (harness::WaylandServer::toolsInstalled()) {
        const bench::WaylandFigures wayland =
            bench::measureOnWayland(options.program, options.minimal, options.runs);
        wayland_rows = {
            {"wayland_first_frame_ms", "start to the first frame", summarise(wayland.game_frame_ms), "ms",
             "-"},
            {"wayland_peak_rss_mb", "peak RSS", summarise(wayland.game_rss_mb), "MB", "-"},
            {"wayland_minimal_first_frame_ms", "minimal SDL2 window: first frame",
             summarise(wayland.minimal_frame_ms), "ms", "-"},
            {"wayland_minimal_peak_rss_mb", "minimal SDL2 window: peak RSS",
             summarise(wayland.minimal_rss_mb), "MB", "-"},
            {"wayland_first_frame_ratio", "first frame / minimal window's",
             ratios(wayland.game_frame_ms, wayland.minimal_frame_ms), "x", "<= 1.1"},
            {"wayland_peak_rss_ratio", "peak RSS / minimal window's",
             ratios(wayland.game_rss_mb, wayland.minimal_rss_mb), "x", "<= 1.1"},
        };
      }
    }
    const auto print = [](const std::vector<Row>& table) {
      for (const Row& row : table) {
        std::printf("  %-44s %7.2f %-5s (%.2f to %.2f)   goal %s\n", row.what.c_str(), row.summary.median,
                    row.unit, row.summary.lowest, row.summary.highest, row.goal);
      }
    };
    std::printf("Window (Xvfb %dx%d, %d runs, %d presses; median, lowest to highest)\n", kScreenWidth,
                kScreenHeight, options.runs, options.presses);
    print(rows);
    if (!wayland_rows.empty()) {
      std::printf("Window on Wayland (headless sway, pixman; %d runs)\n", options.runs);
      print(wayland_rows);
      // A headless compositor shows a client's new picture at its own next refresh and tells no
      // client when it has: a key's echo lands on a 60 Hz frame, far coarser than the echo.
      std::printf(
          "  key to picture: not measured (the compositor shows a new picture at its next 60 Hz refresh)\n");
      rows.insert(rows.end(), wayland_rows.begin(), wayland_rows.end());
    }
    if (!options.json.empty()) {
      std::ofstream json(options.json);
      json << "{\n";
      for (std::size_t i = 0; i < rows.size(); ++i) {
        json << "  \"" << rows[i].key << "\": {\"median\": " << rows[i].summary.median
             << ", \"lowest\": " << rows[i].summary.lowest << ", \"highest\": " << rows[i].summary.highest
             << "}" << (i + 1 < rows.size() ? "," : "") << "\n";
      }
      json << "}\n";
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vellora_bench_window: %s\n", error.what());
    return 1;
  }
}
