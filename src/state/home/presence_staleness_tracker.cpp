/*
 * Remembers when each patient was last heard and names those silent beyond a limit, in the order
 * they were first touched. The order list and the time map hold the same ids, so touch and forget
 * must keep them in step.
 */
#include "state/home/presence_staleness_tracker.h"

PresenceStalenessTracker::PresenceStalenessTracker(std::chrono::milliseconds staleAfter) : _staleAfter(staleAfter) {}

void PresenceStalenessTracker::touch(const QString& patientId, const QDateTime& at) {
  // A repeated touch keeps the patient's place in the order.
  if (!_lastSeen.contains(patientId)) _order.append(patientId);
  _lastSeen.insert(patientId, at);
}

QStringList PresenceStalenessTracker::staleAsOf(const QDateTime& now) const {
  QStringList stale;
  for (const QString& id : _order) {
    // Strictly longer: with a limit of 10000 ms, a silence of exactly 10000 ms is not stale yet.
    if (_lastSeen.value(id).msecsTo(now) > _staleAfter.count()) stale << id;
  }
  return stale;
}

void PresenceStalenessTracker::forget(const QString& patientId) {
  if (_lastSeen.remove(patientId) > 0) _order.removeOne(patientId);
}

std::optional<QDateTime> PresenceStalenessTracker::lastSeen(const QString& patientId) const {
  const auto found = _lastSeen.constFind(patientId);
  if (found == _lastSeen.cend()) return std::nullopt;
  return *found;
}
