#pragma once

#include <QString>
#include <QWidget>

// The program's first window, up before the console's libraries are loaded:
// the start screen's background alone, which is also the console's own first
// frame. It steps aside, and goes, once a window of the console has drawn, or
// a while after one was shown: a window manager that keeps it above the
// console's, without a compositor, leaves that window nothing to draw.
class StartWindow final : public QWidget {
 public:
  static constexpr int kStepAsideAfterShownMs = 1000;

  StartWindow();
  ~StartWindow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _stepAside();

  bool _steppingAside = false;
  bool _consoleShown = false;
};

// A running console holds the store at storePath: a start on it hands over to
// that console, and shows no window of its own.
bool storeHeldByAnotherConsole(const QString& storePath);
