#pragma once

#include <QLabel>
#include <QWidget>

// Where the message under a form field starts, in the field's own
// coordinates; -1 while the field shows none. Fields side by side in a row
// read as one when theirs start at the same offset.
inline int fieldErrorLeft(const QWidget* field) {
  const auto* label = field->findChild<QLabel*>(QStringLiteral("field_error"));
  if (label == nullptr || label->isHidden()) return -1;
  return label->mapTo(field, label->contentsRect().topLeft()).x();
}
