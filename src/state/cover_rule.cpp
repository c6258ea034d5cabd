/*
 * Caches the probe's last answer in one shared instance and emits changed() only when a refresh
 * flips it.
 */
#include "state/cover_rule.h"

CoverRule& CoverRule::instance() {
  static CoverRule rule;
  return rule;
}

void CoverRule::setProbe(std::function<bool()> probe) {
  _probe = std::move(probe);
  refresh();
}

void CoverRule::refresh() {
  // Without a probe the answer is false.
  const bool needed = _probe && _probe();
  if (needed == _needed) return;
  _needed = needed;
  emit changed();
}

QString CoverRule::waitingText(const QString& what) {
  return what + QStringLiteral(" waits while a patient on Home needs your attention.");
}
