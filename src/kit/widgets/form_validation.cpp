/*
 * Runs validation over a group of fields and keeps each field's sizes in step with its window. The
 * form holds weak pointers and calls validate() or save() on the fields still alive; a field
 * compares its new message with the stored one and notifies its subclass only on a change. Sizes
 * are applied on show and by watching the window's resizes.
 */
#include "kit/widgets/form_validation.h"

#include <QEvent>

#include "kit/widgets/responsive_page.h"

FormFieldWidget::FormFieldWidget(QWidget* parent) : QWidget(parent) {}

bool FormFieldWidget::validate() {
  std::optional<QString> message = validationMessage();
  if (message != _errorText) {
    _errorText = std::move(message);
    onErrorTextChanged();
  }
  // Any message counts as a failure, even an empty one.
  return !_errorText.has_value();
}

void FormFieldWidget::refreshResponsive() {
  _appliedFor = window()->size();
  _responsive = responsiveOf(this);
  applyResponsive(_responsive);
}

void FormFieldWidget::showEvent(QShowEvent* event) {
  QWidget* top = window();
  if (top != this && top != _watchedWindow) {
    if (_watchedWindow) _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    _watchedWindow->installEventFilter(this);
  }
  // _appliedFor starts as an invalid size, so the first show applies the sizes.
  if (top->size() != _appliedFor) refreshResponsive();
  QWidget::showEvent(event);
}

bool FormFieldWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watchedWindow && event->type() == QEvent::Resize && window() == _watchedWindow &&
      _watchedWindow->size() != _appliedFor) {
    refreshResponsive();
  }
  return QWidget::eventFilter(watched, event);
}

FormValidation::FormValidation(QObject* parent) : QObject(parent) {}

void FormValidation::_add(FormFieldWidget* field) {
  _fields << field;
  connect(field, &FormFieldWidget::userEdited, this, [this, field] {
    if (_validateOnUserInteraction) field->validate();
  });
}

bool FormValidation::validate() {
  bool allPass = true;
  // validate() stands left of &&; swapped, the first failure would skip the remaining fields.
  for (FormFieldWidget* field : fields()) allPass = field->validate() && allPass;
  return allPass;
}

void FormValidation::save() {
  for (FormFieldWidget* field : fields()) field->save();
}

QList<FormFieldWidget*> FormValidation::fields() const {
  QList<FormFieldWidget*> live;
  for (const auto& field : _fields) {
    if (field) live << field.data();
  }
  return live;
}
