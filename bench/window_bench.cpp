// Measures the real program's window on a private X server (Xvfb): the time from starting it to the
// first frame of the title screen, the CPU it uses while it waits at a question, and its peak memory.
// Beside it, in turns on the same server, the least an SDL2 window does (vellora_minimal_window): its
// first frame and peak memory are the yardstick for the game's.
//
//   vellora_bench_window --program PATH [--minimal PATH] [--runs N] [--json FILE]
//
// "First frame" is the moment the X server first shows a pixel of the title (the first non-black
// pixel of the window, read back from the server's screen every millisecond), counted from just
// before the program is started; besides each full run, both programs are started a few more times
// in turns, each ended at its first frame, and each of the game's starts is set against the minimal
// window's start beside it. The CPU is that of all the program's threads over five seconds at
// the bet question, once the jingle after the title has played and the sound device has closed
// again. The program inherits the environment, so SDL_AUDIODRIVER or a sound server chosen by the
// caller apply. A benchmark reports; it fails only when it cannot measure at all.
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
#include "harness/x_server.h"

namespace {

namespace harness = vellora::harness;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr auto kQuietTime = 5s;
// The jingle (about 1.1 s) and the sound device's second of rest before it closes.
constexpr auto kAfterTitle = 3s;
// First-frame starts of each program per run, beside the full runs'.
constexpr int kFramePairsPerRun = 4;

struct Options {
  std::string program;
  std::string minimal;
  int runs = 5;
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

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The caller's environment with `extra_env` on top, and no standard streams.
harness::Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  harness::Command command;
  command.argv = argv;
  command.environment = extra_env;
  command.fds = {
      {0, harness::Redirect::null()}, {1, harness::Redirect::null()}, {2, harness::Redirect::null()}};
  try {
    return harness::Child(command);
  } catch (const harness::SpawnError& error) {
    fail(error.what());
  }
}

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

double peakRssMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      return std::stod(line.substr(6)) / 1024.0;
    }
  }
  return 0;
}

// Starts a program on the server and returns when its window first shows a pixel.
harness::Child startShown(const harness::XServer& server, const std::vector<std::string>& argv, Run& run) {
  const auto started = Clock::now();
  harness::Child child = spawn(argv, {"DISPLAY=" + server.display()});
  while (!anythingShown(server)) {
    if (Clock::now() - started > 10s) {
      child.stop(SIGKILL);
      fail("no window from " + argv[0] + " within 10 s");
    }
    std::this_thread::sleep_for(1ms);
  }
  run.first_frame_ms = millis(Clock::now() - started);
  return child;
}

// Waits for the screen to be black again, once a window has gone.
void waitCleared(const harness::XServer& server) {
  const auto from = Clock::now();
  while (anythingShown(server) && Clock::now() - from < 5s) {
    std::this_thread::sleep_for(1ms);
  }
}

// Only the first frame: the program is ended as soon as it is shown.
double firstFrameOnly(const harness::XServer& server, const std::vector<std::string>& argv) {
  Run run;
  startShown(server, argv, run).stop(SIGTERM);
  waitCleared(server);
  return run.first_frame_ms;
}

// The minimal window; with its sound device too, which opens after the frame.
Run measureMinimal(const harness::XServer& server, const Options& options, bool sound) {
  Run run;
  harness::Child window = startShown(
      server, sound ? std::vector<std::string>{options.minimal, "--sound"} : std::vector{options.minimal},
      run);
  std::this_thread::sleep_for(sound ? 1s : 300ms);
  run.peak_rss_mb = peakRssMb(window.pid());
  window.stop(SIGTERM);
  waitCleared(server);
  return run;
}

Run measure(const harness::XServer& server, const Options& options) {
  Run run;
  harness::Child game = startShown(server, {options.program, "--window"}, run);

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
  run.peak_rss_mb = peakRssMb(game.pid());
  game.stop(SIGTERM);
  waitCleared(server);
  return run;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      fail("usage: vellora_bench_window --program PATH [--minimal PATH] [--runs N] [--json FILE]");
    }
    if (arg == "--program") {
      options.program = argv[++i];
    } else if (arg == "--minimal") {
      options.minimal = argv[++i];
    } else if (arg == "--runs") {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--json") {
      options.json = argv[++i];
    } else {
      fail("unknown option " + std::string(arg));
    }
  }
  if (options.program.empty()) {
    fail("usage: vellora_bench_window --program PATH [--minimal PATH] [--runs N] [--json FILE]");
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

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse(argc, argv);
    // Xvfb on a free display number, for the whole benchmark.
    const harness::XServer server(kScreenWidth, kScreenHeight);
    if (!server.failure().empty()) {
      fail(server.failure());
    }
    // In turns, so that both see the same machine at the same time. The first frame varies by
    // several milliseconds from one start to the next, so each run adds more starts of both, in
    // alternating order, that are ended at their first frame.
    std::vector<Run> runs;
    std::vector<Run> minimal_runs;
    std::vector<Run> sound_runs;
    std::vector<double> frames;
    std::vector<double> minimal_frames;
    const std::vector<std::string> game_argv{options.program, "--window"};
    const std::vector<std::string> minimal_argv{options.minimal};
    for (int i = 0; i < options.runs; ++i) {
      runs.push_back(measure(server, options));
      frames.push_back(runs.back().first_frame_ms);
      if (!options.minimal.empty()) {
        minimal_runs.push_back(measureMinimal(server, options, false));
        minimal_frames.push_back(minimal_runs.back().first_frame_ms);
        sound_runs.push_back(measureMinimal(server, options, true));
        for (int pair = 0; pair < kFramePairsPerRun; ++pair) {
          if (pair % 2 == 0) {
            minimal_frames.push_back(firstFrameOnly(server, minimal_argv));
            frames.push_back(firstFrameOnly(server, game_argv));
          } else {
            frames.push_back(firstFrameOnly(server, game_argv));
            minimal_frames.push_back(firstFrameOnly(server, minimal_argv));
          }
        }
      }
    }
    const auto column = [](const std::vector<Run>& from, double Run::*field) {
      std::vector<double> values;
      for (const Run& run : from) {
        values.push_back(run.*field);
      }
      return summarise(values);
    };
    struct Row {
      std::string key;
      const char* what;
      Summary summary;
      const char* unit;
      const char* goal;
    };
    std::vector<Row> rows = {
        {"first_frame_ms", "start to the first frame", summarise(frames), "ms", "<= 60"},
        {"waiting_cpu_ms_per_s", "CPU while waiting at a question", column(runs, &Run::waiting_cpu_ms_per_s),
         "ms/s", "< 1"},
        {"peak_rss_mb", "peak RSS", column(runs, &Run::peak_rss_mb), "MB", "<= 20"},
    };
    if (!minimal_runs.empty()) {
      const Summary frame = summarise(minimal_frames);
      const Summary rss = column(minimal_runs, &Run::peak_rss_mb);
      // Each of the game's runs against the minimal window's run beside it.
      std::vector<double> frame_ratio;
      std::vector<double> rss_ratio;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        frame_ratio.push_back(frames[i] / minimal_frames[i]);
      }
      for (std::size_t i = 0; i < runs.size(); ++i) {
        rss_ratio.push_back(runs[i].peak_rss_mb / minimal_runs[i].peak_rss_mb);
      }
      rows.push_back({"minimal_first_frame_ms", "minimal SDL2 window: first frame", frame, "ms", "-"});
      rows.push_back({"minimal_peak_rss_mb", "minimal SDL2 window: peak RSS", rss, "MB", "-"});
      rows.push_back(
          {"first_frame_ratio", "first frame / minimal window's", summarise(frame_ratio), "x", "<= 1.15"});
      rows.push_back({"peak_rss_ratio", "peak RSS / minimal window's", summarise(rss_ratio), "x", "<= 1.1"});
      // What the sound device adds to SDL's part: the game plays its tones through it.
      std::vector<double> sound_ratio;
      for (std::size_t i = 0; i < runs.size(); ++i) {
        sound_ratio.push_back(runs[i].peak_rss_mb / sound_runs[i].peak_rss_mb);
      }
      rows.push_back({"minimal_sound_peak_rss_mb", "minimal window with sound: peak RSS",
                      column(sound_runs, &Run::peak_rss_mb), "MB", "-"});
      rows.push_back({"peak_rss_sound_ratio", "peak RSS / that window's", summarise(sound_ratio), "x", "-"});
    }
    std::printf("Window (Xvfb %dx%d, %d runs; median, lowest to highest)\n", kScreenWidth, kScreenHeight,
                options.runs);
    for (const Row& row : rows) {
      std::printf("  %-34s %7.2f %-5s (%.2f to %.2f)   goal %s\n", row.what, row.summary.median, row.unit,
                  row.summary.lowest, row.summary.highest, row.goal);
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
