#pragma once

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

class AlarmPlayer;
class OvraApp;
class QObject;
class QWidget;
class SingleConsole;

// The start-up sequence, in the order the application relies on. Later
// singletons slot into registerSingletons() at their place in the sequence.
namespace Startup {
// The allocator's settings, made before any thread starts; the benchmarks
// measure the console's memory under them too. The allocator's arenas are
// capped (where it has them): the window's thread keeps the main one.
inline constexpr int kAllocatorArenas = 2;
// Blocks from this size up are mapped apart and unmapped when freed.
inline constexpr int kAllocatorMappedBytes = 1 << 20;
inline void configureAllocator() {
#if defined(__GLIBC__)
  // Each thread that allocates would otherwise get an arena of its own (up to
  // eight per core), and each keeps what was freed in it; the console's few
  // worker threads share these.
  mallopt(M_ARENA_MAX, kAllocatorArenas);
  // Fixed, these stop the allocator raising them after the first large block
  // is freed (to 32 and 64 MB): large blocks then go back to the system when
  // freed, and so does the free end of an arena, rather than staying resident.
  mallopt(M_MMAP_THRESHOLD, kAllocatorMappedBytes);
  mallopt(M_TRIM_THRESHOLD, kAllocatorMappedBytes);
#endif
}
// The names the application's folders (store, crash reports, caches) are found by.
inline void nameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("OvraConsole"));
  QCoreApplication::setOrganizationName(QStringLiteral("Ovra"));
}
// Dates, month and day names in the console's one locale (US English), whatever
// the machine's locale; before any widget is made, since widgets take it then.
void useConsoleLocale();
// Opens the key-value store's default box and the box "recent_diagnosis". A
// store file that is no readable database is moved aside and a fresh one made;
// wasReset then tells the caller, who lets the doctor know.
bool openStore(bool* wasReset = nullptr);
inline const QString kStoreResetNotice =
    QStringLiteral("The console's saved settings could not be read and were reset. The old file was kept.");
// One console per store: true when a console already running on it was asked
// to come forward, and this start is to leave. A running console that is
// ending (its window closed or gone) is waited for, and this one takes its
// place. Otherwise this console goes on, holding the store; where it cannot
// tell whether another one runs, it goes on with a broker install id of this
// run alone. Runs the event loop meanwhile.
bool handOverToRunningConsole(SingleConsole& single);
// How long a later start waits for the running console's answer.
inline constexpr std::chrono::milliseconds kHandOverLimit{3000};
// How long a later start waits for an ending console to let go of the store,
// and how often it looks.
inline constexpr std::chrono::milliseconds kEndingConsoleLimit{10000};
inline constexpr std::chrono::milliseconds kStoreFreePoll{50};
// Shows the window in front, restored if it was minimised, and mapped again
// if another program took it off the screen.
void bringForward(QWidget& window);
// The root window with its minimum size; its fonts are registered once it is shown.
OvraApp* prepareWindow();
// Makes and registers the process-wide singletons, and installs the presenters.
void registerSingletons();
// Gives the controllers the console's dialogs, messages and overlays for what
// they ask to show. Tests that make such a controller alone call it too.
void installPresenters();
// Full-window screens opened by features (charts, task tables) go onto the navigator.
void installScreenRoutes();
// Gives the review pages their chart screens. Shared builds open the charts'
// library for it, which alone links the plotting library; false when it could
// not be opened (nothing opens the charts then).
bool installChartScreens();
// Styles the global loading overlay.
void styleLoadingOverlay(OvraApp& window);
// Gives the alarm its speaker (the sound library's unless another is given) and loads the stored mute.
void initializeAlarmSound();
void initializeAlarmSound(std::unique_ptr<AlarmPlayer> player);
// Application-wide input rules: the wheel never changes a dropdown or a spin box,
// and focus rings show only while the keyboard is in use.
void installInputGuards();
// Closes every window, then the singletons: screens read controllers while
// they are torn down, and a controller asked for after the registry was
// emptied would be made again and outlive the application.
void shutDown(std::unique_ptr<OvraApp> window);
// Shows the start screen and gives the window the focus. `whenShown` runs in
// the event loop's first turn, once the window is on screen and ahead of
// anything the start screen does once shown.
void runUserInterface(OvraApp& window, std::function<void()> whenShown = {});
// Closing the last window quits once the analytics events sent on the way out
// (the window's closing among them) have gone, or after the grace at the latest.
// `quit` ends the program (QCoreApplication::quit unless another is given); the rule lasts as long as `owner`.
inline constexpr std::chrono::milliseconds kAnalyticsQuitGrace{3000};
void installQuitAfterAnalytics(QObject* owner = nullptr, std::function<void()> quit = {});
// The window's native window was destroyed by another program and cannot be
// shown again: what its close runs (the doctor's sign-out event among them)
// runs, and the console ends as after a close, even should the close be
// refused. `quit` as for installQuitAfterAnalytics().
void endWithoutWindow(OvraApp& window, std::function<void()> quit = {});
// The whole program: the application object, the start-up sequence, the event
// loop and the shutdown; returns the exit code. `whenStarted` runs once the
// store, the singletons and the alarm are ready (tests act on the running
// console through it).
int runConsole(int argc, char* argv[], std::function<void(OvraApp&)> whenStarted = {});
}  // namespace Startup
