#include "app/startup.h"

#ifdef OVRA_CONSOLE_LIBRARY
#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <cstdio>

#include "app/start_window.h"
#include "core/services/store_location.h"

// Loading the console's library, with the network, database and picture
// libraries it links, is most of the time to a first window; this program
// links Qt Widgets alone, puts its window up and then opens the library.
int main(int argc, char* argv[]) {
  Startup::configureAllocator();
  QApplication app(argc, argv);
  Startup::nameApplication();
  QPointer<StartWindow> start;
  if (!storeHeldByAnotherConsole(defaultStoreFilePath())) {
    start = new StartWindow();
    start->show();
    // Drawn before the loading, which would otherwise hold its first frame back.
    QCoreApplication::processEvents();
  }
  // By its full path beside this program, as the console opens its own modules.
  const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(OVRA_CONSOLE_LIBRARY));
  void* handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_GLOBAL);
  const auto run = handle != nullptr ? reinterpret_cast<int (*)()>(dlsym(handle, Startup::kLibraryEntry)) : nullptr;
  if (run == nullptr) {
    std::fprintf(stderr, "The console's library could not be opened: %s\n", dlerror());
    delete start.data();
    return 1;
  }
  const int code = run();
  delete start.data();
  return code;
}
#else
int main(int argc, char* argv[]) { return Startup::runConsole(argc, argv); }
#endif
