#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include "core/utils/registry.h"

class ErrorSoundService;

// The settings page's alarm switch: reads and flips the process-wide alarm's
// mute, and tells the page's builders when it did.
class ProfileController final : public QObject, public Lifecycle {
  Q_OBJECT
 public:
  explicit ProfileController(ErrorSoundService& errorSoundService, QObject* parent = nullptr);

  // The registered instance, registered with the process-wide alarm when none is.
  static ProfileController& to();

  // The alarm's mute at the moment of asking.
  bool errorSoundMuted() const;
  // Flips and stores the mute, then announces the change.
  QCoro::Task<void> toggleErrorSoundMute();

  ErrorSoundService& errorSoundService() const { return _errorSoundService; }

 signals:
  void updated();

 private:
  ErrorSoundService& _errorSoundService;
};
