#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/patients/screens/patient_right_panel/build_patient_details.h"
#include "features/patients/screens/patient_right_panel/build_schedule_details.h"

class QStackedLayout;

// The frame of the open patient's record: a spinner with "Fetching Patient
// Details ..." while a patient's record loads for the first time, otherwise a
// white card with the details over the schedule, made afresh for each patient.
// Reloads of the patient on the card leave the card on screen.
class BuildPatientViewRightSection final : public QWidget {
  Q_OBJECT
 public:
  explicit BuildPatientViewRightSection(QWidget* parent = nullptr);
  ~BuildPatientViewRightSection() override;

  bool isShowingLoading() const;
  // The record id of the patient on the card; "" before one was shown.
  QString cardPatientId() const { return _cardPatientId; }
  BuildPatientDetails* details() const { return _details; }
  BuildScheduleDetails* schedule() const { return _schedule; }

 private:
  void _refresh();

  QStackedLayout* _stack = nullptr;
  QWidget* _loading = nullptr;
  QPointer<QWidget> _card;
  // The record id of the patient the card was made for.
  QString _cardPatientId;
  QPointer<BuildPatientDetails> _details;
  QPointer<BuildScheduleDetails> _schedule;
};
