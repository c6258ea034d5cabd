#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/utils/responsive.h"

// A field's rule: none when the value passes, otherwise the message to show.
using FieldValidator = std::function<std::optional<QString>(const std::optional<QString>&)>;

// A widget that takes part in a form's validation. validate() runs its rule
// and shows the first failing message under it; the message stays until the
// next validation.
class FormFieldWidget : public QWidget {
  Q_OBJECT
 public:
  bool validate();
  // The form's save action; most fields have none.
  virtual void save() {}
  std::optional<QString> errorText() const { return _errorText; }
  const Responsive& responsive() const { return _responsive; }

 signals:
  // The user changed the value (not a change made by code).
  void userEdited();

 protected:
  explicit FormFieldWidget(QWidget* parent = nullptr);

  virtual std::optional<QString> validationMessage() const = 0;
  virtual void onErrorTextChanged() = 0;
  // Sizes follow the window: called once the field is built, on show and on
  // every resize of the window that holds it.
  virtual void applyResponsive(const Responsive& r) = 0;
  void refreshResponsive();

  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<QString> _errorText;
  Responsive _responsive;
  QPointer<QWidget> _watchedWindow;
  QSize _appliedFor;
};

// The form around a set of fields: validates and saves them together.
class FormValidation final : public QObject {
  Q_OBJECT
 public:
  explicit FormValidation(QObject* parent = nullptr);

  template <class Field>
  Field* add(Field* field) {
    _add(field);
    return field;
  }
  // Runs every field's rule, so that every failing field shows its message;
  // true when all pass.
  bool validate();
  void save();
  // When on, a field validates itself as soon as the user changes it.
  void setValidateOnUserInteraction(bool on) { _validateOnUserInteraction = on; }
  QList<FormFieldWidget*> fields() const;

 private:
  void _add(FormFieldWidget* field);
  QList<QPointer<FormFieldWidget>> _fields;
  bool _validateOnUserInteraction = false;
};
