#pragma once

#include <QSemaphore>
#include <QThreadPool>

// Keeps every thread of the shared pool busy until it goes: work that must not
// wait behind other work on that pool (a workbook export, a picture being
// drawn) finishes meanwhile only if it runs elsewhere.
class SharedPoolHold final {
 public:
  SharedPoolHold() : _threads(QThreadPool::globalInstance()->maxThreadCount()) {
    for (int i = 0; i < _threads; ++i) {
      QThreadPool::globalInstance()->start([this] {
        _started.release();
        _released.acquire();
      });
    }
    _started.acquire(_threads);
  }
  ~SharedPoolHold() {
    _released.release(_threads);
    QThreadPool::globalInstance()->waitForDone();
  }
  SharedPoolHold(const SharedPoolHold&) = delete;
  SharedPoolHold& operator=(const SharedPoolHold&) = delete;

 private:
  int _threads;
  QSemaphore _started;
  QSemaphore _released;
};
