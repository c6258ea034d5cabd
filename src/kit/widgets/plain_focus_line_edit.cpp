/*
 * Passes the base class a substitute focus event with a neutral reason, so its normal focus
 * handling still runs but the select-all does not.
 */
#include "kit/widgets/plain_focus_line_edit.h"

#include <QFocusEvent>

void PlainFocusLineEdit::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // QLineEdit selects everything for these reasons.
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
    QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&plain);
    return;
  }
  QLineEdit::focusInEvent(event);
}
