/*
 * Passes the mute question and its switch through to the shared alarm service and keeps no copy of
 * the state. The flip comes before the updated signal, so a listener that asks again reads the new
 * value.
 */
#include "state/profile/profile_controller.h"

#include "state/alarm/error_sound_service.h"

ProfileController::ProfileController(ErrorSoundService& errorSoundService, QObject* parent)
    : QObject(parent), _errorSoundService(errorSoundService) {}

ProfileController& ProfileController::to() {
  auto& registry = Registry::instance();
  if (auto* found = registry.find<ProfileController>()) return *found;
  return *registry.put(std::make_unique<ProfileController>(ErrorSoundService::instance()));
}

bool ProfileController::errorSoundMuted() const { return _errorSoundService.isMuted(); }

QCoro::Task<void> ProfileController::toggleErrorSoundMute() {
  _errorSoundService.toggleMute();
  emit updated();
  co_return;
}
