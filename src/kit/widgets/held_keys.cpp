#include "kit/widgets/held_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

const char* const kEnterSubmits = "ovraEnterSubmits";

bool _isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Whether a held key's repeats would act again where the keyboard is now.
bool _dropsRepeat(int key) {
  QWidget* focus = QApplication::focusWidget();
  if (_isEnter(key)) {
    // Held in a notes field, Enter adds lines as it always has.
    const auto* plain = qobject_cast<QPlainTextEdit*>(focus);
    const auto* rich = qobject_cast<QTextEdit*>(focus);
    const bool newLines = (plain != nullptr && !plain->isReadOnly()) || (rich != nullptr && !rich->isReadOnly());
    return !newLines || focus->property(kEnterSubmits).toBool();
  }
  return key == Qt::Key_Space && qobject_cast<QAbstractButton*>(focus) != nullptr;
}

class Watch final : public QObject {
 public:
  explicit Watch(QObject* parent) : QObject(parent) {
    _clock.start();
    // A key released while another program had the keyboard is never seen released here.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive) _keys.clear();
    });
  }

  bool isRepeat(const QKeyEvent& event) const {
    if (event.isAutoRepeat()) return true;
    // Widgets meet the press the window met, the same event.
    return event.type() == QEvent::KeyPress && _current.event == &event && _current.key == event.key() &&
           _current.timestamp == event.timestamp() && _current.repeat;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Once per key event, where the window system hands it to a window;
    // widgets may swallow theirs (a loading overlay does), windows keep them.
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType()) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
      _onRelease(*key);
      return false;
    }
    const bool repeat = _onPress(*key);
    _current = {key, key->key(), key->timestamp(), repeat};
    return repeat && _dropsRepeat(key->key());
  }

 private:
  struct KeyState {
    bool down = false;
    bool released = false;
    qint64 releasedAt = 0;
    bool releaseTimedByClock = false;
  };
  struct Press {
    const QKeyEvent* event = nullptr;
    int key = 0;
    quint64 timestamp = 0;
    bool repeat = false;
  };

  // The window system's time of the event, or ours for an event without one.
  qint64 _time(const QKeyEvent& event, bool& byClock) const {
    byClock = event.timestamp() == 0;
    return byClock ? _clock.elapsed() : static_cast<qint64>(event.timestamp());
  }

  bool _onPress(const QKeyEvent& event) {
    KeyState& state = _keys[event.key()];
    bool byClock = false;
    const qint64 now = _time(event, byClock);
    const bool pairedWithRelease =
        state.released && byClock == state.releaseTimedByClock && now - state.releasedAt <= HeldKeys::kRepeatPairMs;
    const bool repeat = event.isAutoRepeat() || state.down || pairedWithRelease;
    state.down = true;
    return repeat;
  }

  void _onRelease(const QKeyEvent& event) {
    // A flagged release is the first half of a repeat: the key is still down.
    if (event.isAutoRepeat()) return;
    KeyState& state = _keys[event.key()];
    state.down = false;
    state.released = true;
    state.releasedAt = _time(event, state.releaseTimedByClock);
  }

  QElapsedTimer _clock;
  QHash<int, KeyState> _keys;
  Press _current;
};

QPointer<Watch>& installed() {
  static QPointer<Watch> watch;
  return watch;
}

}  // namespace

namespace HeldKeys {

void watch() {
  if (installed() || qApp == nullptr) return;
  installed() = new Watch(qApp);
  qApp->installEventFilter(installed());
}

bool isRepeat(const QKeyEvent& event) {
  if (installed()) return installed()->isRepeat(event);
  return event.isAutoRepeat();
}

void markEnterSubmits(QWidget& editor) { editor.setProperty(kEnterSubmits, true); }

}  // namespace HeldKeys
