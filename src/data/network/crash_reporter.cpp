/*
 * Writes one report when the process dies and posts the kept reports later. install() prepares the
 * paths, the header and a copy of the log, then hooks Qt's messages, std::terminate and the fatal
 * signals. Those hooks meet in _writeReport, which writes a partial file and renames it once
 * complete. Each non-fatal Qt message refreshes the log copy. sendPending picks up the renamed
 * files, posts them one by one and deletes those delivered.
 */
#include "data/network/crash_reporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "core/constants/build_settings.h"
#include "core/utils/app_logger.h"
#include "core/utils/json_reader.h"
#include "data/network/http_client.h"

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <qt_windows.h>
#else
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr char _kTag[] = "CRASH";
// Prefix and suffix both name a new report and find the waiting ones, so install() and
// pendingReports() must go on sharing them.
constexpr char _kPrefix[] = "crash-";
constexpr char _kSuffix[] = ".txt";

// Everything the fatal path reads is prepared at install time and kept in
// static storage, so that a signal handler only has to write it out.
std::string _reportPath;
// The report path plus ".part". That ending does not match the "crash-*.txt" filter, so an
// unfinished file is not picked up for sending.
std::string _partialPath;
std::string _header;

// The last log lines, rendered twice over: the logger fills the spare copy and
// then flips the index, so a signal never sees a half-written copy.
constexpr size_t _kLogCapacity = 64 * 1024;
char _logCopies[2][_kLogCapacity];
size_t _logLengths[2] = {0, 0};
// Index of the copy a report may read; the other one is free to be overwritten.
std::atomic<int> _currentLog{0};

// Never cleared, so the first reason wins. std::terminate and qFatal go on to abort, and the
// SIGABRT that follows finds the flag set.
std::atomic_flag _reportWritten = ATOMIC_FLAG_INIT;
// Set by a write that did not go through; only the one report's writer touches it.
bool _reportIncomplete = false;
bool _installed = false;
QtMessageHandler _previousMessageHandler = nullptr;

#ifdef Q_OS_WIN
// Binary mode keeps "\n" as one byte; text mode would write "\r\n".
int _openReport(const char* path) { return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600); }
void _writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    // _write takes an unsigned count and may write less than asked, so the loop moves on by what
    // was written. 70000 bytes need at least two rounds, the first of at most 65536.
    const int chunk = _write(fd, data, static_cast<unsigned>(length > 65536 ? 65536 : length));
    if (chunk <= 0) {
      _reportIncomplete = true;
      return;
    }
    data += chunk;
    length -= static_cast<size_t>(chunk);
  }
}
bool _closeReport(int fd) {
  const bool synced = _commit(fd) == 0;
  // _close stands first so that the descriptor is closed even when the flush failed.
  return _close(fd) == 0 && synced;
}
void _removeReport(const char* path) { _unlink(path); }
#else
int _openReport(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }
void _writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t chunk = ::write(fd, data, length);
    // A signal interrupted the call before a byte was written, so the same piece is tried again.
    if (chunk < 0 && errno == EINTR) continue;
    if (chunk <= 0) {
      _reportIncomplete = true;
      return;
    }
    data += chunk;
    length -= static_cast<size_t>(chunk);
  }
}
bool _closeReport(int fd) {
  // EINVAL and ENOTSUP mean that the target cannot be synced, not that data was lost, so they do
  // not cost the report its name.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  return ::close(fd) == 0 && synced;
}
void _removeReport(const char* path) { ::unlink(path); }
#endif

void _writeText(int fd, const char* text) { _writeAll(fd, text, std::strlen(text)); }

// Decimal text of value into buffer (at least 24 bytes); no allocation.
const char* _decimal(long long value, char* buffer) {
  char digits[24];
  int count = 0;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic gives the right magnitude even for the smallest long long,
  // where -value would overflow.
  unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  // Digits come out last first: -15 collects '5', '1' and is then written back as "-15". The do
  // loop runs at least once, so 0 gives "0".
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && count < 23);
  int at = 0;
  if (negative) buffer[at++] = '-';
  while (count > 0) buffer[at++] = digits[--count];
  buffer[at] = '\0';
  return buffer;
}

void _writeStackTrace(int fd) {
#ifdef Q_OS_WIN
  void* frames[64];
  const USHORT count = RtlCaptureStackBackTrace(0, 64, frames, nullptr);
  static const char hex[] = "0123456789abcdef";
  for (USHORT i = 0; i < count; ++i) {
    // Holds "0x", two hex digits per address byte and the newline. With 8-byte pointers that is 19
    // characters in an array of 20.
    char line[2 + 2 * sizeof(void*) + 2];
    int at = 0;
    line[at++] = '0';
    line[at++] = 'x';
    const auto address = reinterpret_cast<quintptr>(frames[i]);
    // Goes from the highest four bits to the lowest, which keeps leading zeros and gives the lines
    // equal width.
    for (int shift = static_cast<int>(sizeof(void*) * 8) - 4; shift >= 0; shift -= 4) line[at++] = hex[(address >> shift) & 0xf];
    line[at++] = '\n';
    _writeAll(fd, line, static_cast<size_t>(at));
  }
#else
  void* frames[64];
  const int count = backtrace(frames, 64);
  // Writes straight to the descriptor, whereas backtrace_symbols would allocate memory for its
  // result.
  backtrace_symbols_fd(frames, count, fd);
#endif
}

// Writes the one report of this process. Only async-signal-safe calls: it
// runs inside signal handlers.
void _writeReport(const char* reason) {
  if (_reportWritten.test_and_set()) return;
  // The path stays empty until install() has filled it.
  if (_partialPath.empty()) return;
  const int fd = _openReport(_partialPath.c_str());
  if (fd < 0) return;
  _writeAll(fd, _header.data(), _header.size());
  _writeText(fd, "reason: ");
  _writeText(fd, reason);
  _writeText(fd, "\n\n--- last log lines ---\n");
  // The index is read once, so that text and length come from the same copy even if a refresh
  // flips it meanwhile.
  const int current = _currentLog.load();
  _writeAll(fd, _logCopies[current], _logLengths[current]);
  _writeText(fd, "\n--- stack trace ---\n");
  _writeStackTrace(fd);
  // The stack trace's writer says nothing of a failure: a full disk fails this line too.
  _writeText(fd, "--- end of report ---\n");
  const bool closed = _closeReport(fd);
  // Only a complete report gets the name that is sent; a cut one is not kept.
  if (!closed || _reportIncomplete || std::rename(_partialPath.c_str(), _reportPath.c_str()) != 0) {
    _removeReport(_partialPath.c_str());
  }
}

void _refreshLogCopy() {
  QByteArray text = AppLogger::recentLines().join(QLatin1Char('\n')).toUtf8();
  // Keeps the newest end of the log. Of 70000 bytes the first 4464 are dropped, which may cut
  // through a line or a multi-byte character.
  if (static_cast<size_t>(text.size()) > _kLogCapacity) text = text.right(static_cast<qsizetype>(_kLogCapacity));
  const int spare = 1 - _currentLog.load();
  std::memcpy(_logCopies[spare], text.constData(), static_cast<size_t>(text.size()));
  _logLengths[spare] = static_cast<size_t>(text.size());
  // Flipped last, once bytes and length are in place; an earlier flip would expose a half-filled
  // copy.
  _currentLog.store(spare);
}

void _onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt aborts the process after a fatal message has been handled, so the report is written before
  // the message is passed on. The text then stands as the reason.
  if (type == QtFatalMsg) {
    const std::string reason = "qFatal: " + message.toStdString();
    _writeReport(reason.c_str());
  }
  // Keeps the handler that was there before working; null means that Qt's default output was in
  // use.
  if (_previousMessageHandler != nullptr) {
    _previousMessageHandler(type, context, message);
  } else {
    qt_message_output(type, context, message);
  }
  // The logger has stored its line by the time it prints it.
  if (type != QtFatalMsg) _refreshLogCopy();
}

void _onTerminate() {
  std::string reason = "std::terminate";
  // The pointer is null when terminate was called with no exception being handled, and the plain
  // reason stays. Rethrowing is how the exception's type and text are reached.
  if (const std::exception_ptr inFlight = std::current_exception()) {
    try {
      std::rethrow_exception(inFlight);
    } catch (const std::exception& error) {
      reason += std::string(" after an uncaught exception: ") + error.what();
    } catch (...) {
      reason += " after an uncaught exception of unknown type";
    }
  }
  _writeReport(reason.c_str());
  std::abort();
}

const char* _signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
#ifndef Q_OS_WIN
    case SIGBUS: return "SIGBUS";
#endif
    default: return "signal";
  }
}

// Signal 11 on Linux gives "signal 11 (SIGSEGV)". The check on at + 1 keeps the last byte for the
// terminator, so a longer text is cut instead of overrunning the buffer.
void _signalReason(int signal, char* out, size_t capacity) {
  // "signal <n> (<name>)" without snprintf, which is not async-signal-safe.
  char number[24];
  const char* parts[] = {"signal ", _decimal(signal, number), " (", _signalName(signal), ")"};
  size_t at = 0;
  for (const char* part : parts) {
    for (const char* c = part; *c != '\0' && at + 1 < capacity; ++c) out[at++] = *c;
  }
  out[at] = '\0';
}

#ifdef Q_OS_WIN
void _onSignal(int signal) {
  char reason[64];
  _signalReason(signal, reason, sizeof(reason));
  _writeReport(reason);
  // With the default action back in place, the raise below ends the process instead of coming back
  // here.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

LONG WINAPI _onUnhandledException(EXCEPTION_POINTERS* info) {
  char reason[64] = "unhandled exception 0x";
  static const char hex[] = "0123456789abcdef";
  // Stays 0 when Windows hands over no exception record. An access violation reads "unhandled
  // exception 0xc0000005"; its eight digits end well within the 64 bytes.
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr ? info->ExceptionRecord->ExceptionCode : 0;
  size_t at = std::strlen(reason);
  for (int shift = 28; shift >= 0; shift -= 4) reason[at++] = hex[(code >> shift) & 0xf];
  reason[at] = '\0';
  _writeReport(reason);
  // Lets Windows go on with its usual handling of the crash.
  return EXCEPTION_CONTINUE_SEARCH;
}

void _installSignalHandlers() {
  for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL}) std::signal(signal, &_onSignal);
  // C runtime signals and structured exceptions are hooked separately. If one crash reaches both,
  // _reportWritten keeps the first report.
  SetUnhandledExceptionFilter(&_onUnhandledException);
}
#else
void _onSignal(int signal, siginfo_t*, void*) {
  char reason[64];
  _signalReason(signal, reason, sizeof(reason));
  _writeReport(reason);
  // The handler was reset to the default on entry: raised again, the signal
  // ends the process as it would have without us.
  raise(signal);
}

void _installSignalHandlers() {
  // A stack of its own, so that a stack overflow can still be reported.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof(alternateStack);
  // An alternate stack belongs to the calling thread, here the one that runs install().
  sigaltstack(&stack, nullptr);

  struct sigaction action{};
  action.sa_sigaction = &_onSignal;
  sigemptyset(&action.sa_mask);
  // SA_SIGINFO selects the three-argument handler, SA_ONSTACK moves it to the stack above, and
  // SA_RESETHAND restores the default action on entry, which the raise in _onSignal depends on.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) sigaction(signal, &action, nullptr);

  // The first backtrace() loads its library, which is not safe inside a handler.
  void* warmUp[1];
  backtrace(warmUp, 1);
}
#endif

QString _version() { return BuildSettings::appVersion(); }

// Gathered at install time because these Qt calls allocate, which a signal handler must not do.
// Each line ends in a newline, so "reason: " starts a line of its own.
std::string _buildHeader() {
  QString header;
  header += QStringLiteral("OVRA console crash report\n");
  header += QStringLiteral("version: ") + _version() + QLatin1Char('\n');
  header += QStringLiteral("environment: ") + QString::fromLatin1(CrashReporter::kEnvironment) + QLatin1Char('\n');
  header += QStringLiteral("started: ") + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char('\n');
  header += QStringLiteral("platform: ") + QSysInfo::prettyProductName() + QLatin1Char('\n');
  header += QStringLiteral("kernel: ") + QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() +
            QLatin1Char('\n');
  header += QStringLiteral("architecture: ") + QSysInfo::currentCpuArchitecture() + QLatin1Char('\n');
  header += QStringLiteral("cores: ") + QString::number(QThread::idealThreadCount()) + QLatin1Char('\n');
  header += QStringLiteral("qt: ") + QString::fromLatin1(qVersion()) + QLatin1Char('\n');
  header += QStringLiteral("process: ") + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\n');
  return header.toStdString();
}

}  // namespace

// Paths, header and log copy must be ready before the hooks go in, since a crash can call them
// from then on.
void CrashReporter::install() {
  if (_installed) return;
  _installed = true;

  const QString folder = reportsFolder();
  QDir().mkpath(folder);
  // The UTC time is that of the install, not of the crash. The process id keeps two processes
  // started in the same millisecond apart.
  const QString name = QString::fromLatin1(_kPrefix) +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) +
                       QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) +
                       QString::fromLatin1(_kSuffix);
  // Converted here to the byte form the file calls take, as the fatal path cannot do it.
  _reportPath = QFile::encodeName(QDir(folder).filePath(name)).toStdString();
  _partialPath = _reportPath + ".part";
  _header = _buildHeader();
  _refreshLogCopy();

  _previousMessageHandler = qInstallMessageHandler(&_onMessage);
  std::set_terminate(&_onTerminate);
  _installSignalHandlers();
}

bool CrashReporter::isInstalled() { return _installed; }

QString CrashReporter::reportsFolder() {
  const QString overridden = qEnvironmentVariable(kFolderVariable);
  if (!overridden.isEmpty()) return overridden;
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/crash-reports");
}

QStringList CrashReporter::pendingReports() {
  QDir folder(reportsFolder());
  const QStringList names =
      folder.entryList({QString::fromLatin1(_kPrefix) + QLatin1Char('*') + QString::fromLatin1(_kSuffix)}, QDir::Files,
                       QDir::Time | QDir::Reversed);
  QStringList paths;
  for (const QString& name : names) paths << folder.filePath(name);
  return paths;
}

// Address and key are taken by value and live in the coroutine; the client is a reference and must
// outlive the task.
QCoro::Task<int> CrashReporter::sendPending(HttpClient& client, QString address, QString key) {
  if (address.isEmpty()) co_return 0;
  int sent = 0;
  for (const QString& path : pendingReports()) {
    QFile file(path);
    // A report that cannot be opened is left in place and not counted.
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = file.readAll();
    file.close();

    // Keeps the fields in the order they are added; the plain json type would sort them by name.
    ordered_json body;
    body["environment"] = kEnvironment;
    body["release"] = _version().toStdString();
    body["tracesSampleRate"] = kTracesSampleRate;
    body["profilesSampleRate"] = kProfilesSampleRate;
    body["fileName"] = QFileInfo(path).fileName().toStdString();
    body["report"] = text.toStdString();

    HttpRequest request;
    request.method = "POST";
    request.path = address;
    // A report may hold bytes that are not UTF-8; they are replaced rather than refused.
    request.body = QByteArray::fromStdString(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    HttpHeader::set(request.headers, "content-type", "application/json");
    if (!key.isEmpty()) HttpHeader::set(request.headers, kKeyHeader, key.toUtf8());

    bool delivered = false;
    try {
      // Returning without an exception counts as delivered. An HttpException keeps this file and
      // moves on to the next; another type of exception leaves the function and ends the round.
      co_await client.send(std::move(request));
      delivered = true;
    } catch (const HttpException& failure) {
      AppLogger::warn(QString::fromLatin1(_kTag), QStringLiteral("Report kept for later: ") + failure.message());
    }
    if (delivered) {
      QFile::remove(path);
      ++sent;
    }
  }
  co_return sent;
}

QCoro::Task<int> CrashReporter::sendPending() {
  // The client lives in this coroutine's frame. Awaiting the inner task, rather than returning it,
  // keeps the client alive until the last report is done.
  HttpClient client{HttpOptions{}};
  co_return co_await sendPending(client, BuildSettings::crashReportUrl(), BuildSettings::crashReportKey());
}
