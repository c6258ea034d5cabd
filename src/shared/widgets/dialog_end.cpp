#include "shared/widgets/dialog_end.h"

#include <QTimer>
#include <utility>

DialogEnd::DialogEnd(QDialog* dialog) {
  if (dialog == nullptr) {
    _ended = true;
    return;
  }
  QObject::connect(dialog, &QDialog::finished, &_context, [this](int result) {
    _result = result;
    QTimer::singleShot(0, &_context, [this] { _end(); });
  });
  QObject::connect(dialog, &QObject::destroyed, &_context, [this] {
    _result.reset();
    _end();
  });
}

void DialogEnd::_end() {
  if (_ended) return;
  _ended = true;
  // The waiter may end its frame, and this object with it: nothing is touched after.
  if (auto waiting = std::exchange(_waiting, {})) waiting.resume();
}
