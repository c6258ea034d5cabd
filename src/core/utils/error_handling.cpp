#include "core/utils/error_handling.h"

#include "core/utils/app_logger.h"

#if defined(__GLIBC__)
#include <execinfo.h>

#include <cstdlib>
#endif

QString currentStackTrace() {
#if defined(__GLIBC__)
  void* frames[48];
  const int count = backtrace(frames, 48);
  char** symbols = backtrace_symbols(frames, count);
  if (symbols == nullptr) return {};
  QStringList lines;
  // Frame 0 is this function.
  for (int i = 1; i < count; ++i) lines << QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols[i]));
  std::free(symbols);
  return lines.join(QLatin1Char('\n'));
#else
  return {};
#endif
}

void errorHandling(const QString& error, const QString& stackTrace) {
  AppLogger::error(QStringLiteral("ERROR"), error);
  AppLogger::error(QStringLiteral("STACKTRACE"), stackTrace);
}

void errorHandling(const std::exception& error, const QString& stackTrace) {
  errorHandling(QString::fromUtf8(error.what()), stackTrace);
}

void errorHandling(std::exception_ptr error, const QString& stackTrace) {
  QString text = QStringLiteral("unknown error");
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
  }
  errorHandling(text, stackTrace);
}
