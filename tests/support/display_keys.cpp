#include "support/display_keys.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>

#include "kit/widgets/held_keys.h"

HeldKey::HeldKey(QWindow* window, Qt::Key key, Timing timing) : _window(window), _key(key), _timing(timing) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    _text = QStringLiteral("\r");
  } else if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
    _text = QString(QChar(key)).toLower();
  }
  _repeat = new QTimer(this);
  _repeat->setTimerType(Qt::PreciseTimer);
  connect(_repeat, &QTimer::timeout, this, &HeldKey::_tick);
}

void HeldKey::start() {
  _held.start();
  // Sees each release first, to give the press that pairs with it its time.
  qApp->installEventFilter(this);
  _send(QEvent::KeyPress, false);
  QTimer::singleShot(_timing.delayMs, Qt::PreciseTimer, this, [this] {
    _repeat->start(_timing.intervalMs);
    _tick();
  });
}

void HeldKey::_tick() {
  if (_held.elapsed() >= _timing.holdMs) {
    _repeat->stop();
    _send(QEvent::KeyRelease, false);
    qApp->removeEventFilter(this);
    _released = true;
    return;
  }
  switch (_shapes() % 3) {
    case 0:
      _sendRepeatPair(true);
      ++_flagged;
      break;
    case 1:
      _sendRepeatPair(false);
      break;
    default:
      _send(QEvent::KeyPress, false);
      break;
  }
}

void HeldKey::_send(QEvent::Type type, bool flagged) {
  if (!_window) return;
  if (type == QEvent::KeyPress) ++_presses;
  // The platform's own way in: the window first, with the window system's time.
  qt_handleKeyEvent(_window, type, _key, Qt::NoModifier, _text, flagged);
}

void HeldKey::_sendRepeatPair(bool flagged) {
  _releasedAt.reset();
  _send(QEvent::KeyRelease, flagged);
  if (!_window) return;
  if (!_releasedAt) {
    _send(QEvent::KeyPress, flagged);
    return;
  }
  // The server stamps both halves of a repeat with one time, however long the
  // release then took here: stamping the press when it is handed over, as the
  // platform's way in does, let a loaded machine part the two halves.
  const ulong at = *_releasedAt;
  ++_presses;
  // As the platform hands a press over: its shortcuts first, then the window.
  if (qt_sendShortcutOverrideEvent(_window, at, _key, Qt::NoModifier, _text, flagged)) return;
  QKeyEvent press(QEvent::KeyPress, _key, Qt::NoModifier, _text, flagged);
  press.setTimestamp(at);
  QSpontaneKeyEvent::setSpontaneous(&press);
  qApp->notify(_window, &press);
}

bool HeldKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease && watched == _window.data()) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() == _key) _releasedAt = key->timestamp();
  }
  return false;
}

namespace {
// A finger that let go of a key a moment ago takes a while to press it anew.
bool _fingerBack() {
  QObject context;
  bool back = false;
  QTimer::singleShot(HeldKeys::kRepeatPairMs * 4, Qt::PreciseTimer, &context, [&back] { back = true; });
  return QTest::qWaitFor([&back] { return back; }, 10000);
}
}  // namespace

bool tapKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  if (!_fingerBack()) return false;
  QTest::keyClick(window, key, modifiers);
  return true;
}

void keyAlreadyOnItsWay(QWindow* window, Qt::Key key) {
  const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : key == Qt::Key_Space ? QStringLiteral(" ") : QString();
  qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier, text);
  qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier, text);
}

bool holdKey(QWindow* window, Qt::Key key, HeldKey::Timing timing) {
  if (!_fingerBack()) return false;
  HeldKey held(window, key, timing);
  held.start();
  if (!QTest::qWaitFor([&held] { return held.released(); }, timing.delayMs + timing.holdMs + 30000)) return false;
  // A hold that held nothing but one kind of repeat would not be what a display sends.
  return held.flaggedRepeats() > 0 && held.unflaggedRepeats() > 0;
}

void typeOnDisplay(QWindow* window, const QString& text) {
  for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

QString typeClearAndTypeAgain(QLineEdit* field, QAbstractButton* clear, bool byKeyboard, const QString& first,
                              const QString& then) {
  if (field == nullptr || clear == nullptr) return QStringLiteral("<no field or no clear button>");
  QWidget* window = field->window();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) return QStringLiteral("<window not active>");
  QTest::mouseClick(field, Qt::LeftButton);
  if (!QTest::qWaitFor([field] { return field->hasFocus(); })) {
    return QStringLiteral("<the click left the field unfocused>");
  }
  typeOnDisplay(window->windowHandle(), first);
  if (field->text() != first) return QStringLiteral("<typed %1, the field holds %2>").arg(first, field->text());
  if (byKeyboard) {
    for (int tab = 0; tab < 5 && !clear->hasFocus(); ++tab) QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    if (!clear->hasFocus()) return QStringLiteral("<Tab never reached the clear button>");
    tapKey(window->windowHandle(), Qt::Key_Space);
  } else {
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
  }
  if (!field->text().isEmpty()) return QStringLiteral("<not cleared: %1>").arg(field->text());
  typeOnDisplay(window->windowHandle(), then);
  return field->text();
}
