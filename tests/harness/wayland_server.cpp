/*
 * Runs a headless sway compositor in a temporary runtime folder, keeps a virtual keyboard on its
 * seat, and drives it through swaymsg, wtype and grim. start makes the folder, writes the config,
 * launches sway and polls until it answers. It also sets display_ and ipc_socket_, which client
 * puts into the environment of each tool, so the other methods need a start that got that far. run
 * is the common way to a tool's output and gives nothing when the tool fails or takes too long.
 * When start returns false or a SpawnError ends it, the reason is left in failure_.
 */
#include "harness/wayland_server.h"

#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness/poll_until.h"

namespace vellora::harness {

namespace {

// Used in the config and again by setOutputScale, so both have to name the same output.
constexpr const char* kOutput = "HEADLESS-1";
constexpr auto kStartLimit = 10s;

// The names in a folder that start with `prefix`.
std::vector<std::string> entriesStartingWith(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (std::string_view(entry->d_name).starts_with(prefix)) {
        names.emplace_back(entry->d_name);
      }
    }
    ::closedir(dir);
  }
  return names;
}

// Everything a descriptor gives until its end, or nothing after `limit`.
std::optional<std::string> readToEnd(const Fd& fd, std::chrono::milliseconds limit) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Rounded down, so less than a millisecond left counts as the limit reached.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd poller{fd.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) != 1) {
      return std::nullopt;
    }
    char buffer[65536];
    // poll also reports the closing of the other end; read then returns 0, and that is the end of
    // the text.
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// A binary PPM (P6) with 8 bits per colour, as grim writes it.
Grab parsePpm(const std::string& data) {
  Grab grab;
  std::istringstream in(data);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 ||
      height <= 0) {
    return grab;
  }
  // The stream stands just behind the last digit of the maximum. For "P6\n2 1\n255\n" that is 10,
  // so the pixels start at 11, and two of them need 17 bytes in all.
  const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;  // one blank after the header
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (data.size() < start + count * 3) {
    return grab;
  }
  grab.width = width;
  grab.height = height;
  grab.pixels.resize(count);
  const auto* rgb = reinterpret_cast<const unsigned char*>(data.data() + start);
  for (std::size_t i = 0; i < count; ++i, rgb += 3) {
    // Packs a pixel as 0xRRGGBB: the bytes 255, 128, 0 become 0xFF8000.
    grab.pixels[i] =
        static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  return grab;
}

// The whole numbers of a JSON object {"x":1,"y":2,"width":3,"height":4} that starts at `at` in
// `json` (with no blanks).
std::optional<Toplevel> rectAt(const std::string& json, std::size_t at) {
  Toplevel rect;
  // npos is accepted and gives nothing, so findWindow can pass on a failed search. The four keys
  // must come in exactly this order.
  if (at == std::string::npos ||
      std::sscanf(json.c_str() + at, "{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d}", &rect.x, &rect.y,
                  &rect.width, &rect.height) != 4) {
    return std::nullopt;
  }
  return rect;
}

}  // namespace

bool WaylandServer::toolsInstalled() {
  return onPath("sway") && onPath("swaymsg") && onPath("grim") && onPath("wtype");
}

WaylandServer::WaylandServer(const Options& options) : scale_(options.scale) {
  try {
    // start has put its reason in failure_ by now; the end of sway's log goes behind it.
    if (!start(options)) {
      failure_ += swayLog();
    }
  } catch (const SpawnError& error) {
    failure_ = error.what();
  }
}

WaylandServer::~WaylandServer() {
  // The keyboard is a client of sway and goes first; the folder goes last, since sway's sockets
  // and log are in it. Stopping a Child that was never started does nothing.
  keyboard_.stop(SIGTERM, 2s);
  sway_.stop(SIGTERM);
  if (!runtime_dir_.empty()) {
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(runtime_dir_, ignored);
  }
}

bool WaylandServer::start(const Options& options) {
  // Who runs sway: the caller, or, for root, an unprivileged user, who then owns the runtime folder.
  std::vector<std::string> as_user;
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (uid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
      failure_ = "sway does not run as root, and there is no user \"nobody\" to run it as";
      return false;
    }
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    // setpriv replaces itself with the command behind "--", so the pid in sway_ is that of sway
    // itself. The client tools do not get this prefix and run as the caller.
    as_user = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
               "--clear-groups", "--"};
  }
  std::string folder = (std::filesystem::temp_directory_path() / "vellora-wayland-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer.
  if (::mkdtemp(folder.data()) == nullptr) {
    failure_ = "no runtime folder can be made";
    return false;
  }
  // Set only once the folder exists; from here on the destructor removes it, after a failed start
  // too.
  runtime_dir_ = folder;
  const std::string config = runtime_dir_ + "/config";
  {
    // The enclosing block closes the stream, so the whole config is on disk before sway reads it.
    std::ofstream out(config);
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", options.scale);
    out << "output " << kOutput << " mode " << options.width << "x" << options.height << " scale " << scale
        << "\n"
        << "default_border none\n"
        << "default_floating_border none\n"
        << "xwayland disable\n";
    if (options.floating) {
      out << "for_window [app_id=\".*\"] floating enable\n";
    }
  }
  // For a caller other than root these are its own ids, and the owner stays the same.
  if (::chown(runtime_dir_.c_str(), uid, gid) != 0 || ::chown(config.c_str(), uid, gid) != 0 ||
      ::chmod(runtime_dir_.c_str(), 0700) != 0) {
    failure_ = "the runtime folder cannot be given to the compositor's user";
    return false;
  }

  Command command;
  command.argv = as_user;
  for (const char* word : {"sway", "-c"}) {
    command.argv.emplace_back(word);
  }
  command.argv.push_back(config);
  // Nothing of the caller's desktop session, such as its WAYLAND_DISPLAY, may reach sway.
  command.inherit_environment = false;
  command.environment = {"PATH=/usr/bin:/bin",    "XDG_RUNTIME_DIR=" + runtime_dir_,
                         "HOME=" + runtime_dir_,  "WLR_BACKENDS=headless",
                         "WLR_RENDERER=pixman",   "WLR_LIBINPUT_NO_DEVICES=1",
                         "WLR_HEADLESS_OUTPUTS=1"};
  command.fds = {
      {0, Redirect::null()}, {1, Redirect::null()}, {2, Redirect::file(runtime_dir_ + "/sway.log")}};
  // Keeps a Ctrl-C in the caller's terminal from reaching sway directly; the destructor is what
  // ends it.
  command.new_session = true;
  sway_ = Child(command);

  // Ready once both its sockets are there and it answers on the one for commands.
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  for (;;) {
    const std::vector<std::string> displays = entriesStartingWith(runtime_dir_, "wayland-");
    // A lock file such as wayland-1.lock lies beside the socket wayland-1 and must not be taken
    // for it.
    const auto socket = std::find_if(displays.begin(), displays.end(),
                                     [](const std::string& name) { return !name.ends_with(".lock"); });
    const std::vector<std::string> ipc = entriesStartingWith(runtime_dir_, "sway-ipc.");
    if (socket != displays.end() && !ipc.empty()) {
      display_ = *socket;
      ipc_socket_ = runtime_dir_ + "/" + ipc.front();
      // A socket's file can be there before anything answers on it, so a real reply is what
      // counts.
      if (swaymsg({"-t", "get_outputs"})) {
        break;
      }
    }
    // Tells a crash at once, without waiting for the deadline.
    if (!sway_.running()) {
      failure_ = "sway ended at its start";
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      failure_ = "sway did not start";
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }

  if (!holdKeyboard()) {
    failure_ = "the seat got no keyboard";
    return false;
  }
  for (;;) {
    const std::optional<std::string> inputs = swaymsg({"-t", "get_inputs", "-r"});
    if (inputs && inputs->find("\"keyboard\"") != std::string::npos) {
      return true;
    }
    // Still the deadline set before sway answered, so the time spent on that and in holdKeyboard
    // counts.
    if (std::chrono::steady_clock::now() > deadline) {
      failure_ = "the seat got no keyboard";
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
}

bool WaylandServer::holdKeyboard() {
  // Shift goes down and up, then wtype sleeps for an hour; 66 minutes is as long as its sleep goes.
  Command command = client({"wtype", "-M", "shift", "-m", "shift", "-s", "4000000"});
  command.fds = {{0, Redirect::null()}, {1, Redirect::null()}, {2, Redirect::null()}};
  // A local until it is ready: on an early return its destructor kills it, and keyboard_ stays as
  // it was.
  Child keyboard(command);
  // It has sent Shift once it sleeps (in nanosleep or clock_nanosleep).
  const std::string syscall = "/proc/" + std::to_string(keyboard.pid()) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  for (;;) {
    std::ifstream in(syscall);
    int number = -1;
    // The file starts with the number of the system call the process is blocked in. While the
    // process runs it holds the word "running", which does not parse as a number, so the loop goes
    // on.
    if (in >> number && (number == SYS_nanosleep || number == SYS_clock_nanosleep)) {
      break;
    }
    if (!keyboard.running() || std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  // The new keyboard is already there when the old one ends, so the seat is not left without one
  // in between.
  keyboard_.stop(SIGTERM, 2s);
  keyboard_ = std::move(keyboard);
  return true;
}

std::string WaylandServer::swayLog() const {
  std::ifstream log(runtime_dir_ + "/sway.log");
  std::stringstream text;
  text << log.rdbuf();
  const std::string all = text.str();
  // Only the last 2000 bytes: a log of 5000 is cut to start at 3000.
  return all.empty() ? "" : "\nsway said:\n" + all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
}

std::vector<std::string> WaylandServer::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_dir_, "WAYLAND_DISPLAY=" + display_};
}

// Sets no descriptors; the callers fill in `fds`.
Command WaylandServer::client(std::vector<std::string> argv) const {
  Command command;
  command.argv = std::move(argv);
  command.inherit_environment = false;
  command.environment = clientEnvironment();
  for (const char* entry : {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"}) {
    command.environment.emplace_back(entry);
  }
  command.environment.push_back("SWAYSOCK=" + ipc_socket_);
  return command;
}

std::optional<std::string> WaylandServer::run(std::vector<std::string> argv) const {
  Command command = client(std::move(argv));
  command.fds = {{0, Redirect::null()}, {1, Redirect::pipeFromChild()}, {2, Redirect::null()}};
  Child child(command);
  const Fd output = child.takePipe(1);
  // Read before the wait, because a tool whose output is larger than the pipe holds, such as a
  // screenshot, would block in its write and not end. Without a full text the tool is killed.
  std::optional<std::string> text = readToEnd(output, 10s);
  const ExitStatus status = text ? child.wait(10s) : child.stop(SIGKILL);
  if (!status.exited || status.code != 0) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> WaylandServer::swaymsg(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {"swaymsg"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run(argv);
}

bool WaylandServer::setOutputScale(double scale) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", scale);
  if (!swaymsg({"output", kOutput, "scale", text})) {
    return false;
  }
  // Changed only after swaymsg has succeeded, so a refused scale leaves the old value.
  scale_ = scale;
  return true;
}

bool WaylandServer::wtype(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"wtype"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const bool typed = run(argv).has_value();
  // holdKeyboard stands first so that it also runs when the typing failed.
  return holdKeyboard() && typed;
}

Grab WaylandServer::grabScreen() const {
  const std::optional<std::string> ppm = run({"grim", "-t", "ppm", "-"});
  return ppm ? parsePpm(*ppm) : Grab{};
}

std::optional<Toplevel> WaylandServer::findWindow(std::string_view title) const {
  std::optional<std::string> tree = swaymsg({"-t", "get_tree", "-r"});
  if (!tree) {
    return std::nullopt;
  }
  std::string json = *tree;
  // rectAt matches its pattern without blanks between the parts.
  std::erase_if(json, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
  const std::size_t name = json.find("\"name\":\"" + std::string(title) + "\"");
  if (name == std::string::npos) {
    return std::nullopt;
  }
  // A node's rectangles come before its name: where it stands, and its window's place in it.
  const std::size_t rect = json.rfind("\"rect\":", name);
  const std::size_t window_rect = json.rfind("\"window_rect\":", name);
  const std::optional<Toplevel> outer = rectAt(json, rect == std::string::npos ? rect : rect + 7);
  const std::optional<Toplevel> inner =
      rectAt(json, window_rect == std::string::npos ? window_rect : window_rect + 14);
  // A window_rect without an area counts as no window.
  if (!outer || !inner || inner->width <= 0 || inner->height <= 0) {
    return std::nullopt;
  }
  // window_rect is relative to the node: a node at 100,50 with an inner place of 2,2 puts the
  // window at 102,52.
  return Toplevel{outer->x + inner->x, outer->y + inner->y, inner->width, inner->height};
}

bool WaylandServer::waitForNoWindow(std::string_view title, std::chrono::milliseconds timeout) const {
  // Each look at the condition runs swaymsg once.
  return pollUntil([&] { return !findWindow(title); }, timeout);
}

}  // namespace vellora::harness
