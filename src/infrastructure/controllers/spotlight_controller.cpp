/*
 * Holds the current tour target and signals only real changes; no id and an empty id count as
 * different values.
 */
#include "infrastructure/controllers/spotlight_controller.h"

SpotlightController::SpotlightController(QObject* parent) : QObject(parent) {}

SpotlightController& SpotlightController::to() { return Registry::instance().ensure<SpotlightController>(); }

void SpotlightController::setCurrentTargetId(std::optional<QString> id) {
  if (id == _currentTargetId) return;
  _currentTargetId = std::move(id);
  emit currentTargetIdChanged();
}
