/*
 * Stores a dialog's result before waking the waiter; destruction clears that result, and a null
 * dialog wakes it at once.
 */
#include "kit/widgets/dialog_end.h"

DialogEnd::DialogEnd(QDialog* dialog) {
  if (dialog == nullptr) {
    _latch.wake();
    return;
  }
  QObject::connect(dialog, &QDialog::finished, _latch.context(), [this](int result) {
    _result = result;
    _latch.wakeLater();
  });
  QObject::connect(dialog, &QObject::destroyed, _latch.context(), [this] {
    _result.reset();
    _latch.wakeLater();
  });
}
