#include "kit/widgets/dialog_end.h"

#include <QTimer>

DialogEnd::DialogEnd(QDialog* dialog) {
  if (dialog == nullptr) {
    _latch.wake();
    return;
  }
  QObject::connect(dialog, &QDialog::finished, _latch.context(), [this](int result) {
    _result = result;
    QTimer::singleShot(0, _latch.context(), [this] { _latch.wake(); });
  });
  QObject::connect(dialog, &QObject::destroyed, _latch.context(), [this] {
    _result.reset();
    _latch.wake();
  });
}
