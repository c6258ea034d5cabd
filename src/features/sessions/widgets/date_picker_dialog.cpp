#include "features/sessions/widgets/date_picker_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
  column->addWidget(_calendar);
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
