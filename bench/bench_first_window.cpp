// Start-up as the doctor sees it: from starting the program to the X server's
// notice that its first window the doctor can work in is mapped (a splash-type
// window, which a program may put up while it loads, does not count), for the
// console and for a bare Qt window, run alternately in the same session so
// that their ratio holds across machines. Needs an X display (run it under
// xvfb-run). The console runs on a profile folder of its own, made by the
// first run, which is not counted: the figures are those of a returning
// doctor. The runs come in sets; each set prints both windows' medians and
// their ratio, and the program fails when any set's is over 1.3 (a spread of
// sets tells a slow start from a moment of load on a shared machine). A timed
// tool, not a test.
//   bench_first_window [sets=8] [runs per set=10]
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGiveUp = std::chrono::seconds(20);
// The most the console may take over the bare window, in every set.
constexpr double kLimit = 1.3;

xcb_atom_t atomNamed(xcb_connection_t* x, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// A window a program puts up while it loads, not one to work in: its type says so.
bool isSplash(xcb_connection_t* x, xcb_window_t window) {
  static const xcb_atom_t type = atomNamed(x, "_NET_WM_WINDOW_TYPE");
  static const xcb_atom_t splash = atomNamed(x, "_NET_WM_WINDOW_TYPE_SPLASH");
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr);
  bool found = false;
  if (reply != nullptr) {
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_atom_t));
    found = std::find(types, types + count, splash) != types + count;
  }
  std::free(reply);
  return found;
}

// Milliseconds from spawning `program` to the first map of a window the doctor
// can work in: neither an override-redirect one (menus and tooltips are) nor
// a splash.
std::optional<double> timeToFirstMap(xcb_connection_t* x, const std::string& program,
                                     const std::vector<std::string>& environment) {
  while (xcb_generic_event_t* stale = xcb_poll_for_event(x)) std::free(stale);
  std::vector<char*> env;
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) return std::nullopt;
  std::optional<double> mapped;
  const int fd = xcb_get_file_descriptor(x);
  while (!mapped && Clock::now() - start < kGiveUp && !xcb_connection_has_error(x)) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !mapped && !map->override_redirect) {
        // Timed as it came; the look at its type that follows is not counted.
        const double at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!isSplash(x, map->window)) mapped = at;
      }
      std::free(event);
    }
    if (mapped) break;
    pollfd wait{fd, POLLIN, 0};
    poll(&wait, 1, 50);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return mapped;
}

struct Figures {
  std::vector<double> ms;
  double at(double fraction) const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5)];
  }
};

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // The display is X's; a profile's folders are set per run.
    if (text.rfind("QT_QPA_PLATFORM=", 0) == 0 || text.rfind("XDG_", 0) == 0 || text.rfind("OVRA_STORE_PATH=", 0) == 0) {
      continue;
    }
    env.push_back(text);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Other work on the machine shows in the spread of the sets: the load
// averages over 1, 5 and 15 minutes.
QByteArray loadAverage() {
  QFile load(QStringLiteral("/proc/loadavg"));
  if (!load.open(QIODevice::ReadOnly)) return "?";
  return load.readAll().split(' ').mid(0, 3).join(' ');
}

}  // namespace

int main(int argc, char** argv) {
  const int sets = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::printf("no X display: run under xvfb-run\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  QTemporaryDir profiles;
  const std::string folder = QFile::encodeName(profiles.path()).toStdString();
  // Both programs get the same runtime folder (the user's, private), as a desktop session gives them.
  const std::string runtime = "XDG_RUNTIME_DIR=" + folder;
  const std::vector<std::string> bareEnvironment = environmentWith({runtime});
  const std::vector<std::string> consoleEnvironment =
      environmentWith({runtime, "OVRA_STORE_PATH=" + folder + "/store.sqlite3", "XDG_CONFIG_HOME=" + folder + "/config",
                       "XDG_DATA_HOME=" + folder + "/data", "XDG_CACHE_HOME=" + folder + "/cache"});
  std::printf("first window mapped, %d sets of %d runs each, load average %s\n", sets, runs,
              loadAverage().constData());
  std::vector<double> ratios;
  // The first run of each fills the disk cache and the profile and is not counted.
  for (int set = 0; set < sets; ++set) {
    Figures bare, console;
    for (int run = set == 0 ? -1 : 0; run < runs; ++run) {
      const std::optional<double> anchor = timeToFirstMap(x, OVRA_FIRST_WINDOW_ANCHOR, bareEnvironment);
      const std::optional<double> own = timeToFirstMap(x, OVRA_FIRST_WINDOW_CONSOLE, consoleEnvironment);
      if (!anchor || !own) {
        std::printf("a window never mapped (%s)\n", anchor ? "console" : "bare window");
        return 1;
      }
      if (run < 0) continue;
      bare.ms.push_back(*anchor);
      console.ms.push_back(*own);
    }
    ratios.push_back(console.at(0.5) / bare.at(0.5));
    std::printf("  set %d: median bare window %.1f ms, console's window %.1f ms, ratio %.2f%s"
                "  (bare %.1f-%.1f, console %.1f-%.1f ms; load %s)\n",
                set + 1, bare.at(0.5), console.at(0.5), ratios.back(), ratios.back() > kLimit ? " OVER" : "",
                bare.at(0), bare.at(1), console.at(0), console.at(1), loadAverage().constData());
    std::fflush(stdout);
  }
  Figures spread{ratios};
  std::printf("  console / bare  %.2f to %.2f x over %d sets (median %.2f), limit %.1f in every set\n", spread.at(0),
              spread.at(1), sets, spread.at(0.5), kLimit);
  std::printf("  load average now %s\n", loadAverage().constData());
  xcb_disconnect(x);
  const auto over = std::count_if(ratios.begin(), ratios.end(), [](double ratio) { return ratio > kLimit; });
  if (over > 0) {
    std::printf("FAILED: %d of %d sets over %.1f x the bare window\n", static_cast<int>(over), sets, kLimit);
    return 1;
  }
  std::printf("passed: every set at or under %.1f x\n", kLimit);
  return 0;
}
