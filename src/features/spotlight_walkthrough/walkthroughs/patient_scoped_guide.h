#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>

#include "state/spotlight_step.h"

// A guide about one patient: the doctor first picks a suitable patient from
// the list, then the guide points at the control on that patient's panel.
class PatientScopedGuide final {
 public:
  using StepBuilder = std::function<QCoro::Task<QList<SpotlightStep>>(const QString& key)>;
  using Callback = std::function<QCoro::Task<>()>;
  static inline const QString kListTarget = QStringLiteral("spotlight_patient_list_panel");
  // How long the selection settles before the guide judges the patient.
  static inline std::chrono::milliseconds predicateDelay{300};

  static QCoro::Task<> run(StepBuilder builder, QString prefix, QString message, std::function<bool()> predicate,
                           QString prompt, Callback onFinish);
  static SpotlightStep selectionStep(const QString& prompt);
  // False, with the "No Patients Yet" snack, when the doctor has no patient.
  static bool requirePatients();
  // Back to the patient list, reloaded.
  static void resetSelection();
  static void disposeSelectionWatcher();
  static bool hasSelectionWatcher();

  static bool currentPatientHasProtocol();
  static bool currentPatientHasReschedulableSession();
  // Microseconds since the epoch, making each run's keys fresh.
  static QString stamp();

 private:
  static void _watchForSelection(StepBuilder builder, QString key, QString message, std::function<bool()> predicate,
                                 Callback onFinish);
  static QCoro::Task<> _judge(StepBuilder builder, QString key, QString message, std::function<bool()> predicate,
                              Callback onFinish, int round);
  static QCoro::Task<> _decide(StepBuilder builder, QString key, QString message, std::function<bool()> predicate,
                               Callback onFinish);
};
