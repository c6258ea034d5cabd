#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>

#include "state/spotlight_step.h"

// The library's first-visit tour and its two guides. Opening a folder moves
// the tour on from the step that asks for it.
class ResourcesWalkthrough final {
 public:
  static inline const QString kSeenKey = QStringLiteral("spotlightWalkthroughSeen:resources_tour");
  static inline const QString kFolderListTarget = QStringLiteral("spotlight_resources_folder_list");

  static QList<SpotlightStep> steps();
  static QCoro::Task<> maybeStart();
  static QCoro::Task<> startResourcesLocationGuide();
  static QCoro::Task<> startDownloadResourcesGuide();

  // At most one watcher lives; a new one replaces it.
  static void watchForFolderOpen(std::function<void()> action);
  static void disposeFolderWatcher();
  static bool hasFolderWatcher();

 private:
  static void _resetToFolderView();
};
