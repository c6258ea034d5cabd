#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// A two-button question over parent, without a nested event loop. True for
// yes, false for no, none when the box was closed another way or went away.
// The box is named `name`, its buttons `name`_no and `name`_yes.
QCoro::Task<std::optional<bool>> askConfirm(QWidget* parent, const QString& name, const QString& title,
                                            const QString& text, const QString& noText, const QString& yesText);
