#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

class QCalendarWidget;
class QLineEdit;
class QPushButton;

// A month calendar with a help text, a field to type the day as MM/dd/yyyy
// (Select waits for a whole day in range) and "Cancel" / "Select"; a picked
// day goes to onPicked, a cancel changes nothing. Opened window-modal without a
// nested event loop, and deleted once closed.
class DatePickerDialog final : public QDialog {
  Q_OBJECT
 public:
  DatePickerDialog(const QString& helpText, QDate first, QDate last, QDate initial,
                   std::function<void(QDate)> onPicked, QWidget* parent);

  QCalendarWidget* calendar() const { return _calendar; }
  QLineEdit* field() const { return _field; }
  // Picks the calendar's selected day, as "Select" does.
  void select();

 private:
  QCalendarWidget* _calendar = nullptr;
  QLineEdit* _field = nullptr;
  QPushButton* _select = nullptr;
  std::function<void(QDate)> _onPicked;
};
