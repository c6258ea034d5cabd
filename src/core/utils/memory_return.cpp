/*
 * Merges requests to trim the allocator into one job, posted through the event loop to the
 * recording worker.
 */
#include "core/utils/memory_return.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include "core/utils/worker.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryReturn {

void giveBack() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void giveBackSoon() {
  static bool pending = false;
  if (pending) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    giveBack();
    return;
  }
  pending = true;
  QTimer::singleShot(0, app, [] {
    // Cleared before the job is queued, so a later release can ask for another trim.
    pending = false;
    recordingWorker().start([] { giveBack(); });
  });
}

}  // namespace MemoryReturn
