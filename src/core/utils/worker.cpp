#include "core/utils/worker.h"

QThreadPool& recordingWorker() {
  static QThreadPool pool;
  static const bool configured = [] {
    pool.setObjectName(QStringLiteral("recordingWorker"));
    pool.setMaxThreadCount(1);
    // One thread for the console's life, so the recordings' memory stays in one arena.
    pool.setExpiryTimeout(-1);
    return true;
  }();
  Q_UNUSED(configured);
  return pool;
}
