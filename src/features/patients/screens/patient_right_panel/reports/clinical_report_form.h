/*
 * Declares a widget that is tied to one controller at construction and keeps pointers to the child
 * widgets of its cards. Two open/closed flags belong to the widget, not the controller, and are
 * changed through setters.
 */
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class ClinicalReportController;
class FlowLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The left half of the treatment report page: the cards in which the doctor
// records the observations over one protocol. Every control reads and
// writes the controller, so the preview beside it follows each change.
class ClinicalReportForm final : public QWidget {
  Q_OBJECT
 public:
  // Static lists with dynamic initialisation: a static object in another source file must not read
  // them while it is being constructed, since the order between files is not fixed.
  static const QStringList kCoreSymptomsLeft;
  static const QStringList kCoreSymptomsRight;
  static const QStringList kFunctionalChanges;
  static const QStringList kFunctionalDomains;
  static const QStringList kAssessmentTypes;

  // The controller comes by reference, so it must exist here, but the form does not own it.
  explicit ClinicalReportForm(ClinicalReportController& controller, QWidget* parent = nullptr);

  bool isSymptomDropdownOpen() const { return _isSymptomDropdownOpen; }
  void setSymptomDropdownOpen(bool open);
  bool showTolerabilityAddField() const { return _showTolerabilityAddField; }
  void setShowTolerabilityAddField(bool show);

 private:
  QWidget* _buildSymptomCard();
  QWidget* _buildTolerabilityCard();
  QWidget* _buildTrajectoryCard();
  QWidget* _buildRemarksCard();
  void _refreshSymptoms();
  void _refreshTolerability();
  void _refreshTrajectory();
  void _rebuildAssessments();
  void _rebuildFunctional();
  void _saveCustomTolerability(const QString& text);

  // Turns null when the controller is destroyed, so test it before use.
  QPointer<ClinicalReportController> _controller;
  bool _isSymptomDropdownOpen = false;
  bool _showTolerabilityAddField = false;

  // Plain pointers, null until assigned. Unlike _controller they do not reset themselves when
  // their widget is deleted.
  QWidget* _symptomBox = nullptr;
  FlowLayout* _symptomChips = nullptr;
  QLabel* _symptomHint = nullptr;
  QLabel* _symptomArrow = nullptr;
  QLabel* _symptomError = nullptr;
  QWidget* _customSymptomInput = nullptr;
  QLineEdit* _customSymptomField = nullptr;
  QWidget* _symptomPanel = nullptr;
  QList<QCheckBox*> _symptomChecks;

  FlowLayout* _tolerabilityChips = nullptr;
  QWidget* _tolerabilityChipsHolder = nullptr;
  QLabel* _tolerabilityError = nullptr;
  QWidget* _tolerabilityInput = nullptr;
  QLineEdit* _tolerabilityField = nullptr;

  QComboBox* _trajectory = nullptr;
  QComboBox* _plan = nullptr;
  QLabel* _trajectoryError = nullptr;

  QVBoxLayout* _assessments = nullptr;
  QVBoxLayout* _functional = nullptr;
};
