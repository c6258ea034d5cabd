#pragma once

#include <QWidget>

class AppButton;
class AppSwitch;
class ArrowContainer;
class ProtocolController;

// The fixed plan of 20 sessions over 10 days as a diagram, with a switch for
// each of the three neuro-cognitive assessments. Only a step request opens it.
class SkipAssessmentScreen final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPlanDays = 10;
  static constexpr int kPlanSessions = 20;

  explicit SkipAssessmentScreen(QWidget* parent = nullptr);

  ArrowContainer* arrows() const { return _arrows; }
  AppSwitch* baselineSwitch() const { return _switches[0]; }
  AppSwitch* midlineSwitch() const { return _switches[1]; }
  AppSwitch* endlineSwitch() const { return _switches[2]; }
  AppButton* continueButton() const { return _continue; }

  // Two sessions on each of the ten days after today, then the review page.
  void onContinue();

 private:
  QWidget* _rightSection(QWidget* parent);
  QWidget* _leftSection(QWidget* parent);
  void _refresh();

  ProtocolController& _pc;
  ArrowContainer* _arrows = nullptr;
  AppSwitch* _switches[3] = {nullptr, nullptr, nullptr};
  AppButton* _continue = nullptr;
};
