#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include "state/spotlight_step.h"

class QDialog;

// The add-patient guide: the list's Add Patient button, then the dialog's
// details and diagnosis steps. It never saves a patient, and it closes only
// the dialog it opened.
class Case1NewDoctorWalkthrough final {
 public:
  // Lets the dialog move to its next step before the diagnosis leg measures it.
  static inline std::chrono::milliseconds diagnosisDelay{350};

  static QCoro::Task<> startAddPatientGuide();
  static SpotlightStep introStep();
  static SpotlightStep patientDetailsStep();
  static QList<SpotlightStep> diagnosisSteps();
  // The dialog the running guide opened, while it is open.
  static QDialog* openedDialog();

 private:
  static QCoro::Task<> _startPatientDetailsStep(QString key);
  static QCoro::Task<> _startDiagnosisTour(QString key);
  static void _openAddPatientDialog();
  static void _closeAddPatientDialog();
};
