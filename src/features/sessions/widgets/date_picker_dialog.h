#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

class ChevronButton;
class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;

// A month calendar with a help text, a field to type the day as dd/MM/yyyy
// (Select waits for a whole day in range) and "Cancel" / "Select"; a picked
// day goes to onPicked, a cancel changes nothing. Opened without a nested
// event loop, and deleted once closed. With a parent it is a layer inside the
// parent's window, over the whole of it, that keeps the keyboard: the field
// has it the moment the picker opens, so that digits typed at once after the
// click that opened it land there (a window of its own takes the keyboard only
// once the window system has shown it, and the keys before that were lost).
// Drawn in the console's look and sized to its window; weeks start on Sunday,
// as in every calendar of the console.
class DatePickerDialog final : public QDialog {
  Q_OBJECT
 public:
  // The calendar's units, scaled like the console's dialogs.
  static constexpr double kCellWidth = 48;
  static constexpr double kCellHeight = 40;
  // No text or chevron of the picker is drawn smaller than this, in logical pixels.
  static constexpr double kMinTextPx = 11;

  DatePickerDialog(const QString& helpText, QDate first, QDate last, QDate initial,
                   std::function<void(QDate)> onPicked, QWidget* parent);

  QCalendarWidget* calendar() const { return _calendar; }
  QLineEdit* field() const { return _field; }
  // Why Select is greyed for what was typed; hidden while it is not.
  QLabel* refusal() const { return _refusal; }
  // The month shown, as "March 2025", between the chevrons.
  QLabel* monthTitle() const { return _month; }
  ChevronButton* previousButton() const { return _previous; }
  ChevronButton* nextButton() const { return _next; }
  // Picks the calendar's selected day, as "Select" does.
  void select();
  void setVisible(bool visible) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _refreshMonth();

  QCalendarWidget* _calendar = nullptr;
  QLineEdit* _field = nullptr;
  QLabel* _refusal = nullptr;
  QLabel* _month = nullptr;
  ChevronButton* _previous = nullptr;
  ChevronButton* _next = nullptr;
  QPushButton* _select = nullptr;
  std::function<void(QDate)> _onPicked;
  // The field holds what the doctor typed, not a day the picker showed there.
  bool _fieldTyped = false;
};
