#pragma once

#include <QColor>
#include <QMetaObject>
#include <QWidget>

#include "data/models/patient_detail_model.h"

class BrainImpedanceUI;
class CustomBatteryIcon;
class NewAppButton;
class QGridLayout;
class QLabel;
class SessionPhaseStrip;

// The large card of one patient's running session: who, battery and serial,
// session number, mode, duration, current and task, electrode contact, the
// delivered stimulation time and the phase strip. Its one action is
// terminating the session after a confirmation. It redraws only when the
// patient's live values change.
class OngoingSessionCard final : public QWidget {
  Q_OBJECT
 public:
  explicit OngoingSessionCard(QWidget* parent = nullptr);

  // Follows this patient's live holders from now on.
  void setPatient(const PatientInformationData& patient);
  const PatientInformationData& patient() const { return _patient; }
  // Device errors of this card are on file.
  void setHasErrors(bool hasErrors);

  bool isConfirmShown() const { return _showConfirm; }
  QColor borderColor() const;

  // ---- texts, as the card writes them ----
  static QString nameHeading(const PatientDetailModel::Data& record);
  static QString modeText(EnumSessionState mode);
  static QString serialText(const QString& deviceSerialNumber);
  static QString currentText(const QString& currentIntensity);
  static QString formatTaskName(const QString& task);
  static QString durationTooltip(bool eegRequired);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refreshSession();
  void _refreshImpedance();
  void _refreshLinkMarks();
  void _sendTerminate();
  void _doTerminate();
  void _setShowConfirm(bool show);

  PatientInformationData _patient = PatientInformationData::empty();
  bool _hasErrors = false;
  bool _showConfirm = false;
  QList<QMetaObject::Connection> _watches;

  QLabel* _name = nullptr;
  QLabel* _userId = nullptr;
  CustomBatteryIcon* _batteryIcon = nullptr;
  QLabel* _battery = nullptr;
  NewAppButton* _terminate = nullptr;
  QWidget* _linkBand = nullptr;
  QLabel* _linkNote = nullptr;
  NewAppButton* _cancelPending = nullptr;
  QLabel* _sessionNumber = nullptr;
  QLabel* _mode = nullptr;
  QLabel* _serial = nullptr;
  QWidget* _statusDot = nullptr;
  QLabel* _deviceStatus = nullptr;
  QLabel* _duration = nullptr;
  QWidget* _durationInfo = nullptr;
  QLabel* _currentCaption = nullptr;
  QLabel* _current = nullptr;
  QWidget* _taskColumn = nullptr;
  QLabel* _currentTask = nullptr;
  BrainImpedanceUI* _electrodes = nullptr;
  SessionPhaseStrip* _strip = nullptr;
  QWidget* _confirm = nullptr;
};
