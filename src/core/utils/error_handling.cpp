/*
 * Writes caught errors to the log in two forms. An exception that also derives from OutsideFailure
 * becomes one ERROR line, while another error gets a STACKTRACE entry as well. The exception_ptr
 * functions rethrow inside their own try block to regain the typed error, then hand it on to the
 * overloads for std::exception or plain text.
 */
#include "core/utils/error_handling.h"

#include "core/utils/app_logger.h"
#include "core/utils/outside_failure.h"

#if defined(__GLIBC__)
#include <execinfo.h>

#include <cstdlib>
#endif

QString currentStackTrace() {
#if defined(__GLIBC__)
  void* frames[48];
  const int count = backtrace(frames, 48);
  char** symbols = backtrace_symbols(frames, count);
  // backtrace_symbols gives null when it can't allocate, and the caller then gets an empty trace.
  if (symbols == nullptr) return {};
  QStringList lines;
  // Frame 0 is this function.
  for (int i = 1; i < count; ++i) lines << QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols[i]));
  // The array and its strings are one allocated block, so a single free releases both, after the
  // loop has copied the texts.
  std::free(symbols);
  return lines.join(QLatin1Char('\n'));
#else
  return {};
#endif
}

bool isOutsideFailure(const std::exception& error) { return dynamic_cast<const OutsideFailure*>(&error) != nullptr; }

QString failureText(const QString& what, const std::exception& error) {
  QString text = what + QStringLiteral(": ") + QString::fromUtf8(error.what());
  if (!isOutsideFailure(error)) text += QLatin1Char('\n') + currentStackTrace();
  return text;
}

void errorHandling(const QString& error, const QString& stackTrace) {
  AppLogger::error(QStringLiteral("ERROR"), error);
  AppLogger::error(QStringLiteral("STACKTRACE"), stackTrace);
}

void errorHandling(const std::exception& error, const QString& stackTrace) {
  // Where the fault is elsewhere, a trace of this program says nothing.
  if (isOutsideFailure(error)) {
    AppLogger::error(QStringLiteral("ERROR"), QString::fromUtf8(error.what()));
    return;
  }
  errorHandling(QString::fromUtf8(error.what()), stackTrace);
}

void errorHandling(std::exception_ptr error, const QString& stackTrace) {
  try {
    // Rethrowing a null exception_ptr is undefined, so a null one skips this and is logged as
    // "unknown error", like a thrown value that isn't a std::exception.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    errorHandling(e, stackTrace);
    return;
  } catch (...) {
  }
  errorHandling(QStringLiteral("unknown error"), stackTrace);
}

void errorHandlingFor(const QString& what, std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    if (isOutsideFailure(e)) {
      AppLogger::error(QStringLiteral("ERROR"), failureText(what, e));
      return;
    }
  } catch (...) {
  }
  // The default trace is taken here, so it shows where the error was handled, not where it was
  // thrown.
  errorHandling(error);
}
