#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "core/utils/enums.h"

// One live error of a patient's session, as the session card and the error dialog show it.
struct SessionErrorModel {
  int patientKey;
  EnumErrorProtocol protocol;
  QString title;
  QString message;
  // Only for a patient app that stays out of the foreground.
  std::optional<PatientInactiveStage> stage;

  SessionErrorModel(int patientKey, EnumErrorProtocol protocol, QString title, QString message,
                    std::optional<PatientInactiveStage> stage = std::nullopt)
      : patientKey(patientKey),
        protocol(protocol),
        title(std::move(title)),
        message(std::move(message)),
        stage(stage) {}
};
