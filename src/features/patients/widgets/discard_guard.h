#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include "state/patients/patient_panel_values.h"

class QWidget;

// One of the patient panel's leave guards, held while its page holds typed
// work: every way out then asks "Discard changes?", "Keep editing" being the
// safe answer. Lets go of the guard when it goes.
class DiscardGuard final : public QObject {
  Q_OBJECT
 public:
  using Setter = void (PatientPanelValues::*)(PatientPanelValues::LeaveGuard);

  DiscardGuard(QWidget* page, Setter setter);
  ~DiscardGuard() override;

  bool holding() const { return _holding; }
  void hold(bool on);
  // The question while holding; true at once otherwise. Agreed once, the
  // guard is let go, so the next step of the same way out is not asked again.
  QCoro::Task<bool> confirmDiscard();

 private:
  QPointer<QWidget> _page;
  Setter _setter;
  bool _holding = false;
};
