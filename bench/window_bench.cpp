// Measures the real program's window on a private X server (Xvfb): the time from starting it to the
// first frame of the title screen, the CPU it uses while it waits at a question, and its peak memory.
//
//   vellora_bench_window --program PATH [--runs N] [--json FILE]
//
// "First frame" is the moment the X server first shows a pixel of the title (the first non-black
// pixel of the window, read back from the server's screen every millisecond), counted from just
// before the program is started. The CPU is that of all the program's threads over five seconds at
// the bet question, once the jingle after the title has played and the sound device has closed
// again. The program inherits the environment, so SDL_AUDIODRIVER or a sound server chosen by the
// caller apply. A benchmark reports; it fails only when it cannot measure at all.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "harness/x_server.h"

extern char** environ;

namespace {

namespace harness = vellora::harness;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr auto kQuietTime = 5s;
// The jingle (about 1.1 s) and the sound device's second of rest before it closes.
constexpr auto kAfterTitle = 3s;

struct Options {
  std::string program;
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

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& a : args) {
    arg_pointers.push_back(a.data());
  }
  arg_pointers.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const bool replaced = std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& x) {
      return entry.substr(0, entry.find('=')) == std::string_view(x).substr(0, x.find('='));
    });
    if (!replaced) {
      env.emplace_back(entry);
    }
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env_pointers;
  for (std::string& e : env) {
    env_pointers.push_back(e.data());
  }
  env_pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int result =
      posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    fail("cannot start " + argv[0]);
  }
  return pid;
}

void reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Whether any pixel of the screen's middle, where a 640 x 480 window is placed, is not black.
bool anythingShown(const harness::XServer& server) {
  const harness::Grab grab = server.grab((kScreenWidth - 640) / 2, (kScreenHeight - 480) / 2, 640, 480);
  return std::any_of(grab.pixels.begin(), grab.pixels.end(), [](std::uint32_t pixel) { return pixel != 0; });
}

// The CPU time of every thread of a process so far, in nanoseconds (the scheduler's own count).
std::uint64_t cpuNanoseconds(pid_t pid) {
  std::uint64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (dir == nullptr) {
    return 0;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
    std::uint64_t on_cpu = 0;
    if (schedstat >> on_cpu) {
      total += on_cpu;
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

Run measure(const harness::XServer& server, const Options& options) {
  Run run;
  const auto started = Clock::now();
  const pid_t game = spawn({options.program, "--window"}, {"DISPLAY=" + server.display()});
  while (!anythingShown(server)) {
    if (Clock::now() - started > 10s) {
      ::kill(game, SIGKILL);
      reap(game);
      fail("no title screen within 10 s");
    }
    std::this_thread::sleep_for(1ms);
  }
  run.first_frame_ms = millis(Clock::now() - started);

  // Past the title; the bet question waits.
  std::this_thread::sleep_for(300ms);
  server.xdotool({"key", "space"});
  std::this_thread::sleep_for(kAfterTitle);
  const std::uint64_t before = cpuNanoseconds(game);
  const auto from = Clock::now();
  std::this_thread::sleep_for(kQuietTime);
  const std::uint64_t after = cpuNanoseconds(game);
  const double elapsed_s = std::chrono::duration<double>(Clock::now() - from).count();
  run.waiting_cpu_ms_per_s = static_cast<double>(after - before) / 1e6 / elapsed_s;
  run.peak_rss_mb = peakRssMb(game);
  ::kill(game, SIGTERM);
  reap(game);
  return run;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      fail("usage: vellora_bench_window --program PATH [--runs N] [--json FILE]");
    }
    if (arg == "--program") {
      options.program = argv[++i];
    } else if (arg == "--runs") {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--json") {
      options.json = argv[++i];
    } else {
      fail("unknown option " + std::string(arg));
    }
  }
  if (options.program.empty()) {
    fail("usage: vellora_bench_window --program PATH [--runs N] [--json FILE]");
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
    std::vector<Run> runs;
    for (int i = 0; i < options.runs; ++i) {
      runs.push_back(measure(server, options));
    }
    std::vector<double> first_frame;
    std::vector<double> cpu;
    std::vector<double> rss;
    for (const Run& run : runs) {
      first_frame.push_back(run.first_frame_ms);
      cpu.push_back(run.waiting_cpu_ms_per_s);
      rss.push_back(run.peak_rss_mb);
    }
    struct Row {
      const char* what;
      Summary summary;
      const char* unit;
      const char* goal;
    };
    const Row rows[] = {
        {"start to the first frame", summarise(first_frame), "ms", "<= 60"},
        {"CPU while waiting at a question", summarise(cpu), "ms/s", "< 1"},
        {"peak RSS", summarise(rss), "MB", "<= 20"},
    };
    std::printf("Window (Xvfb %dx%d, %d runs; median, lowest to highest)\n", kScreenWidth, kScreenHeight,
                options.runs);
    for (const Row& row : rows) {
      std::printf("  %-34s %7.1f %-5s (%.1f to %.1f)   goal %s\n", row.what, row.summary.median, row.unit,
                  row.summary.lowest, row.summary.highest, row.goal);
    }
    if (!options.json.empty()) {
      std::ofstream json(options.json);
      json << "{\n";
      const char* keys[] = {"first_frame_ms", "waiting_cpu_ms_per_s", "peak_rss_mb"};
      for (std::size_t i = 0; i < 3; ++i) {
        json << "  \"" << keys[i] << "\": {\"median\": " << rows[i].summary.median
             << ", \"lowest\": " << rows[i].summary.lowest << ", \"highest\": " << rows[i].summary.highest
             << "}" << (i < 2 ? "," : "") << "\n";
      }
      json << "}\n";
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vellora_bench_window: %s\n", error.what());
    return 1;
  }
}
