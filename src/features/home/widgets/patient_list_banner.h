#pragma once

#include <QPointer>
#include <QWidget>

class PatientController;
class QLabel;
class UnifiedRetryButtonError;

// The strip across the top of every dashboard page while the patient list
// could not be read: without it the console cannot know whom to watch, so the
// doctor is told, with a retry. It goes by itself once a list arrives.
class PatientListBanner final : public QWidget {
  Q_OBJECT
 public:
  // No list since sign-in: nobody is watched.
  static inline const QString kNotStarted =
      QStringLiteral("Live monitoring not started — the patient list could not be loaded");
  // An earlier list is still watched; patients added since are not.
  static inline const QString kIncomplete =
      QStringLiteral("Live monitoring may be incomplete — the patient list could not be refreshed");

  explicit PatientListBanner(PatientController& patients, QWidget* parent = nullptr);

  QString message() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _sync();

  QPointer<PatientController> _patients;
  QLabel* _message = nullptr;
  UnifiedRetryButtonError* _retry = nullptr;
};
