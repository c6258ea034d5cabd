/*
 * Opens a two-button message box and suspends the coroutine on a DialogEnd until the box finishes
 * or is destroyed, then turns the pressed button into the answer.
 */
#include "shared/widgets/confirm_box.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "shared/widgets/dialog_end.h"

QCoro::Task<std::optional<bool>> askConfirm(QWidget* parent, const QString& name, const QString& title,
                                            const QString& text, const QString& noText, const QString& yesText) {
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
  box->setObjectName(name);
  QPushButton* no = box->addButton(noText, QMessageBox::RejectRole);
  no->setObjectName(name + QStringLiteral("_no"));
  QPushButton* yes = box->addButton(yesText, QMessageBox::AcceptRole);
  yes->setObjectName(name + QStringLiteral("_yes"));
  QPointer<QPushButton> yesButton(yes);
  box->open();
  DialogEnd end(box.data());
  // No result means the box was destroyed during the wait, so it must not be dereferenced on this
  // path.
  if (!co_await end) co_return std::nullopt;
  QAbstractButton* clicked = box->clickedButton();
  // Deletion waits for the event loop, so both buttons still exist for the comparison below.
  box->deleteLater();
  if (clicked == nullptr) co_return std::nullopt;
  co_return clicked == yesButton.data();
}
