#pragma once

#include <QCoro/QCoroTask>

// Guides to the patient panel's everyday controls.
class PatientActionGuides final {
 public:
  static QCoro::Task<> startScheduleSessionGuide();
  static QCoro::Task<> startRescheduleSessionGuide();
  static QCoro::Task<> startEditPatientDetailsGuide();
};
