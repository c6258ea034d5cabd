#pragma once

#include <QLineEdit>

// A line edit that keeps its caret and never selects its whole text when the
// keyboard focus arrives: typing after a Tab or a returned focus adds to the
// text instead of replacing it.
class PlainFocusLineEdit final : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 protected:
  void focusInEvent(QFocusEvent* event) override;
};
