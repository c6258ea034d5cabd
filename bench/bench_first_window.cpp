// Start-up as the doctor sees it: from starting the program to the X server's
// notice that its first top-level window is mapped, for the console and for a
// bare Qt window, run alternately in the same session so that their ratio
// holds across machines. Needs an X display (run it under xvfb-run). The
// console runs on a profile folder of its own, made by the first run, which
// is not counted: the figures are those of a returning doctor. The runs come
// in sets; each set's ratio is that of its medians, and the program fails
// when any set's is over 1.3 (a spread of sets tells a slow start from a
// moment of load on a shared machine). A timed tool, not a test.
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
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGiveUp = std::chrono::seconds(20);
// The most the console may take over the bare window, in every set.
constexpr double kLimit = 1.3;

// Milliseconds from spawning `program` to the first map of a window that is
// not an override-redirect one (menus and tooltips are).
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
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !mapped &&
          !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect) {
        mapped = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

// Other work on the machine shows in the spread of the sets.
QByteArray loadAverage() {
  QFile load(QStringLiteral("/proc/loadavg"));
  return load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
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
  const std::vector<std::string> consoleEnvironment =
      environmentWith({"OVRA_STORE_PATH=" + folder + "/store.sqlite3", "XDG_CONFIG_HOME=" + folder + "/config",
                       "XDG_DATA_HOME=" + folder + "/data", "XDG_CACHE_HOME=" + folder + "/cache"});
  std::printf("first window mapped, %d sets of %d runs each, load average %s\n", sets, runs,
              loadAverage().constData());
  std::vector<double> ratios;
  // The first run of each fills the disk cache and the profile and is not counted.
  for (int set = 0; set < sets; ++set) {
    Figures bare, console;
    for (int run = set == 0 ? -1 : 0; run < runs; ++run) {
      const std::optional<double> anchor = timeToFirstMap(x, OVRA_FIRST_WINDOW_ANCHOR, environmentWith({}));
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
    std::printf("  set %d  bare min %.1f median %.1f max %.1f ms  console min %.1f median %.1f max %.1f ms  %.2f x\n",
                set + 1, bare.at(0), bare.at(0.5), bare.at(1), console.at(0), console.at(0.5), console.at(1),
                ratios.back());
  }
  Figures spread{ratios};
  std::printf("  console / bare  %.2f to %.2f x over %d sets (median %.2f)\n", spread.at(0), spread.at(1), sets,
              spread.at(0.5));
  std::printf("  load average now %s\n", loadAverage().constData());
  xcb_disconnect(x);
  if (spread.at(1) > kLimit) {
    std::printf("FAILED: a set took over %.1f x the bare window\n", kLimit);
    return 1;
  }
  return 0;
}
