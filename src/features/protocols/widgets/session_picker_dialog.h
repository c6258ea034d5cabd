#pragma once

#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>

class AppButton;
class ProtocolController;
class ProtocolOptionTile;
class TdcsSettingsPanel;

// Sets how many sessions one date of the entire-protocol plan holds, and
// their settings. A tap outside or the close icon leaves the plan as it was;
// the choices made stay in the working protocol for the next opening.
class SessionPickerDialog final : public QWidget {
  Q_OBJECT
 public:
  SessionPickerDialog(ProtocolController& pc, const QDate& date, std::function<void()> onChanged,
                      QWidget* parent = nullptr);
  static SessionPickerDialog* showOver(QWidget* window, ProtocolController& pc, const QDate& date,
                                       std::function<void()> onChanged);

  QDate date() const { return _date; }
  // "Zero Session", "One Session", "Two Sessions".
  const QList<AppButton*>& choices() const { return _choices; }
  QWidget* settingsCard() const { return _settingsCard; }
  ProtocolOptionTile* applyToAll() const { return _applyToAll; }
  TdcsSettingsPanel* panel() const { return _panel; }
  AppButton* submitButton() const { return _submit; }

  void submit();
  void closeWithoutChange();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _refresh();

  ProtocolController& _pc;
  QDate _date;
  std::function<void()> _onChanged;
  QList<AppButton*> _choices;
  QWidget* _settingsCard = nullptr;
  TdcsSettingsPanel* _panel = nullptr;
  ProtocolOptionTile* _applyToAll = nullptr;
  AppButton* _submit = nullptr;
};
