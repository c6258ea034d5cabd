#pragma once

#include <QWidget>
#include <functional>

class AppButton;
class ProtocolController;
class TdcsSettingsPanel;

// The settings the laid-out plan starts with. Only "Submit" ends it: there
// is no close control and a tap outside does nothing.
class DefaultTdcsSettingsDialog final : public QWidget {
  Q_OBJECT
 public:
  DefaultTdcsSettingsDialog(ProtocolController& pc, std::function<void()> onClosed, QWidget* parent = nullptr);
  static DefaultTdcsSettingsDialog* showOver(QWidget* window, ProtocolController& pc, std::function<void()> onClosed);

  TdcsSettingsPanel* panel() const { return _panel; }
  AppButton* submitButton() const { return _submit; }
  // Lays the plan out with the chosen settings and closes.
  void submit();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProtocolController& _pc;
  std::function<void()> _onClosed;
  TdcsSettingsPanel* _panel = nullptr;
  AppButton* _submit = nullptr;
};
