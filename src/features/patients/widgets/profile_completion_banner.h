#pragma once

#include <QWidget>

#include "data/models/patient_detail_model.h"

class QLabel;

// The ring of a completion percentage: an amber arc over a faint circle, the
// number in its centre. Sized in the units of the window it is shown in.
class ProfileProgressRing final : public QWidget {
  Q_OBJECT
 public:
  explicit ProfileProgressRing(int percent, QWidget* parent = nullptr);
  int percent() const { return _percent; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont _percentFont() const;

  int _percent;
};

// "Complete the patient profile!": shown at the top of the details tab while
// the record is incomplete, until the doctor closes it or asks to complete it
// during this visit of the tab, and never while a tour points at the edit pencil.
class ProfileCompletionBanner final : public QWidget {
  Q_OBJECT
 public:
  explicit ProfileCompletionBanner(const PatientInformationData& patient, QWidget* parent = nullptr);
  void setPatient(const PatientInformationData& patient);
  bool closedThisVisit() const { return _closedThisVisit; }
  ProfileProgressRing* ring() const { return _ring; }

 private:
  void _rebuild();

  PatientInformationData _patient;
  bool _closedThisVisit = false;
  ProfileProgressRing* _ring = nullptr;
};
