#pragma once

#include <QMap>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

#include "support/stand_in_backend.h"

// Protocols the stand-in backend serves; tests change them freely.
struct ProtocolDemoData {
  // The sign-in the routes accept, the same as DemoData's.
  QString token = QStringLiteral("demo-token-1");
  // The current protocol of each patient record id, in the calendar's shape,
  // with the protocol's own id under "_id" (left out of the calendar answer).
  QMap<QString, nlohmann::json> current;
  // The past protocols of each patient record id, in the past-protocol list's shape.
  QMap<QString, nlohmann::json> past;
  // Numbers the protocols and sessions that the routes create.
  int nextId = 1;
  // Told when a patient's current protocol is created (its id) or deleted (null), so the
  // patient's record can follow as the real backend's does.
  std::function<void(const QString& patient, const nlohmann::json& protocolId)> currentChanged;

  // "p1" is on a protocol with a session in every status and has one past
  // protocol; "p2" finished its protocol and is on none.
  static ProtocolDemoData standard();
};

// The calendar answer the routes give for a patient record id: its current
// protocol without "_id", or 400 "Patient is not on a protocol" when it has none.
// Tests that script a slow calendar start from it.
StandInBackend::Answer calendarAnswer(const ProtocolDemoData& data, const QString& patient);

// Adds the calendar, past-protocol, create, replace and delete routes.
// A patient on no protocol gets 400 "Patient is not on a protocol" for its calendar.
void installProtocolRoutes(StandInBackend& backend, ProtocolDemoData& data);
