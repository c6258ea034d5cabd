#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include "state/spotlight_step.h"

// The home page's first-visit tour, and what the home page does after its first frame.
class HomeWalkthrough final {
 public:
  static inline const QString kSeenKey = QStringLiteral("spotlightWalkthroughSeen:home_tour");
  static inline const QString kCarouselShownKey = QStringLiteral("isAppOnboardingCarouselShown");

  static QList<SpotlightStep> steps();
  static QCoro::Task<> maybeStart();
  // The app carousel once per doctor (its flag written only after it closed), then the tour.
  static QCoro::Task<> afterHomeFirstFrame();
  // While the first-visit carousel is up (stepped aside for a patient or not), no
  // other page's tour starts over it: each is offered again the next time.
  static bool carouselOpen();
  // A guide the doctor asks for comes first: the first-visit carousel, if up,
  // closes unseen (it comes again on the next visit, and the home tour with it).
  static void giveWayToAGuide();
};
