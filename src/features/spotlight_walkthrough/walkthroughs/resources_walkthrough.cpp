/*
 * Runs the resources page's first-visit tour and two guides cut from the same four steps: the
 * location guide uses the first two and the download guide the last two. The folder step has no
 * Next button, so the tour and the download guide install a watcher that moves the spotlight on
 * when a folder opens. Both put the library back to its folder list first, so that opening a
 * folder is a change the watcher can see.
 */
#include "features/spotlight_walkthrough/walkthroughs/resources_walkthrough.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QMetaObject>

#include "core/utils/registry.h"
#include "state/home/dashboard_controller.h"
#include "state/home/home_actions.h"
#include "state/resources/pdf_viewer_controller.h"
#include "features/spotlight_walkthrough/walkthroughs/home_walkthrough.h"
#include "state/spotlight_controller.h"

namespace {
constexpr auto resourcesStep = &SpotlightStep::plain;

QMetaObject::Connection& folderWatcher() {
  static QMetaObject::Connection connection;
  return connection;
}

const char kLibraryBody[] =
    "Everything about OVRA treatment, in one place - clinical protocols, tDCS and EEG guides, safety guidelines, "
    "and more. Browse by category or search for a topic. New content is added regularly, so check back often.";

QString stamp() { return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000); }

QCoro::Task<> nextStep() { co_await SpotlightController::to().next(); }
}  // namespace

QList<SpotlightStep> ResourcesWalkthrough::steps() {
  QList<SpotlightStep> list{
      resourcesStep("spotlight_resources_nav_tab", "Resources", "This is your Resources menu button."),
      resourcesStep("spotlight_resources_card", "Your Resource Library", kLibraryBody),
      resourcesStep("spotlight_resources_folder_list", "Open a Folder",
           "Tap any folder in this list to open it and see the files inside."),
      resourcesStep("spotlight_resources_download_icon", "Download a Resource",
           "Tap this icon to download the file to your device. It saves straight to your Downloads folder."),
  };
  // These indexes, like the slices taken by the two guides, depend on the order above: 2 is the
  // folder list and 3 the download icon. A step inserted earlier means changing them all.
  list[2].showNext = false;
  list[2].waitForTarget = true;
  list[2].allowTargetInteraction = true;
  list[3].showSkip = false;
  list[3].nextLabel = QStringLiteral("Got it");
  list[3].waitForTarget = true;
  return list;
}

void ResourcesWalkthrough::_resetToFolderView() {
  // The library controller may not be registered, in which case there is nothing to reset.
  if (auto* library = Registry::instance().find<PdfViewerController>()) {
    library->setListExpanded(true);
    library->backToFolders();
  }
}

void ResourcesWalkthrough::disposeFolderWatcher() { QObject::disconnect(std::exchange(folderWatcher(), {})); }

bool ResourcesWalkthrough::hasFolderWatcher() { return static_cast<bool>(folderWatcher()); }

void ResourcesWalkthrough::watchForFolderOpen(std::function<void()> action) {
  disposeFolderWatcher();
  auto* library = Registry::instance().find<PdfViewerController>();
  // The previous watcher is already gone by now, so a missing library leaves none installed.
  if (!library) return;
  folderWatcher() = QObject::connect(library, &PdfViewerController::isFolderViewChanged, library,
                                     [library, action = std::move(action)] {
                                       // The signal also fires on the way back to the folder list;
                                       // that direction is ignored and the watcher keeps waiting.
                                       if (library->isFolderView()) return;
                                       // Copied first: disposing the watcher destroys this closure.
                                       const auto run = action;
                                       disposeFolderWatcher();
                                       // The watcher serves for one opening, and the action runs
                                       // only if the folder step is the one on show at that
                                       // moment.
                                       if (SpotlightController::to().currentTargetId() == kFolderListTarget) run();
                                     });
}

QCoro::Task<> ResourcesWalkthrough::maybeStart() {
  auto& spotlight = SpotlightController::to();
  // A guide that runs or waits keeps the library as the doctor left it.
  if (!spotlight.mayOffer(kSeenKey) || HomeWalkthrough::carouselOpen()) co_return;
  _resetToFolderView();
  // A refused offer returns here, so no watcher is left to advance somebody else's spotlight.
  if (!co_await spotlight.offer(steps(), kSeenKey, DashboardController::resources)) co_return;
  watchForFolderOpen([] { HomeActions::runDetached(nextStep()); });
}

QCoro::Task<> ResourcesWalkthrough::startResourcesLocationGuide() {
  auto& spotlight = SpotlightController::to();
  co_await spotlight.cancel();
  DashboardController::to().changePage(DashboardController::resources);
  // Takes steps 0 and 1. The library card becomes the last step of this shorter list, so it gets
  // the closing button that the download step has in the full tour.
  QList<SpotlightStep> list = steps().mid(0, 2);
  list[1].showSkip = false;
  list[1].nextLabel = QStringLiteral("Got it");
  co_await spotlight.startAfterSettle(list, QStringLiteral("spotlightWalkthroughManual:resources_location:") + stamp());
}

QCoro::Task<> ResourcesWalkthrough::startDownloadResourcesGuide() {
  auto& spotlight = SpotlightController::to();
  co_await spotlight.cancel();
  // Removes a watcher left by the tour, so it cannot react while this guide changes the page and
  // resets the library.
  disposeFolderWatcher();
  DashboardController::to().changePage(DashboardController::resources);
  // Gives the newly chosen page time to settle before its library is looked up and reset.
  co_await QCoro::sleepFor(SpotlightController::settleDelay);
  _resetToFolderView();
  // Takes steps 2 and 3: opening a folder, then the download icon inside it.
  co_await spotlight.startAfterSettle(steps().mid(2, 2),
                                      QStringLiteral("spotlightWalkthroughManual:resources_download:") + stamp());
  // Opening a folder takes the place of Next here, leading from the folder list to the download
  // step.
  watchForFolderOpen([] { HomeActions::runDetached(nextStep()); });
}
