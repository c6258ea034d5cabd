// A console process that ends badly on request, for the crash-report tests.
// Usage: ovra-crash-child segv|abort|terminate|fatal [bytes]  crashes after
//        logging; with bytes, no file it writes may grow past that size, as on
//        a disk that fills up;
//        ovra-crash-child start  sends the kept reports as the console does at
//        start-up and exits with the number sent.
// The reports folder and the service address come from the environment.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "core/utils/app_logger.h"
#include "data/network/crash_reporter.h"

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

namespace {
QCoro::Task<void> sendAndExit() {
  const int sent = co_await CrashReporter::sendPending();
  QCoreApplication::exit(sent);
}

[[noreturn]] void crash(const QString& kind) {
  if (kind == QLatin1String("segv")) {
    // Through a volatile pointer, so the compiler cannot see the null.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (kind == QLatin1String("abort")) {
    std::abort();
  } else if (kind == QLatin1String("terminate")) {
    throw std::runtime_error("boom from the child");
  } else if (kind == QLatin1String("fatal")) {
    qFatal("fatal text from the child");
  }
  std::exit(2);
}
}  // namespace

int main(int argc, char** argv) {
#ifndef Q_OS_WIN
  // No core files from the crashes this program exists for.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
#endif
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ovra-crash-child"));
  CrashReporter::install();
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2 && arguments.size() != 3) return 2;
#ifndef Q_OS_WIN
  if (arguments.size() == 3) {
    // A write past the limit then fails with EFBIG, as one on a full disk fails.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t bytes = arguments.at(2).toULongLong();
    const rlimit fileSize{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &fileSize);
  }
#endif

  if (arguments.at(1) == QLatin1String("start")) {
    [[maybe_unused]] auto sending = sendAndExit();
    return QCoreApplication::exec();
  }
  AppLogger::error(QStringLiteral("CHILD"), QStringLiteral("last words before the crash"));
  crash(arguments.at(1));
}
