#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include "state/spotlight_step.h"

// The patient list's first-visit tour; advancing past its last step opens the patient carousel.
class PatientsWalkthrough final {
 public:
  static inline const QString kSeenKey = QStringLiteral("spotlightWalkthroughSeen:patients_tour");

  static QList<SpotlightStep> steps();
  static QCoro::Task<> maybeStart();
};
