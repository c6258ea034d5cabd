#pragma once

#include <QWidget>

class DateSelector;
class QAbstractButton;

// The schedule's day chooser: a day back, the date pill, a day on; the arrows have no limit.
class DateNavigationRow final : public QWidget {
  Q_OBJECT
 public:
  explicit DateNavigationRow(QWidget* parent = nullptr);

  QAbstractButton* previousButton() const { return _previous; }
  QAbstractButton* nextButton() const { return _next; }
  DateSelector* selector() const { return _selector; }

 private:
  QAbstractButton* _previous = nullptr;
  QAbstractButton* _next = nullptr;
  DateSelector* _selector = nullptr;
};
