#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>

#include "state/spotlight_step.h"

// Once per patient and doctor: when the selected patient first qualifies for
// a treatment report, the reports tab, then the reports page's two steps.
class TreatmentReportsWalkthrough final {
 public:
  static inline const QString kSeenPrefix = QStringLiteral("spotlightWalkthroughSeen:treatment_reports");

  // Replaces the watcher on the selected patient's session list.
  static void watch();
  static void disposeWatcher();
  static QCoro::Task<> maybeStartReportsTabSteps(QString patientId);
  static QCoro::Task<> startTreatmentReportsGuide();

  // The tab step; its advance opens the tab and then runs the continuation.
  static SpotlightStep tabStep(std::function<void()> continuation);
  static QList<SpotlightStep> reportsTabSteps();

 private:
  static void _onSessionsChanged();
  static QCoro::Task<> _startReportsTabSteps(QString key, std::function<QCoro::Task<>()> onFinish);
};
