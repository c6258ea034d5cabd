#pragma once

#include <QWidget>

class ProtocolWizard;

// The lower part of the patient right panel: for a patient without a
// protocol, the five-page protocol wizard; nothing otherwise. A patient it
// has not seen before opens on the sessions tab.
class BuildScheduleDetails final : public QWidget {
  Q_OBJECT
 public:
  explicit BuildScheduleDetails(QWidget* parent = nullptr);

  // The wizard's page view; shown only for a patient without a protocol.
  ProtocolWizard* wizard() const { return _wizard; }
  bool showsWizard() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _followSelectedPatient();
  void _refresh();

  ProtocolWizard* _wizard = nullptr;
  bool _wasShown = false;
  QString _wizardPatientId;
};
