#include "core/utils/link_opener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <utility>

#include "core/utils/snackbar.h"

namespace {
std::function<bool(const QUrl&)>& _opener() {
  static std::function<bool(const QUrl&)> opener;
  return opener;
}

std::chrono::milliseconds& _launcherVerdict() {
  static std::chrono::milliseconds wait = kLauncherVerdict;
  return wait;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// Resumes its caller once, with the launcher's verdict: its exit, or true
// when it is still running after the wait.
struct LauncherVerdict {
  QProcess* process;
  std::chrono::milliseconds wait;
  bool opened = false;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> caller) {
    auto* watch = new QObject(process);
    auto decide = [this, caller, watch](bool verdict) {
      opened = verdict;
      watch->deleteLater();
      QObject::disconnect(watch, nullptr, nullptr, nullptr);
      QTimer::singleShot(0, [caller] { caller.resume(); });
    };
    auto decided = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::finished, watch, [decide, decided](int code, QProcess::ExitStatus status) {
      if (std::exchange(*decided, true)) return;
      decide(status == QProcess::NormalExit && code == 0);
    });
    QTimer::singleShot(wait, watch, [decide, decided] {
      if (std::exchange(*decided, true)) return;
      decide(true);
    });
  }
  bool await_resume() const noexcept { return opened; }
};

// The platform's own opener only starts xdg-open and never hears that it
// failed, so the console runs it and reads its exit. A launcher that keeps
// the browser in the foreground has not failed once the wait is over; it is
// left running (the application ends it at exit, not the browser it started).
QCoro::Task<bool> _runLauncher(QString launcher, QUrl url) {
  auto* process = new QProcess(QCoreApplication::instance());
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  process->setProgram(launcher);
  process->setArguments({url.toString(QUrl::FullyEncoded)});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // Starting is synchronous here: a launcher that cannot run is known at once.
  process->start(QIODevice::NotOpen);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    co_return false;
  }
  co_return co_await LauncherVerdict{process, _launcherVerdict()};
}
#endif
}  // namespace

void setUrlOpener(std::function<bool(const QUrl&)> opener) { _opener() = std::move(opener); }

void setLauncherVerdict(std::chrono::milliseconds wait) { _launcherVerdict() = wait; }

bool isWebAddress(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         !url.host().isEmpty();
}

QCoro::Task<bool> openWebAddress(QUrl url) {
  if (!isWebAddress(url)) co_return false;
  if (_opener()) co_return _opener()(url);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!launcher.isEmpty()) co_return co_await _runLauncher(launcher, url);
#endif
  co_return QDesktopServices::openUrl(url);
}

QCoro::Task<void> launchURL(QString address, QString linkName) {
  if (co_await openWebAddress(QUrl(address, QUrl::StrictMode))) co_return;
  const QString target = address.trimmed().isEmpty() && !linkName.isEmpty()
                             ? QStringLiteral("%1: no address is set").arg(linkName)
                             : address;
  showAlertSnack(QStringLiteral("Error"), QStringLiteral("Could not launch ") + target);
  co_return;
}
