#pragma once

// Keys as a display delivers them: through the window, with the window
// system's own timing and flags.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <optional>
#include <random>

class QAbstractButton;
class QLineEdit;
class QTimer;

// A key held down on a display, delivered as an X server and Qt deliver it:
// one press, then after the keyboard's delay a repeat every interval until
// the release. The repeats come in X11's shapes, mixed: a release and a press
// both flagged as a repeat (Qt found the pair queued together), the same pair
// unflagged (it did not), both halves of a pair stamped with the one time the
// server gave them, and a bare unflagged press (a server that holds back
// releases while the key is down). Everything goes through the window, as the
// platform's events do, and the event loop runs between repeats, so answers
// to what the first press sent arrive among them.
class HeldKey final : public QObject {
 public:
  struct Timing {
    int delayMs = 250;
    int intervalMs = 35;
    int holdMs = 2000;
  };

  HeldKey(QWindow* window, Qt::Key key, Timing timing);

  // Presses now; the repeats and the release follow on the event loop.
  void start();
  bool released() const { return _released; }
  // Presses delivered, the first one included.
  int presses() const { return _presses; }
  int flaggedRepeats() const { return _flagged; }
  int unflaggedRepeats() const { return _presses - 1 - _flagged; }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void _tick();
  void _send(QEvent::Type type, bool flagged);
  // A repeat's release and then its press, at the release's time.
  void _sendRepeatPair(bool flagged);

  QPointer<QWindow> _window;
  Qt::Key _key;
  QString _text;
  Timing _timing;
  QTimer* _repeat = nullptr;
  QElapsedTimer _held;
  // The same mix on every run.
  std::minstd_rand _shapes{68};
  std::optional<ulong> _releasedAt;
  int _presses = 0;
  int _flagged = 0;
  bool _released = false;
};

// A deliberate press and release of key in window, a finger's while after any
// earlier release of it (sooner, the console takes it for a held key's repeat).
// Shift+Tab comes as X11 sends it: Backtab, with Shift held.
bool tapKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A press and a release of key that both reach window before the console's
// next turn, as keys do that were already on their way when the screen changed.
void keyAlreadyOnItsWay(QWindow* window, Qt::Key key);

// Holds key down in window (its focused control gets it) and returns once it
// was released; false when that took far longer than the hold, or when the
// repeats were not of both kinds, flagged and not.
bool holdKey(QWindow* window, Qt::Key key, HeldKey::Timing timing = {});

// Types text into window, a press and a release per character: the keys go
// wherever the keyboard is, as a person's would.
void typeOnDisplay(QWindow* window, const QString& text);

// In field's window: a click into the field, `first` typed, the field
// cleared with its clear button (clicked, or reached with Tab and pressed
// with Space), then `then` typed. What the field holds at the end.
QString typeClearAndTypeAgain(QLineEdit* field, QAbstractButton* clear, bool byKeyboard, const QString& first,
                              const QString& then);
