#include "features/sessions/widgets/date_picker_dialog.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// A day changes only by typing or a tap, never by a wheel passing over the field.
class TypedDateField final : public QDateEdit {
 public:
  using QDateEdit::QDateEdit;

 protected:
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};
}  // namespace

DatePickerDialog::DatePickerDialog(const QString& helpText, QDate first, QDate last, QDate initial,
                                   std::function<void(QDate)> onPicked, QWidget* parent)
    : QDialog(parent), _onPicked(std::move(onPicked)) {
  setObjectName(QStringLiteral("datePickerDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(helpText);
  auto* column = new QVBoxLayout(this);
  auto* help = new QLabel(helpText, this);
  help->setObjectName(QStringLiteral("datePickerHelp"));
  column->addWidget(help);
  _calendar = new QCalendarWidget(this);
  _calendar->setObjectName(QStringLiteral("datePickerCalendar"));
  _calendar->setDateRange(first, last);
  _calendar->setSelectedDate(qBound(first, initial, last));
  _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  _calendar->setGridVisible(false);
  _field = new TypedDateField(_calendar->selectedDate(), this);
  _field->setObjectName(QStringLiteral("datePickerField"));
  _field->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
  _field->setDateRange(first, last);
  _field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  _field->setDate(_calendar->selectedDate());
  column->addWidget(_field);
  column->addWidget(_calendar);
  connect(_field, &QDateEdit::dateChanged, _calendar, &QCalendarWidget::setSelectedDate);
  connect(_calendar, &QCalendarWidget::selectionChanged, _field,
          [this] { _field->setDate(_calendar->selectedDate()); });
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("datePickerCancel"));
  auto* pick = new QPushButton(QStringLiteral("Select"), this);
  pick->setObjectName(QStringLiteral("datePickerSelect"));
  pick->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(pick);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(pick, &QPushButton::clicked, this, &DatePickerDialog::select);
  connect(_calendar, &QCalendarWidget::activated, this, &DatePickerDialog::select);
}

void DatePickerDialog::select() {
  const QDate picked = _calendar->selectedDate();
  auto onPicked = std::move(_onPicked);
  _onPicked = {};
  accept();
  if (onPicked) onPicked(picked);
}
