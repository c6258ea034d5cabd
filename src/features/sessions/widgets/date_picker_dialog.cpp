#include "features/sessions/widgets/date_picker_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kTypedFormat = QStringLiteral("MM/dd/yyyy");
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
  _field = new QLineEdit(this);
  _field->setObjectName(QStringLiteral("datePickerField"));
  _field->setInputMask(QStringLiteral("99/99/9999"));
  _field->setText(_calendar->selectedDate().toString(kTypedFormat));
  column->addWidget(_field);
  column->addWidget(_calendar);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("datePickerCancel"));
  auto* pick = new QPushButton(QStringLiteral("Select"), this);
  pick->setObjectName(QStringLiteral("datePickerSelect"));
  pick->setDefault(true);
  _select = pick;
  buttons->addWidget(cancel);
  buttons->addWidget(pick);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(pick, &QPushButton::clicked, this, &DatePickerDialog::select);
  connect(_calendar, &QCalendarWidget::activated, this, &DatePickerDialog::select);
  // A typed day moves the calendar once it is whole and offered; until then
  // nothing can be picked, so the field and the pick never disagree.
  connect(_field, &QLineEdit::textEdited, this, [this, first, last](const QString& text) {
    const QDate typed = QDate::fromString(text, kTypedFormat);
    const bool offered = typed.isValid() && typed >= first && typed <= last;
    if (offered) _calendar->setSelectedDate(typed);
    _select->setEnabled(offered);
  });
  connect(_calendar, &QCalendarWidget::selectionChanged, this, [this] {
    _field->setText(_calendar->selectedDate().toString(kTypedFormat));
    _select->setEnabled(true);
  });
}

void DatePickerDialog::select() {
  if (!_select->isEnabled()) return;
  const QDate picked = _calendar->selectedDate();
  auto onPicked = std::move(_onPicked);
  _onPicked = {};
  accept();
  if (onPicked) onPicked(picked);
}
