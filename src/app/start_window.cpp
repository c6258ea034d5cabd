#include "app/start_window.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "core/constants/theme.h"
#include "core/services/store_location.h"

StartWindow::StartWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("start_window"));
  QPalette background = palette();
  background.setColor(QPalette::Window, QColor::fromRgb(AppColors::kStartBackground));
  setPalette(background);
  setAutoFillBackground(true);
  // Where the console's window comes, maximised.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
  qApp->installEventFilter(this);
}

StartWindow::~StartWindow() { qApp->removeEventFilter(this); }

bool StartWindow::eventFilter(QObject* watched, QEvent* event) {
  if (_steppingAside || !watched->isWidgetType()) return false;
  const auto* widget = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::Paint && widget->window() != this) {
    // In the next turn, once that frame is on screen: until then this one stands in for it.
    QTimer::singleShot(0, this, &StartWindow::_stepAside);
    _steppingAside = true;
    qApp->removeEventFilter(this);
  } else if (event->type() == QEvent::Show && widget->isWindow() && widget != this && !_consoleShown) {
    _consoleShown = true;
    QTimer::singleShot(kStepAsideAfterShownMs, this, &StartWindow::_stepAside);
  }
  return false;
}

void StartWindow::_stepAside() {
  _steppingAside = true;
  qApp->removeEventFilter(this);
  hide();
  deleteLater();
}

bool storeHeldByAnotherConsole(const QString& storePath) {
#ifdef Q_OS_UNIX
  // The running console holds the system's lock on the file; taken here, it
  // goes again with the descriptor, and the console's own claim follows.
  const QByteArray path = QFile::encodeName(storeLockFilePath(storePath));
  const int handle = ::open(path.constData(), O_RDWR | O_CLOEXEC);
  if (handle < 0) return false;
  const bool held = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(handle);
  return held;
#else
  Q_UNUSED(storePath);
  return false;
#endif
}
