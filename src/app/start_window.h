#pragma once

#include <QString>
#include <QWidget>

// The program's first window, up before the console's libraries are loaded:
// the start screen's background alone, which is also the console's own first
// frame. It steps aside, and goes, once a window of the console has drawn.
class StartWindow final : public QWidget {
 public:
  StartWindow();
  ~StartWindow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool _steppingAside = false;
};

// A running console holds the store at storePath: a start on it hands over to
// that console, and shows no window of its own.
bool storeHeldByAnotherConsole(const QString& storePath);
